// Audio-only AVI files written chunk by chunk, so that a test chooses what each chunk holds:
// one codec frame, several, or pieces of frames, as AVI writers that interleave audio by video
// frame store them. The frames come from an elementary stream as ffprobe cuts it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace avitest {

using Bytes = std::vector<std::uint8_t>;

struct AudioFormat {
    std::uint16_t tag = 0x2000;  // WAVEFORMATEX wFormatTag: 0x2000 AC-3, 0x50 MPEG, 0x55 MP3
    std::uint16_t channels = 2;
    std::uint32_t rate = 48000;
    std::uint32_t byteRate = 24000;
};

// The stream header's two forms: a constant one counts bytes (scale 1, rate the byte rate,
// length the bytes, sample size 1); a variable one counts chunks (scale the samples of a
// chunk, rate the sample rate, length the chunks, sample size 0).
enum class StreamHeader { kConstant, kVariable };

// The AVI whose audio chunks hold `chunks`, with an idx1 index when `indexed`.
Bytes AudioAvi(const std::vector<Bytes>& chunks, const AudioFormat& format, StreamHeader header,
               bool indexed = true);

// The frames of the elementary stream at path, as ffprobe's packets cut them.
std::vector<Bytes> FramesOf(const std::string& path);
// The frames, `per` to a chunk.
std::vector<Bytes> Grouped(const std::vector<Bytes>& frames, std::size_t per);
// The frames' bytes in chunks of `size` bytes, whatever the frames' edges.
std::vector<Bytes> Cut(const std::vector<Bytes>& frames, std::size_t size);

}  // namespace avitest
