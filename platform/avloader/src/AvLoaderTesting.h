// For tests only: what the loader opens, set before its first use.
#pragma once

#include "avloader/AvLoader.h"

namespace ddav::testing {

// Opens `soname` in place of lib's own (a name that does not exist stands for a machine
// without the library). Has no effect once lib has been asked for; call it first thing in a
// fresh process.
void OverrideSoname(Library lib, const char* soname);

}  // namespace ddav::testing
