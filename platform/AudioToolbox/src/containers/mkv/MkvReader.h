// Matroska and WebM files (.mkv, .mka, .webm): every audio track, each read from its blocks
// (SimpleBlock and BlockGroup, laced or not) and located through the Cues, or through the
// clusters themselves where a live recording left none; its priming and end trim from the
// codec delay and DiscardPadding.
#pragma once

#include "containers/shared/Container.h"

namespace ddat {

extern const ContainerKind kMkvKind;

}  // namespace ddat
