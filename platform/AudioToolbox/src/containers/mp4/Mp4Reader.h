// MP4 and QuickTime files ('m4af', 'm4bf', 'mp4f', '3gpp', '3gp2'; also .mov): the first audio
// track, its sample table as the packet index, the esds (or alac, dfLa) cookie, 'chan' as the
// channel layout, and the edit list or iTunSMPB as the packet table.
#pragma once

#include "containers/shared/Container.h"

namespace ddat {

extern const ContainerKind kMp4Kind;

}  // namespace ddat
