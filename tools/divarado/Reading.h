// Reading decoded frames from an opened file with ReadAudio, block by block, as the host does.
#pragma once

#include <cstdint>
#include <functional>

#include "FileInfo.h"
#include "Progress.h"

namespace divarado {

// Receives each block interleaved in the host's channel order; false stops the reading.
using BlockSink = std::function<bool(const float* interleaved, std::uint32_t frames)>;

struct ReadOutcome {
    int result = 0;           // of the first ReadAudio that failed, else 0
    bool stopped = false;     // the sink asked to stop
    std::int64_t frames = 0;  // frames handed to the sink
};

// Frames [start, start + count) in blocks of `block` frames. A stream that cannot seek
// delivers its frames in order whatever position is asked for, so the frames before start are
// read and dropped first.
ReadOutcome ReadFrames(OpenedFile& file, std::int64_t start, std::int64_t count,
                       std::uint32_t block, const BlockSink& sink, Progress* progress);

}  // namespace divarado
