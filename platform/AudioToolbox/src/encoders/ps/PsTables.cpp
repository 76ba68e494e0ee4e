/*
 * Holds the constant data for parametric-stereo coding. Each codebook is a pair of parallel
 * arrays, code words and their lengths in bits, kept private here and reached through a HuffTable
 * that adds the offset turning a signed delta into an array index. Beside them stand the grids
 * that turn quantised indices into values, the prototypes of the hybrid filters, and the maps from
 * QMF bands and hybrid subbands to parameter bands. Nothing here is computed or changed at run
 * time.
 */
#include "encoders/ps/PsTables.h"

namespace ddat::ps {
namespace {

// The fine IID grid's codebooks (deltas -30 .. 30).
const uint8_t kIidDfBits[] = {18, 18, 18, 18, 18, 18, 18, 18, 18, 17, 18, 17, 17, 16, 16, 15,
                              14, 14, 13, 12, 12, 11, 10, 10, 8,  7,  6,  5,  4,  3,  1,  3,
                              4,  5,  6,  7,  8,  9,  10, 11, 11, 12, 13, 14, 14, 15, 16, 16,
                              17, 17, 18, 17, 18, 18, 18, 18, 18, 18, 18, 18, 18};
// A code sits right-aligned in its entry and only as many low bits count as kIidDfBits gives, so
// leading zeros matter. Delta 0 is entry 30, the single bit 1; delta -1 is entry 29, value 1 in
// three bits, 001; delta +1 is 010. Equal values differ only by length, so both arrays must change
// together.
const uint32_t kIidDfCodes[] = {
    0x1FEB4, 0x1FEB5, 0x1FD76, 0x1FD77, 0x1FD74, 0x1FD75, 0x1FE8A, 0x1FE8B, 0x1FE88,
    0x0FE80, 0x1FEB6, 0x0FE82, 0x0FEB8, 0x07F42, 0x07FAE, 0x03FAF, 0x01FD1, 0x01FE9,
    0x00FE9, 0x007EA, 0x007FB, 0x003FB, 0x001FB, 0x001FF, 0x0007C, 0x0003C, 0x0001C,
    0x0000C, 0x00000, 0x00001, 0x00001, 0x00002, 0x00001, 0x0000D, 0x0001D, 0x0003D,
    0x0007D, 0x000FC, 0x001FC, 0x003FC, 0x003F4, 0x007EB, 0x00FEA, 0x01FEA, 0x01FD6,
    0x03FD0, 0x07FAF, 0x07F43, 0x0FEB9, 0x0FE83, 0x1FEB7, 0x0FE81, 0x1FE89, 0x1FE8E,
    0x1FE8F, 0x1FE8C, 0x1FE8D, 0x1FEB2, 0x1FEB3, 0x1FEB0, 0x1FEB1};

// The lengths are not symmetric about delta 0: +1 (entry 31) takes two bits, 00, while -1 (entry
// 29) takes three, 011.
const uint8_t kIidDtBits[] = {16, 16, 16, 16, 16, 16, 16, 16, 16, 15, 15, 15, 15, 15, 15, 14,
                              14, 13, 13, 13, 12, 12, 11, 10, 9,  9,  7,  6,  5,  3,  1,  2,
                              5,  6,  7,  8,  9,  10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15,
                              15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
const uint32_t kIidDtCodes[] = {
    0x4ED4, 0x4ED5, 0x4ECE, 0x4ECF, 0x4ECC, 0x4ED6, 0x4ED8, 0x4F46, 0x4F60, 0x2718, 0x2719,
    0x2764, 0x2765, 0x276D, 0x27B1, 0x13B7, 0x13D6, 0x09C7, 0x09E9, 0x09ED, 0x04EE, 0x04F7,
    0x0278, 0x0139, 0x009A, 0x009F, 0x0020, 0x0011, 0x000A, 0x0003, 0x0001, 0x0000, 0x000B,
    0x0012, 0x0021, 0x004C, 0x009B, 0x013A, 0x0279, 0x0270, 0x04EF, 0x04E2, 0x09EA, 0x09D8,
    0x13D7, 0x13D0, 0x27B2, 0x27A2, 0x271A, 0x271B, 0x4F66, 0x4F67, 0x4F61, 0x4F47, 0x4ED9,
    0x4ED7, 0x4ECD, 0x4ED2, 0x4ED3, 0x4ED0, 0x4ED1};

const uint8_t kIccDfBits[] = {14, 14, 12, 10, 7, 5, 3, 1, 2, 4, 6, 8, 9, 11, 13};
// The codes are runs of ones closed by a zero: 0 for delta 0, 10 for +1, 110 for -1, 1110 for +2.
// The longest, fourteen ones for delta -7, needs no closing zero.
const uint32_t kIccDfCodes[] = {0x3FFF, 0x3FFE, 0x0FFE, 0x03FE, 0x007E, 0x001E, 0x0006, 0x0000,
                                0x0002, 0x000E, 0x003E, 0x00FE, 0x01FE, 0x07FE, 0x1FFE};

const uint8_t kIccDtBits[] = {14, 13, 11, 9, 7, 5, 3, 1, 2, 4, 6, 8, 10, 12, 14};
// Here the fourteen ones without a closing zero belong to delta +7, and -7 ends in a zero, the
// reverse of the frequency book.
const uint32_t kIccDtCodes[] = {0x3FFE, 0x1FFE, 0x07FE, 0x01FE, 0x007E, 0x001E, 0x0006, 0x0000,
                                0x0002, 0x000E, 0x003E, 0x00FE, 0x03FE, 0x0FFE, 0x3FFF};

// The phase differences' codebooks (deltas 0 .. 7, modulo eight).
const uint8_t kIpdDfBits[] = {1, 3, 4, 4, 4, 4, 4, 4};
// A step of -1 is looked up as 7: a change from index 7 to index 1 is -6, which becomes entry 2,
// the four bits 0110.
const uint32_t kIpdDfCodes[] = {0x01, 0x00, 0x06, 0x04, 0x02, 0x03, 0x05, 0x07};
const uint8_t kIpdDtBits[] = {1, 3, 4, 5, 5, 4, 4, 3};
const uint32_t kIpdDtCodes[] = {0x01, 0x02, 0x02, 0x03, 0x02, 0x00, 0x03, 0x03};
const uint8_t kOpdDfBits[] = {1, 3, 4, 4, 5, 5, 4, 3};
const uint32_t kOpdDfCodes[] = {0x01, 0x01, 0x06, 0x04, 0x0F, 0x0E, 0x05, 0x00};
const uint8_t kOpdDtBits[] = {1, 3, 4, 5, 5, 4, 4, 3};
const uint32_t kOpdDtCodes[] = {0x01, 0x02, 0x01, 0x07, 0x06, 0x00, 0x02, 0x03};

}  // namespace

// The offset is the index of delta 0, half of the 61 entries rounded down. The header's extern
// declarations must be seen first, since a const at namespace scope would otherwise have internal
// linkage and not be visible to other files.
const HuffTable kIidDf{kIidDfCodes, kIidDfBits, 30};
const HuffTable kIidDt{kIidDtCodes, kIidDtBits, 30};
const HuffTable kIccDf{kIccDfCodes, kIccDfBits, 7};
const HuffTable kIccDt{kIccDtCodes, kIccDtBits, 7};
// With offset 0 a negative delta would index before the array, so it must be reduced modulo eight
// before the lookup.
const HuffTable kIpdDf{kIpdDfCodes, kIpdDfBits, 0};
const HuffTable kIpdDt{kIpdDtCodes, kIpdDtBits, 0};
const HuffTable kOpdDf{kOpdDfCodes, kOpdDfBits, 0};
const HuffTable kOpdDt{kOpdDtCodes, kOpdDtBits, 0};

// The steps widen away from the centre: 2 dB up to 10, 3 dB up to 25, then 5 dB, so an index
// cannot be found by a plain division.
const double kIidDb[2 * kIidSteps + 1] = {-50, -45, -40, -35, -30, -25, -22, -19, -16, -13, -10,
                                          -8,  -6,  -4,  -2,  0,   2,   4,   6,   8,   10,  13,
                                          16,  19,  22,  25,  30,  35,  40,  45,  50};
// The values fall steadily with the index, passing 0 at index 5, and are unevenly spaced.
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
// A half-band shape: the centre tap is 0.5 and the taps at even distances from it are zero. Tap n
// of the second half equals tap 12 - n.
const double kHybrid2[7] = {0.0, 0.01899487526049, 0.0, -0.07293139167538,
                            0.0, 0.30596630545168, 0.5};
// Subbands 0 and 7 sit at the band's edges, 1 and 6 next to them; 2 with 5 and 3 with 4 are
// the two middle pairs.
const uint8_t kHybrid8ToBand[8] = {0, 1, 2, 3, 3, 2, 1, 0};

}  // namespace ddat::ps
