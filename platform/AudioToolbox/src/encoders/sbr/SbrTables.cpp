/*
 * Holds the Huffman books for envelope and noise values and the window of the QMF bank. A book is
 * a pair of arrays, codes and their lengths in bits, read at the same index; kBooks joins each
 * pair with the index of its middle entry, and GetBook picks one. The window is stored as its
 * first half and expanded by MakeWindow on the first QmfWindow call. The codes must match the
 * decoder's bit for bit, as one wrong entry upsets the parsing of what follows it.
 */
#include "encoders/sbr/SbrTables.h"

#include <array>

namespace ddat::sbr {
namespace {

// ISO/IEC 14496-3 tables 4.A.68 to 4.A.77.
constexpr uint8_t kEnvTime15Bits[121] = {
    18, 18, 18, 18, 18, 18, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19,
    19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 17, 18, 16, 17, 18, 17, 16, 16,
    16, 16, 15, 14, 14, 13, 13, 12, 11, 10, 9,  8,  7,  6,  5,  4,  3,  2,  2,  3,  4,
    5,  6,  7,  8,  9,  10, 12, 13, 14, 14, 15, 16, 17, 16, 19, 19, 19, 19, 19, 19, 19,
    19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19,
    19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19};
// Entry i goes with kEnvTime15Bits[i], and the length is needed because leading zeros count: entry
// 60, the middle one, is 0x0 in 2 bits (00), entry 59 is 0x1 in 2 bits (01) and entry 61 is 0x4 in
// 3 bits (100). No code may be the start of another, since that is how a decoder finds where each
// one ends.
constexpr uint32_t kEnvTime15Codes[121] = {
    0x3ffd6, 0x3ffd7, 0x3ffd8, 0x3ffd9, 0x3ffda, 0x3ffdb, 0x7ffb8, 0x7ffb9, 0x7ffba, 0x7ffbb,
    0x7ffbc, 0x7ffbd, 0x7ffbe, 0x7ffbf, 0x7ffc0, 0x7ffc1, 0x7ffc2, 0x7ffc3, 0x7ffc4, 0x7ffc5,
    0x7ffc6, 0x7ffc7, 0x7ffc8, 0x7ffc9, 0x7ffca, 0x7ffcb, 0x7ffcc, 0x7ffcd, 0x7ffce, 0x7ffcf,
    0x7ffd0, 0x7ffd1, 0x7ffd2, 0x7ffd3, 0x1ffe6, 0x3ffd4, 0x0fff0, 0x1ffe9, 0x3ffd5, 0x1ffe7,
    0x0fff1, 0x0ffec, 0x0ffed, 0x0ffee, 0x07ff4, 0x03ff9, 0x03ff7, 0x01ffa, 0x01ff9, 0x00ffb,
    0x007fc, 0x003fc, 0x001fd, 0x000fd, 0x0007d, 0x0003d, 0x0001d, 0x0000d, 0x00005, 0x00001,
    0x00000, 0x00004, 0x0000c, 0x0001c, 0x0003c, 0x0007c, 0x000fc, 0x001fc, 0x003fd, 0x00ffa,
    0x01ff8, 0x03ff6, 0x03ff8, 0x07ff5, 0x0ffef, 0x1ffe8, 0x0fff2, 0x7ffd4, 0x7ffd5, 0x7ffd6,
    0x7ffd7, 0x7ffd8, 0x7ffd9, 0x7ffda, 0x7ffdb, 0x7ffdc, 0x7ffdd, 0x7ffde, 0x7ffdf, 0x7ffe0,
    0x7ffe1, 0x7ffe2, 0x7ffe3, 0x7ffe4, 0x7ffe5, 0x7ffe6, 0x7ffe7, 0x7ffe8, 0x7ffe9, 0x7ffea,
    0x7ffeb, 0x7ffec, 0x7ffed, 0x7ffee, 0x7ffef, 0x7fff0, 0x7fff1, 0x7fff2, 0x7fff3, 0x7fff4,
    0x7fff5, 0x7fff6, 0x7fff7, 0x7fff8, 0x7fff9, 0x7fffa, 0x7fffb, 0x7fffc, 0x7fffd, 0x7fffe,
    0x7ffff};

// The lengths are not symmetric about entry 60: entry 55 takes 6 bits and entry 65 takes 8. A
// difference and its negative can therefore cost different amounts, and a bit count has to look up
// the signed value.
constexpr uint8_t kEnvFreq15Bits[121] = {
    19, 19, 20, 20, 20, 20, 20, 20, 20, 19, 20, 20, 20, 20, 19, 20, 19, 19, 20, 18, 20,
    20, 20, 19, 20, 20, 20, 19, 20, 19, 18, 19, 18, 18, 17, 18, 17, 17, 17, 16, 16, 16,
    15, 15, 14, 13, 13, 12, 12, 11, 10, 9,  9,  8,  7,  6,  5,  4,  3,  2,  2,  3,  4,
    5,  6,  8,  8,  9,  10, 11, 11, 11, 12, 12, 13, 13, 14, 14, 16, 16, 17, 17, 18, 18,
    18, 18, 18, 18, 18, 20, 19, 20, 20, 20, 20, 20, 20, 19, 20, 20, 20, 20, 19, 20, 18,
    20, 20, 19, 19, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20};
// The longest codes have 20 bits, hence the 32-bit elements. The value alone does not tell the
// length: entry 0 is 0x7ffe7 in 19 bits, entry 2 is 0xfffd2 in 20.
constexpr uint32_t kEnvFreq15Codes[121] = {
    0x7ffe7, 0x7ffe8, 0xfffd2, 0xfffd3, 0xfffd4, 0xfffd5, 0xfffd6, 0xfffd7, 0xfffd8, 0x7ffda,
    0xfffd9, 0xfffda, 0xfffdb, 0xfffdc, 0x7ffdb, 0xfffdd, 0x7ffdc, 0x7ffdd, 0xfffde, 0x3ffe4,
    0xfffdf, 0xfffe0, 0xfffe1, 0x7ffde, 0xfffe2, 0xfffe3, 0xfffe4, 0x7ffdf, 0xfffe5, 0x7ffe0,
    0x3ffe8, 0x7ffe1, 0x3ffe0, 0x3ffe9, 0x1ffef, 0x3ffe5, 0x1ffec, 0x1ffed, 0x1ffee, 0x0fff4,
    0x0fff3, 0x0fff0, 0x07ff7, 0x07ff6, 0x03ffa, 0x01ffa, 0x01ff9, 0x00ffa, 0x00ff8, 0x007f9,
    0x003fb, 0x001fc, 0x001fa, 0x000fb, 0x0007c, 0x0003c, 0x0001c, 0x0000c, 0x00005, 0x00001,
    0x00000, 0x00004, 0x0000d, 0x0001d, 0x0003d, 0x000fa, 0x000fc, 0x001fb, 0x003fa, 0x007f8,
    0x007fa, 0x007fb, 0x00ff9, 0x00ffb, 0x01ff8, 0x01ffb, 0x03ff8, 0x03ff9, 0x0fff1, 0x0fff2,
    0x1ffea, 0x1ffeb, 0x3ffe1, 0x3ffe2, 0x3ffea, 0x3ffe3, 0x3ffe6, 0x3ffe7, 0x3ffeb, 0xfffe6,
    0x7ffe2, 0xfffe7, 0xfffe8, 0xfffe9, 0xfffea, 0xfffeb, 0xfffec, 0x7ffe3, 0xfffed, 0xfffee,
    0xfffef, 0xffff0, 0x7ffe4, 0xffff1, 0x3ffec, 0xffff2, 0xffff3, 0x7ffe5, 0x7ffe6, 0xffff4,
    0xffff5, 0xffff6, 0xffff7, 0xffff8, 0xffff9, 0xffffa, 0xffffb, 0xffffc, 0xffffd, 0xffffe,
    0xfffff};

// Balance values of a coupled stereo pair have a smaller range: 49 = 2 * 24 + 1 entries, with
// entry 24, no change, the shortest at 1 bit.
constexpr uint8_t kBalTime15Bits[49] = {16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
                                        16, 16, 16, 16, 16, 12, 11, 9,  7,  5,  3,  1,  2,
                                        4,  6,  8,  11, 12, 15, 16, 16, 16, 16, 16, 16, 16,
                                        17, 17, 17, 17, 17, 17, 17, 17, 17, 17};
// Around the middle the codes are runs of ones closed by a zero: entry 24 is 0, entry 25 is 10,
// entry 23 is 110, entry 26 is 1110 and entry 22 is 11110. As numbers they are 0x0, 0x2, 0x6, 0xe
// and 0x1e, with lengths 1 to 5.
constexpr uint32_t kBalTime15Codes[49] = {
    0x0ffe4, 0x0ffe5, 0x0ffe6, 0x0ffe7, 0x0ffe8, 0x0ffe9, 0x0ffea, 0x0ffeb, 0x0ffec, 0x0ffed,
    0x0ffee, 0x0ffef, 0x0fff0, 0x0fff1, 0x0fff2, 0x0fff3, 0x0fff4, 0x0ffe2, 0x00ffc, 0x007fc,
    0x001fe, 0x0007e, 0x0001e, 0x00006, 0x00000, 0x00002, 0x0000e, 0x0003e, 0x000fe, 0x007fd,
    0x00ffd, 0x07ff0, 0x0ffe3, 0x0fff5, 0x0fff6, 0x0fff7, 0x0fff8, 0x0fff9, 0x0fffa, 0x1fff6,
    0x1fff7, 0x1fff8, 0x1fff9, 0x1fffa, 0x1fffb, 0x1fffc, 0x1fffd, 0x1fffe, 0x1ffff};

// Here the 2-bit code is on entry 23 and the 3-bit one on entry 25, the other way round from
// kBalTime15Bits, so the two books cannot stand in for each other although their sizes agree.
constexpr uint8_t kBalFreq15Bits[49] = {18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18,
                                        18, 18, 16, 17, 14, 11, 11, 8,  7,  4,  2,  1,  3,
                                        5,  6,  9,  11, 12, 15, 16, 18, 18, 18, 18, 18, 18,
                                        18, 18, 18, 18, 18, 18, 18, 18, 19, 19};
// Only the last two codes have 19 bits. The 18-bit codes stop at 0x3fffe, which leaves the prefix
// 0x3ffff free for 0x7fffe and 0x7ffff.
constexpr uint32_t kBalFreq15Codes[49] = {
    0x3ffe2, 0x3ffe3, 0x3ffe4, 0x3ffe5, 0x3ffe6, 0x3ffe7, 0x3ffe8, 0x3ffe9, 0x3ffea, 0x3ffeb,
    0x3ffec, 0x3ffed, 0x3ffee, 0x3ffef, 0x3fff0, 0x0fff7, 0x1fff0, 0x03ffc, 0x007fe, 0x007fc,
    0x000fe, 0x0007e, 0x0000e, 0x00002, 0x00000, 0x00006, 0x0001e, 0x0003e, 0x001fe, 0x007fd,
    0x00ffe, 0x07ffa, 0x0fff6, 0x3fff1, 0x3fff2, 0x3fff3, 0x3fff4, 0x3fff5, 0x3fff6, 0x3fff7,
    0x3fff8, 0x3fff9, 0x3fffa, 0x3fffb, 0x3fffc, 0x3fffd, 0x3fffe, 0x7fffe, 0x7ffff};

// Steps of 3.0 dB cover the same range of levels with about half as many values, so the envelope
// books for them have 63 entries with the middle at 31, against 121 and 60 for steps of 1.5 dB.
constexpr uint8_t kEnvTime30Bits[63] = {
    18, 18, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 17, 16, 16, 16,
    14, 14, 14, 13, 12, 11, 8,  6,  4,  2,  1,  3,  5,  7,  9,  11, 13, 14, 14, 15, 16,
    17, 18, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19};
// Entry 31 is the single bit 0, entry 30 is 10, entry 32 is 110 and entry 29 is 1110, so a
// difference of -1 costs one bit less than +1.
constexpr uint32_t kEnvTime30Codes[63] = {
    0x3ffed, 0x3ffee, 0x7ffde, 0x7ffdf, 0x7ffe0, 0x7ffe1, 0x7ffe2, 0x7ffe3, 0x7ffe4,
    0x7ffe5, 0x7ffe6, 0x7ffe7, 0x7ffe8, 0x7ffe9, 0x7ffea, 0x7ffeb, 0x7ffec, 0x1fff4,
    0x0fff7, 0x0fff9, 0x0fff8, 0x03ffb, 0x03ffa, 0x03ff8, 0x01ffa, 0x00ffc, 0x007fc,
    0x000fe, 0x0003e, 0x0000e, 0x00002, 0x00000, 0x00006, 0x0001e, 0x0007e, 0x001fe,
    0x007fd, 0x01ffb, 0x03ff9, 0x03ffc, 0x07ffa, 0x0fff6, 0x1fff5, 0x3ffec, 0x7ffed,
    0x7ffee, 0x7ffef, 0x7fff0, 0x7fff1, 0x7fff2, 0x7fff3, 0x7fff4, 0x7fff5, 0x7fff6,
    0x7fff7, 0x7fff8, 0x7fff9, 0x7fffa, 0x7fffb, 0x7fffc, 0x7fffd, 0x7fffe, 0x7ffff};

// Entries 28 to 33 have the same codes and lengths as in the time book, so a mix-up of the two
// shows only on larger differences: entry 34 is 0xfc in 8 bits here and 0x7e in 7 bits there.
constexpr uint8_t kEnvFreq30Bits[63] = {
    20, 20, 20, 20, 20, 20, 20, 18, 19, 19, 19, 19, 18, 18, 20, 19, 17, 18, 17, 16, 16,
    15, 14, 12, 11, 10, 9,  8,  6,  4,  2,  1,  3,  5,  8,  9,  10, 11, 12, 13, 14, 15,
    15, 16, 16, 17, 17, 18, 18, 18, 20, 19, 19, 19, 20, 19, 19, 20, 20, 20, 20, 20, 20};
// Lengths do not simply grow with the distance from the middle: entry 14 is 0xffff7 in 20 bits,
// while entry 13 before it has 18 and entry 15 after it has 19.
constexpr uint32_t kEnvFreq30Codes[63] = {
    0xffff0, 0xffff1, 0xffff2, 0xffff3, 0xffff4, 0xffff5, 0xffff6, 0x3fff3, 0x7fff5,
    0x7ffee, 0x7ffef, 0x7fff6, 0x3fff4, 0x3fff2, 0xffff7, 0x7fff0, 0x1fff5, 0x3fff0,
    0x1fff4, 0x0fff7, 0x0fff6, 0x07ff8, 0x03ffb, 0x00ffd, 0x007fd, 0x003fd, 0x001fd,
    0x000fd, 0x0003e, 0x0000e, 0x00002, 0x00000, 0x00006, 0x0001e, 0x000fc, 0x001fc,
    0x003fc, 0x007fc, 0x00ffc, 0x01ffc, 0x03ffa, 0x07ff9, 0x07ffa, 0x0fff8, 0x0fff9,
    0x1fff6, 0x1fff7, 0x3fff5, 0x3fff6, 0x3fff1, 0xffff8, 0x7fff1, 0x7fff2, 0x7fff3,
    0xffff9, 0x7fff7, 0x7fff4, 0xffffa, 0xffffb, 0xffffc, 0xffffd, 0xffffe, 0xfffff};

// Balance in the coarser steps: 25 = 2 * 12 + 1 entries, with entry 12 in the middle taking 1 bit
// and the two ends 13 and 14.
constexpr uint8_t kBalTime30Bits[25] = {13, 13, 13, 13, 13, 13, 13, 12, 8,  7,  4,  3, 1,
                                        2,  5,  6,  9,  13, 13, 13, 13, 13, 13, 14, 14};
// Entry 7, 0x0ff8 in 12 bits, rules out the 13-bit values 0x1ff0 and 0x1ff1 that begin with it,
// which is why the 13-bit codes start at 0x1ff2.
constexpr uint32_t kBalTime30Codes[25] = {0x1ff2, 0x1ff3, 0x1ff4, 0x1ff5, 0x1ff6, 0x1ff7, 0x1ff8,
                                          0x0ff8, 0x00fe, 0x007e, 0x000e, 0x0006, 0x0000, 0x0002,
                                          0x001e, 0x003e, 0x01fe, 0x1ff9, 0x1ffa, 0x1ffb, 0x1ffc,
                                          0x1ffd, 0x1ffe, 0x3ffe, 0x3fff};

// As with the 49-entry books, frequency has its 2-bit code just below the middle, on entry 11, and
// time just above it, on entry 13.
constexpr uint8_t kBalFreq30Bits[25] = {13, 13, 13, 13, 13, 14, 14, 11, 8,  7,  4,  2, 1,
                                        3,  5,  6,  9,  12, 13, 14, 14, 14, 14, 14, 14};
// The 13-bit codes do not follow the index: entry 18 has 0x1ff6 while entry 0 has 0x1ff7. The
// array therefore cannot be rebuilt from the lengths by counting upwards.
constexpr uint32_t kBalFreq30Codes[25] = {0x1ff7, 0x1ff8, 0x1ff9, 0x1ffa, 0x1ffb, 0x3ff8, 0x3ff9,
                                          0x07fc, 0x00fe, 0x007e, 0x000e, 0x0002, 0x0000, 0x0006,
                                          0x001e, 0x003e, 0x01fe, 0x0ffa, 0x1ff6, 0x3ffa, 0x3ffb,
                                          0x3ffc, 0x3ffd, 0x3ffe, 0x3fff};

// Outside entries 26 to 35 the lengths are flat, 13 bits and 14 for the last two, so large jumps
// all cost about the same. Only differences along time have noise books of their own: the standard
// codes those along frequency with the 3.0 dB envelope books, which have the same 63 and 25
// entries.
constexpr uint8_t kNoiseTimeBits[63] = {
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
    13, 13, 13, 13, 13, 11, 8,  6,  4,  3,  1,  2,  5,  8,  10, 13, 13, 13, 13, 13, 13,
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 14, 14};
// The 13-bit codes leave index order twice: entries 36 and 42 hold 0x1fcc and 0x1fcd, the two
// values just below entry 0's 0x1fce. Sorting them would give a book that no longer matches the
// decoder's.
constexpr uint32_t kNoiseTimeCodes[63] = {
    0x1fce, 0x1fcf, 0x1fd0, 0x1fd1, 0x1fd2, 0x1fd3, 0x1fd4, 0x1fd5, 0x1fd6, 0x1fd7, 0x1fd8,
    0x1fd9, 0x1fda, 0x1fdb, 0x1fdc, 0x1fdd, 0x1fde, 0x1fdf, 0x1fe0, 0x1fe1, 0x1fe2, 0x1fe3,
    0x1fe4, 0x1fe5, 0x1fe6, 0x1fe7, 0x07f2, 0x00fd, 0x003e, 0x000e, 0x0006, 0x0000, 0x0002,
    0x001e, 0x00fc, 0x03f8, 0x1fcc, 0x1fe8, 0x1fe9, 0x1fea, 0x1feb, 0x1fec, 0x1fcd, 0x1fed,
    0x1fee, 0x1fef, 0x1ff0, 0x1ff1, 0x1ff2, 0x1ff3, 0x1ff4, 0x1ff5, 0x1ff6, 0x1ff7, 0x1ff8,
    0x1ff9, 0x1ffa, 0x1ffb, 0x1ffc, 0x1ffd, 0x1ffe, 0x3ffe, 0x3fff};

constexpr uint8_t kNoiseBalTimeBits[25] = {8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 5, 2, 1,
                                           3, 6, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};
// These codes fill the code space exactly. Those of 1, 2, 3, 5 and 6 bits take up 128, 64, 32, 8
// and 4 of the 256 values of a byte, and the twenty 8-bit codes are the remaining 0xec to 0xff.
// With no value spare, altering a single code makes it clash with another.
constexpr uint32_t kNoiseBalTimeCodes[25] = {0xec, 0xed, 0xee, 0xef, 0xf0, 0xf1, 0xf2, 0xf3, 0xf4,
                                             0xf5, 0x1c, 0x02, 0x00, 0x06, 0x3a, 0xf6, 0xf7, 0xf8,
                                             0xf9, 0xfa, 0xfb, 0xfc, 0xfd, 0xfe, 0xff};

// GetBook indexes this array with int(book), so the rows must stay in the order of the Book
// values. The number in each row is the middle index, (entries - 1) / 2: 60 for 121 entries, 24
// for 49, 31 for 63 and 12 for 25. It has to be kept in step with the arrays, whose length the row
// does not state.
const Codebook kBooks[] = {
    {kEnvTime15Codes, kEnvTime15Bits, 60}, {kEnvFreq15Codes, kEnvFreq15Bits, 60},
    {kBalTime15Codes, kBalTime15Bits, 24}, {kBalFreq15Codes, kBalFreq15Bits, 24},
    {kEnvTime30Codes, kEnvTime30Bits, 31}, {kEnvFreq30Codes, kEnvFreq30Bits, 31},
    {kBalTime30Codes, kBalTime30Bits, 12}, {kBalFreq30Codes, kBalFreq30Bits, 12},
    {kNoiseTimeCodes, kNoiseTimeBits, 31}, {kNoiseBalTimeCodes, kNoiseBalTimeBits, 12},
};

// The first half of the window (taps 0 to 320, table 4.A.89); the rest mirrors it.
constexpr float kWindowHalf[321] = {
    0.0000000000f,  -0.0005525286f, -0.0005617692f, -0.0004947518f, -0.0004875227f, -0.0004893791f,
    -0.0005040714f, -0.0005226564f, -0.0005466565f, -0.0005677802f, -0.0005870930f, -0.0006132747f,
    -0.0006312493f, -0.0006540333f, -0.0006777690f, -0.0006941614f, -0.0007157736f, -0.0007255043f,
    -0.0007440941f, -0.0007490598f, -0.0007681371f, -0.0007724848f, -0.0007834332f, -0.0007779869f,
    -0.0007803664f, -0.0007801449f, -0.0007757977f, -0.0007630793f, -0.0007530001f, -0.0007319357f,
    -0.0007215391f, -0.0006917937f, -0.0006650415f, -0.0006341594f, -0.0005946118f, -0.0005564576f,
    -0.0005145572f, -0.0004606325f, -0.0004095121f, -0.0003501175f, -0.0002896981f, -0.0002098337f,
    -0.0001446380f, -0.0000617334f, 0.0000134949f,  0.0001094383f,  0.0002043017f,  0.0002949531f,
    0.0004026540f,  0.0005107388f,  0.0006239376f,  0.0007458025f,  0.0008608443f,  0.0009885988f,
    0.0011250155f,  0.0012577884f,  0.0013902494f,  0.0015443219f,  0.0016868083f,  0.0018348265f,
    0.0019841140f,  0.0021461583f,  0.0023017254f,  0.0024625616f,  0.0026201758f,  0.0027870464f,
    0.0029469447f,  0.0031125420f,  0.0032739613f,  0.0034418874f,  0.0036008268f,  0.0037603922f,
    0.0039207432f,  0.0040819753f,  0.0042264269f,  0.0043730719f,  0.0045209852f,  0.0046606460f,
    0.0047932560f,  0.0049137603f,  0.0050393022f,  0.0051407353f,  0.0052461166f,  0.0053471681f,
    0.0054196775f,  0.0054876040f,  0.0055475714f,  0.0055938023f,  0.0056220643f,  0.0056455196f,
    0.0056389199f,  0.0056266114f,  0.0055917128f,  0.0055404363f,  0.0054753783f,  0.0053838975f,
    0.0052715758f,  0.0051382275f,  0.0049839687f,  0.0048109469f,  0.0046039530f,  0.0043801861f,
    0.0041251642f,  0.0038456408f,  0.0035401246f,  0.0032091885f,  0.0028446757f,  0.0024508540f,
    0.0020274176f,  0.0015784682f,  0.0010902329f,  0.0005832264f,  0.0000276045f,  -0.0005464280f,
    -0.0011568135f, -0.0018039472f, -0.0024826723f, -0.0031933778f, -0.0039401124f, -0.0047222596f,
    -0.0055337211f, -0.0063792293f, -0.0072615816f, -0.0081798233f, -0.0091325329f, -0.0101150215f,
    -0.0111315548f, -0.0121849995f, 0.0132718220f,  0.0143904666f,  0.0155405553f,  0.0167324712f,
    0.0179433381f,  0.0191872431f,  0.0204531793f,  0.0217467550f,  0.0230680169f,  0.0244160992f,
    0.0257875847f,  0.0271859429f,  0.0286072173f,  0.0300502657f,  0.0315017608f,  0.0329754081f,
    0.0344620948f,  0.0359697560f,  0.0374812850f,  0.0390053679f,  0.0405349170f,  0.0420649094f,
    0.0436097542f,  0.0451488405f,  0.0466843027f,  0.0482165720f,  0.0497385755f,  0.0512556155f,
    0.0527630746f,  0.0542452768f,  0.0557173648f,  0.0571616450f,  0.0585915683f,  0.0599837480f,
    0.0613455171f,  0.0626857808f,  0.0639715898f,  0.0652247106f,  0.0664367512f,  0.0676075985f,
    0.0687043828f,  0.0697630244f,  0.0707628710f,  0.0717002673f,  0.0725682583f,  0.0733620255f,
    0.0741003642f,  0.0747452558f,  0.0753137336f,  0.0758008358f,  0.0761992479f,  0.0764992170f,
    0.0767093490f,  0.0768173975f,  0.0768230011f,  0.0767204924f,  0.0765050718f,  0.0761748321f,
    0.0757305756f,  0.0751576255f,  0.0744664394f,  0.0736406005f,  0.0726774642f,  0.0715826364f,
    0.0703533073f,  0.0689664013f,  0.0674525021f,  0.0657690668f,  0.0639444805f,  0.0619602779f,
    0.0598166570f,  0.0575152691f,  0.0550460034f,  0.0524093821f,  0.0495978676f,  0.0466303305f,
    0.0434768782f,  0.0401458278f,  0.0366418116f,  0.0329583930f,  0.0290824006f,  0.0250307561f,
    0.0207997072f,  0.0163701258f,  0.0117623832f,  0.0069636862f,  0.0019765601f,  -0.0032086896f,
    -0.0085711749f, -0.0141288827f, -0.0198834129f, -0.0258227288f, -0.0319531274f, -0.0382776572f,
    -0.0447806821f, -0.0514804176f, -0.0583705326f, -0.0654409853f, -0.0726943300f, -0.0801372934f,
    -0.0877547536f, -0.0955533352f, -0.1035329531f, -0.1116826931f, -0.1200077984f, -0.1285002850f,
    -0.1371551761f, -0.1459766491f, -0.1549607071f, -0.1640958855f, -0.1733808172f, -0.1828172548f,
    -0.1923966745f, -0.2021250176f, -0.2119735853f, -0.2219652696f, -0.2320690870f, -0.2423016884f,
    -0.2526480309f, -0.2631053299f, -0.2736634040f, -0.2843214189f, -0.2950716717f, -0.3059098575f,
    -0.3168278913f, -0.3278113727f, -0.3388722693f, -0.3499914122f, 0.3611589903f,  0.3723795546f,
    0.3836350013f,  0.3949211761f,  0.4062317676f,  0.4175696896f,  0.4289119920f,  0.4402553754f,
    0.4515996535f,  0.4629308085f,  0.4742453214f,  0.4855253091f,  0.4967708254f,  0.5079817500f,
    0.5191234970f,  0.5302240895f,  0.5412553448f,  0.5522051258f,  0.5630789140f,  0.5738524131f,
    0.5845403235f,  0.5951123086f,  0.6055783538f,  0.6159109932f,  0.6261242695f,  0.6361980107f,
    0.6461269695f,  0.6559016302f,  0.6655139880f,  0.6749663190f,  0.6842353293f,  0.6933282376f,
    0.7022388719f,  0.7109410426f,  0.7194462634f,  0.7277448900f,  0.7358211758f,  0.7436827863f,
    0.7513137456f,  0.7587080760f,  0.7658674865f,  0.7727780881f,  0.7794287519f,  0.7858353120f,
    0.7919735841f,  0.7978466413f,  0.8034485751f,  0.8087695004f,  0.8138191270f,  0.8185776004f,
    0.8230419890f,  0.8272275347f,  0.8311038457f,  0.8346937361f,  0.8379717337f,  0.8409541392f,
    0.8436238281f,  0.8459818469f,  0.8480315777f,  0.8497805198f,  0.8511971524f,  0.8523047035f,
    0.8531020949f,  0.8535720573f,  0.8537385600f};

// Expands the 321 stored taps to 640. Tap 321 copies tap 319 and tap 639 copies tap 1; tap 320 is
// the centre and tap 0 has no partner, which is why the stored half has 321 values and not 320.
std::array<float, 640> MakeWindow() {
    std::array<float, 640> w{};
    for (int n = 0; n <= 320; ++n) w[n] = kWindowHalf[n];
    // Symmetric about tap 320, but for the sign changes at taps 384 and 512.
    for (int n = 321; n < 640; ++n) w[n] = kWindowHalf[640 - n];
    // The stored half changes sign on reaching taps 128 and 256, so a plain mirror puts the change
    // one tap late on the far side. Tap 385 copies tap 255 and is already negative, but tap 384
    // copies tap 256, which is positive, and has to be turned; likewise tap 513 copies the
    // negative tap 127 and tap 512 the positive tap 128.
    w[384] = -w[384];
    w[512] = -w[512];
    return w;
}

}  // namespace

// The value passed must have a row in kBooks, as it is used directly as the index. The reference
// stays valid for the life of the program, so callers can keep it.
const Codebook& GetBook(Book book) {
    return kBooks[int(book)];
}

const float* QmfWindow() {
    // Built once, on the first call; C++ makes other threads wait while one initialises a local
    // static. The 640 floats are shared by all callers and stay at the same address afterwards.
    static const std::array<float, 640> window = MakeWindow();
    return window.data();
}

}  // namespace ddat::sbr
