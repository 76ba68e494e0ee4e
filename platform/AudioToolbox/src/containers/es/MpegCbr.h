// MPEG audio at a constant bit rate, located by arithmetic: frame n starts within a byte (four
// for layer I) of first + n * slotBytes * bitRate / sampleRate, the padding bit keeping the
// mean exact.
#pragma once

#include "containers/es/FrameArithmetic.h"
#include "formats/MpegAudio.h"

namespace ddat {

struct MpegCbrLayout {
    MpegHeader header;  // of the first audio frame
    FrameArithmetic at;
};

// The layout of a stream whose first audio frame is `h` at `first`, when the bytes up to
// `end` hold a whole number of mean frames (within the padding's slack); false otherwise.
bool MakeMpegCbrLayout(const MpegHeader& h, int64_t first, int64_t end, MpegCbrLayout* out);

// Where frame n starts: found near its mean place, with the stream's signature and bit rate.
bool FindMpegCbrFrame(ByteSource& source, const MpegCbrLayout& layout, int64_t n, int64_t* offset);

// The largest frame: the mean's whole part, and a padding slot where the mean has a fraction.
uint32_t MpegCbrLargestFrame(const MpegCbrLayout& layout);

// Layer III: the most earlier frames a frame's main data can reach back into at this rate.
uint32_t MpegCbrReservoirFrames(const MpegCbrLayout& layout);

}  // namespace ddat
