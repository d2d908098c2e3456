// imaging lies below the scanner code: it must not reach into escl.
#include "escl/scan_job.hpp"
