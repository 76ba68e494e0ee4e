// What one frame of the input's QMF view asks of the decoder, per channel, on the frame's
// grid: envelope energies, the tones the patches would not bring, noise floors and
// inverse-filtering levels from the tonality of the original and of the patched source.
#pragma once

#include <vector>

#include "encoders/sbr/FrequencyTables.h"
#include "encoders/sbr/Grid.h"

namespace ddat::sbr {

// Linear measurements of one channel for one frame, in the decoder's QMF energy scale.
struct ChannelAnalysis {
    std::vector<std::vector<double>> energy;  // [envelope][band of its resolution]
    std::vector<std::vector<double>> noise;   // [noise floor][noise band]: noise-to-tone ratio
    std::vector<int> invf;                    // [noise band]: 0 off .. 3 strong
    std::vector<int> harmonic;                // [high band]: 1 where a tone must be added
};

ChannelAnalysis Analyse(const FrameSlots& frame, const Grid& grid, const FrequencyTables& t,
                        const std::vector<int>& previousHarmonic);

}  // namespace ddat::sbr
