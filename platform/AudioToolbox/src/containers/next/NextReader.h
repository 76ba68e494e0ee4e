// Sun/NeXT audio files (.au, .snd): a ".snd" header, then big-endian PCM (8 to 32-bit
// integer, 32 and 64-bit float), µ-law or A-law.
#pragma once

#include "containers/shared/Container.h"

namespace ddat {

extern const ContainerKind kNextKind;

}  // namespace ddat
