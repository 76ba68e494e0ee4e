// The parametric-stereo tables of MPEG-4 audio: the Huffman codebooks of the intensity and
// coherence deltas, the coarse quantisation grids, and which parameter band each QMF band
// feeds in the ten-band layout.
#pragma once

#include <cstdint>

namespace ddat::ps {

constexpr int kBands = 10;    // parameter bands of iid_mode/icc_mode 0
constexpr int kIidSteps = 7;  // coarse grid: indices -7 .. 7
constexpr int kIccSteps = 8;  // indices 0 .. 7

struct HuffTable {
    const uint32_t* codes;
    const uint8_t* bits;
    int offset;  // the code of delta d is entry d + offset
};

extern const HuffTable kIidDf;  // coarse IID, coded across frequency
extern const HuffTable kIidDt;  // coarse IID, coded across time
extern const HuffTable kIccDf;
extern const HuffTable kIccDt;

// The coarse IID grid in dB (index -7 .. 7 at [i + 7]) and the ICC values (index 0 .. 7).
extern const double kIidDb[2 * kIidSteps + 1];
extern const double kIccValue[kIccSteps];

// The ten-band parameter band of each of the 64 QMF bands. The decoder splits the lowest
// three QMF bands further; here they are measured whole, so bands 0 and 1 share QMF band 0.
extern const uint8_t kQmfToBand[64];

}  // namespace ddat::ps
