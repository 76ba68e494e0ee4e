// Quantisation and delta coding of envelopes and noise floors, and the element syntax of the
// SBR payload (ISO/IEC 14496-3 4.4.2.8, 4.5.2.8): time or frequency deltas, whichever is
// shorter; a stereo pair as left/right or as level/balance, whichever is shorter.
#pragma once

#include <vector>

#include "encoders/sbr/BitWriter.h"
#include "encoders/sbr/Analysis.h"

namespace ddat::sbr {

// What a channel's values are: its own, or a coupled pair's level (first channel) or balance
// (second); each has its codebooks, and time deltas refer only to values of the same kind.
enum class CodingKind { kNone = -1, kPlain = 0, kLevel = 1, kBalance = 2 };

// What a channel's time deltas refer to: the last envelope and noise floor the decoder holds.
struct DeltaState {
    std::vector<int> env;
    int envRes = -1;  // frequency resolution of env
    int ampRes = -1;  // the step env was quantised with
    CodingKind kind = CodingKind::kNone;
    std::vector<int> noise;
    CodingKind noiseKind = CodingKind::kNone;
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
