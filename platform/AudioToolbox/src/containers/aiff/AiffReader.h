// AIFF and AIFF-C files: big-endian integers, and in AIFF-C the compression types NONE,
// twos, sowt, fl32, fl64, in24, in32, ulaw and alaw.
#pragma once

#include "containers/shared/Container.h"

namespace ddat {

extern const ContainerKind kAiffKind;

}  // namespace ddat
