#include "encoders/ps/PsTables.h"

namespace ddat::ps {
namespace {

const uint8_t kIidDfBits[] = {17, 17, 17, 17, 16, 15, 13, 10, 9,  7,  6,  5,  4,  3, 1,
                              3,  4,  5,  6,  6,  8,  11, 13, 14, 14, 15, 17, 18, 18};
const uint32_t kIidDfCodes[] = {
    0x1FFFB, 0x1FFFC, 0x1FFFD, 0x1FFFA, 0x0FFFC, 0x07FFC, 0x01FFD, 0x003FE, 0x001FE, 0x0007E,
    0x0003C, 0x0001D, 0x0000D, 0x00005, 0x00000, 0x00004, 0x0000C, 0x0001C, 0x0003D, 0x0003E,
    0x000FE, 0x007FE, 0x01FFC, 0x03FFC, 0x03FFD, 0x07FFD, 0x1FFFE, 0x3FFFE, 0x3FFFF};

const uint8_t kIidDtBits[] = {19, 19, 19, 20, 20, 20, 17, 15, 12, 10, 8,  6,  4,  2, 1,
                              3,  5,  7,  9,  11, 13, 14, 17, 19, 20, 20, 20, 20, 20};
const uint32_t kIidDtCodes[] = {
    0x7FFF9, 0x7FFFA, 0x7FFFB, 0xFFFF8, 0xFFFF9, 0xFFFFA, 0x1FFFD, 0x07FFE, 0x00FFE, 0x003FE,
    0x000FE, 0x0003E, 0x0000E, 0x00002, 0x00000, 0x00006, 0x0001E, 0x0007E, 0x001FE, 0x007FE,
    0x01FFE, 0x03FFE, 0x1FFFC, 0x7FFF8, 0xFFFFB, 0xFFFFC, 0xFFFFD, 0xFFFFE, 0xFFFFF};

const uint8_t kIccDfBits[] = {14, 14, 12, 10, 7, 5, 3, 1, 2, 4, 6, 8, 9, 11, 13};
const uint32_t kIccDfCodes[] = {0x3FFF, 0x3FFE, 0x0FFE, 0x03FE, 0x007E, 0x001E, 0x0006, 0x0000,
                                0x0002, 0x000E, 0x003E, 0x00FE, 0x01FE, 0x07FE, 0x1FFE};

const uint8_t kIccDtBits[] = {14, 13, 11, 9, 7, 5, 3, 1, 2, 4, 6, 8, 10, 12, 14};
const uint32_t kIccDtCodes[] = {0x3FFE, 0x1FFE, 0x07FE, 0x01FE, 0x007E, 0x001E, 0x0006, 0x0000,
                                0x0002, 0x000E, 0x003E, 0x00FE, 0x03FE, 0x0FFE, 0x3FFF};

}  // namespace

const HuffTable kIidDf{kIidDfCodes, kIidDfBits, 14};
const HuffTable kIidDt{kIidDtCodes, kIidDtBits, 14};
const HuffTable kIccDf{kIccDfCodes, kIccDfBits, 7};
const HuffTable kIccDt{kIccDtCodes, kIccDtBits, 7};

const double kIidDb[2 * kIidSteps + 1] = {-25, -18, -14, -10, -7, -4, -2, 0,
                                          2,   4,   7,   10,  14, 18, 25};
const double kIccValue[kIccSteps] = {1, 0.937, 0.84118, 0.60092, 0.36764, 0, -0.589, -1};

// QMF 3-8 -> bands 8-13, 9-10 -> 14, 11-13 -> 15, 14-17 -> 16, 18-22 -> 17, 23-34 -> 18,
// 35-63 -> 19 (0-2 through the hybrid filters: 0 -> 0-3, 1 -> 4-5, 2 -> 6-7).
const uint8_t kQmfToBand[64] = {0,  4,  6,  8,  9,  10, 11, 12, 13, 14, 14, 15, 15, 15, 16, 16,
                                16, 16, 17, 17, 17, 17, 17, 18, 18, 18, 18, 18, 18, 18, 18, 18,
                                18, 18, 18, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19,
                                19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19};

const double kHybrid8[7] = {0.00746082949812,
                            0.02270420949825,
                            0.04546865930473,
                            0.07266113929591,
                            0.09885108575264,
                            0.11793710567217,
                            0.125};
const double kHybrid2[7] = {0.0, 0.01899487526049, 0.0, -0.07293139167538,
                            0.0, 0.30596630545168, 0.5};
// Subbands 0 and 7 sit at the band's edges, 1 and 6 next to them; 2 with 5 and 3 with 4 are
// the two middle pairs.
const uint8_t kHybrid8ToBand[8] = {0, 1, 2, 3, 3, 2, 1, 0};

}  // namespace ddat::ps
