// WAVE files: RIFF, RF64 and BW64 (64-bit sizes in 'ds64'); PCM, IEEE float, A-law, µ-law
// and WAVE_FORMAT_EXTENSIBLE with its sub-format and channel mask.
#pragma once

#include "containers/shared/Container.h"

namespace ddat {

extern const ContainerKind kWaveKind;

}  // namespace ddat
