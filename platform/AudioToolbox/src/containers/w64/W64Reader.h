// Sony Wave64 files (.w64): RIFF's layout with GUID chunk identifiers and 64-bit sizes; the
// format chunk is a WAVE one.
#pragma once

#include "containers/shared/Container.h"

namespace ddat {

extern const ContainerKind kW64Kind;

}  // namespace ddat
