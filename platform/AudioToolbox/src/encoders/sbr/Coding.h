// Quantisation and delta coding of envelopes and noise floors, and the element syntax of the
// SBR payload (ISO/IEC 14496-3 4.4.2.8, 4.5.2.8): time or frequency deltas, whichever is
// shorter; a stereo pair as left/right or as level/balance, whichever is shorter.
#pragma once

#include <vector>

#include "encoders/sbr/BitWriter.h"
#include "encoders/sbr/Estimation.h"

namespace ddat::sbr {

// What a channel's time deltas refer to: the last envelope and noise floor the decoder holds.
struct DeltaState {
    std::vector<int> env;
    int envRes = -1;  // frequency resolution of env
    int ampRes = -1;  // the step env was quantised with
    int kind = -1;    // 0 plain, 1 level, 2 balance
    std::vector<int> noise;
    int noiseKind = -1;
};

// The coded state of a channel element, carried from frame to frame.
struct ElementState {
    DeltaState ch[2];
};

// Writes sbr_data() of one channel element (one channel: SCE; two: CPE) for this frame, and
// updates the delta state. `ampRes` is the header's amplitude resolution. `ps`: parametric
// stereo data for the extended data of a single channel element, or null.
void WriteElement(BitWriter& out, const std::vector<ChannelAnalysis>& channels, const Grid& grid,
                  const FrequencyTables& t, int ampRes, ElementState& state,
                  const BitWriter* ps = nullptr);

// sbr_header(), with its frequency part when that is not the default, and the default
// limiter, interpolation and smoothing.
void WriteHeader(BitWriter& out, const HeaderParams& p);

}  // namespace ddat::sbr
