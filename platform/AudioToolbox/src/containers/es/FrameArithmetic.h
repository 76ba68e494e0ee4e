// Frames laid out at a constant mean size: frame n starts within a few bytes of
// first + n * num / den (MPEG audio's padding slot, AC-3's odd word at 44.1 kHz keep the mean
// exact); a frame found there, followed by the next, is frame n.
#pragma once

#include <cstdint>
#include <functional>

#include "core/ByteSource.h"

namespace ddat {

struct FrameArithmetic {
    int64_t first = 0;  // where the first frame starts
    int64_t end = 0;    // where the frames end
    uint64_t num = 0;   // mean frame bytes: num / den
    uint64_t den = 1;
    int64_t slack = 0;   // how far a frame may lie from its mean place
    int64_t frames = 0;  // in the stream
};

// The bytes of the stream's frame (or packet) that starts at p, as far as avail shows them;
// 0 when none of this stream starts there.
using FrameTest = std::function<uint32_t(const uint8_t* p, size_t avail)>;

// The layout of frames from `first`, when the bytes up to `end` hold a whole number of mean
// frames (within the slack); false otherwise.
bool MakeFrameArithmetic(int64_t first, int64_t end, uint64_t num, uint64_t den, int64_t slack,
                         FrameArithmetic* out);

int64_t MeanPlace(const FrameArithmetic& a, int64_t n);

// Where frame n starts: a frame of the mean size (give or take the slack and a byte) within
// that of its mean place, followed by the next frame (or by the end, for the last one).
bool FindArithmeticFrame(ByteSource& source, const FrameArithmetic& a, const FrameTest& test,
                         int64_t n, int64_t* offset);

}  // namespace ddat
