// MP4 and QuickTime files ('m4af', 'm4bf', 'mp4f', '3gpp', '3gp2'; also .mov): every sound
// track, a compressed one's sample table as its packet index and a PCM one's chunks, the
// codec's box (esds, alac, dfLa, dOps) as the cookie, 'chan' as the channel layout, and the
// edit list or iTunSMPB as the packet table.
#pragma once

#include "containers/shared/Container.h"

namespace ddat {

extern const ContainerKind kMp4Kind;

}  // namespace ddat
