// core links none of our libraries: an include of the shell is the fault.
#include "core/result.hpp"
#include "shell/session.hpp"
