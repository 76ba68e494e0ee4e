// Finding the frames of a FLAC file of fixed block size without reading it all: every frame
// header carries its frame number (under a CRC-8), so frame n is found by bisection over the
// bytes, helped by the SEEKTABLE, and the last frame is checked whole by its CRC-16.
#pragma once

#include <cstdint>
#include <vector>

#include "core/ByteSource.h"
#include "formats/Flac.h"

namespace ddat {

struct FlacLayout {
    FlacStreamInfo info;
    int64_t firstFrame = 0;   // offset of frame 0
    int64_t end = 0;          // where the frames end
    int64_t frames = 0;       // FLAC frames (packets) in the stream
    uint32_t frameBound = 0;  // no frame is larger
};

// A frame found: where it starts and its number.
struct FlacLanding {
    int64_t offset = 0;
    int64_t number = 0;
};

// SEEKTABLE points of the metadata before the first frame (`meta` from byte 0 of the file),
// as frame numbers and offsets; placeholders and points off a frame boundary are left out.
std::vector<FlacLanding> ReadFlacSeekTable(const uint8_t* meta, size_t size,
                                           const FlacLayout& layout);

// Whether the stream's last frame (its number, its block size) ends the stream whole.
bool FlacLastFrameIsWhole(ByteSource& source, const FlacLayout& layout);

// A frame at or before frame `n`, as near as the search comes (within a few frames), found
// by bisection between the seek points around n.
FlacLanding LocateFlacFrame(ByteSource& source, const FlacLayout& layout,
                            const std::vector<FlacLanding>& seekPoints, int64_t n);

}  // namespace ddat
