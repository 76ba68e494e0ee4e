// Decoded floats as the bytes of another sample format: for the Encoder's input and for
// `decode --sample-format`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace divarado {

enum class SampleCoding { kUnsigned8, kSigned16, kSigned24, kSigned32, kFloat32 };

int BytesPerSample(SampleCoding coding);

// TPDF dither of one step of the integer format: the sum of two uniform values, so that the
// error of the rounding after it carries no trace of the signal.
class Dither {
public:
    double Next();

private:
    std::uint64_t mState = 0x9E3779B97F4A7C15u;
};

// Interleaved floats (channels in decoded order) as little-endian bytes: reordered by sources
// (for each output channel, the decoded channel that feeds it), integers rounded half away from
// zero after the dither (when given) and clipped to full scale (2^(bits-1), so integer input
// comes back exact); 8-bit is unsigned.
void AppendSampleBytes(const float* interleaved, std::uint32_t frames,
                       const std::vector<std::size_t>& sources, std::size_t decodedChannels,
                       SampleCoding coding, Dither* dither, std::vector<char>& out);

// Reverses the bytes of each sample of width bytes, for the big-endian files.
void SwapSampleBytes(std::vector<char>& bytes, int width);

}  // namespace divarado
