// The parametric-stereo tables of MPEG-4 audio: the Huffman codebooks of the intensity,
// coherence and phase deltas, the quantisation grids, the hybrid filters that split the lowest
// QMF bands, and which parameter band each (sub)band feeds in the twenty-band layout.
#pragma once

#include <cstdint>

namespace ddat::ps {

constexpr int kBands = 20;     // parameter bands of iid_mode/icc_mode 1
constexpr int kIidSteps = 15;  // fine grid: indices -15 .. 15
constexpr int kIccSteps = 8;   // indices 0 .. 7
// Phase differences (IPD, OPD) go in the first eleven bands of the twenty, in eighths of a
// turn: indices 0 .. 7.
constexpr int kPhaseBands = 11;
constexpr int kPhaseSteps = 8;

struct HuffTable {
    const uint32_t* codes;
    const uint8_t* bits;
    int offset;  // the code of delta d is entry d + offset
};

extern const HuffTable kIidDf;  // fine IID, coded across frequency
extern const HuffTable kIidDt;  // fine IID, coded across time
extern const HuffTable kIccDf;
extern const HuffTable kIccDt;
// The phase codebooks code deltas modulo eight (offset 0).
extern const HuffTable kIpdDf;
extern const HuffTable kIpdDt;
extern const HuffTable kOpdDf;
extern const HuffTable kOpdDt;

// The fine IID grid in dB (index -15 .. 15 at [i + 15]) and the ICC values (index 0 .. 7).
extern const double kIidDb[2 * kIidSteps + 1];
extern const double kIccValue[kIccSteps];

// The parameter band of each of the 64 QMF bands from band 3 up (0-2 are split first).
extern const uint8_t kQmfToBand[64];

// The hybrid filters' prototypes (13 taps, symmetric, the first seven given): eight
// subbands of QMF band 0, two of bands 1 and 2.
extern const double kHybrid8[7];
extern const double kHybrid2[7];
// The parameter band of each of QMF band 0's eight hybrid subbands.
extern const uint8_t kHybrid8ToBand[8];

}  // namespace ddat::ps
