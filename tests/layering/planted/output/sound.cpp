// Everything here is allowed: its own folder, folders output links (directly
// and through imaging), a header beside it and a third-party header.
#include "output/pdf_writer.hpp"
#include "imaging/image.hpp"
#include "core/result.hpp"
#include "beside.hpp"
#include "gtest/gtest.h"
#include <vector>
