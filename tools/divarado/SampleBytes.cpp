/*
 * Turns interleaved floats into the bytes of a chosen sample format, appended to the caller's
 * buffer. AppendSampleBytes makes the room that BytesPerSample asks for and picks the PutSamples
 * instance of the same width, which handles one sample at a time and draws from Dither for
 * integers. SwapSampleBytes is a separate pass over a filled buffer.
 */
#include "SampleBytes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace divarado {

namespace {

// Writes frames * sources.size() * kWidth bytes at o, which must already have that room; each
// source must be below decodedChannels. Floats are neither dithered nor clipped.
template <int kWidth, bool kFloat>
void PutSamples(const float* interleaved, std::uint32_t frames,
                const std::vector<std::size_t>& sources, std::size_t decodedChannels,
                Dither* dither, char* o) {
    constexpr double kScale = double(std::int64_t{1} << (8 * kWidth - 1));
    const std::size_t channels = sources.size();
    const std::size_t* source = sources.data();
    for (std::uint32_t f = 0; f < frames; ++f) {
        const float* frame = interleaved + static_cast<std::size_t>(f) * decodedChannels;
        for (std::size_t c = 0; c < channels; ++c, o += kWidth) {
            float x = frame[source[c]];
            // Casting NaN to an integer is undefined, so it becomes silence, in float output too.
            if (!(x == x)) x = 0.0f;  // NaN
            if constexpr (kFloat) {
                std::memcpy(o, &x, 4);
            } else {
                double d = static_cast<double>(x) * kScale;
                if (dither) d += dither->Next();
                // Half away from zero, as lround; exact, for a float times a power of two
                // leaves room for the half. Without branches: the signs of noise defeat any
                // prediction.
                d = std::min(std::max(d, -kScale), kScale - 1);
                // The cast drops the fraction, so -2.5 becomes -3 by way of -3.0. In 16 bits, 1.0
                // scales to 32768, is clipped to 32767, and 32767.5 is cut back to 32767.
                std::int64_t v = static_cast<std::int64_t>(d + std::copysign(0.5, d));
                if constexpr (kWidth == 1) v += 128;
                for (int i = 0; i < kWidth; ++i) o[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
            }
        }
    }
}

}  // namespace

int BytesPerSample(SampleCoding coding) {
    switch (coding) {
        case SampleCoding::kUnsigned8:
            return 1;
        case SampleCoding::kSigned16:
            return 2;
        case SampleCoding::kSigned24:
            return 3;
        default:
            return 4;
    }
}

// The result lies in [-1, 1), values near 0 being likeliest. The seed is fixed, so each new Dither
// repeats the same sequence; it must not be zero, which the shifts would never leave.
double Dither::Next() {
    // xorshift64*: two uniform values in [0, 1) from each draw's high bits.
    mState ^= mState >> 12;
    mState ^= mState << 25;
    mState ^= mState >> 27;
    const std::uint64_t r = mState * 0x2545F4914F6CDD1Du;
    const double a = double(r >> 40) / double(1 << 24);
    const double b = double((r >> 16) & 0xFFFFFF) / double(1 << 24);
    return a + b - 1.0;
}

void AppendSampleBytes(const float* interleaved, std::uint32_t frames,
                       const std::vector<std::size_t>& sources, std::size_t decodedChannels,
                       SampleCoding coding, Dither* dither, std::vector<char>& out) {
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(frames) * sources.size() *
                        static_cast<std::size_t>(BytesPerSample(coding)));
    // Taken after the resize, which may move the buffer.
    char* o = out.data() + at;
    switch (coding) {
        case SampleCoding::kUnsigned8:
            return PutSamples<1, false>(interleaved, frames, sources, decodedChannels, dither, o);
        case SampleCoding::kSigned16:
            return PutSamples<2, false>(interleaved, frames, sources, decodedChannels, dither, o);
        case SampleCoding::kSigned24:
            return PutSamples<3, false>(interleaved, frames, sources, decodedChannels, dither, o);
        case SampleCoding::kSigned32:
            return PutSamples<4, false>(interleaved, frames, sources, decodedChannels, dither, o);
        case SampleCoding::kFloat32:
            return PutSamples<4, true>(interleaved, frames, sources, decodedChannels, dither, o);
    }
}

// A 24-bit 01 02 03 becomes 03 02 01. The pass starts at the first byte, so samples already
// swapped would be turned back; a partial sample at the end stays as it is.
void SwapSampleBytes(std::vector<char>& bytes, int width) {
    for (std::size_t at = 0; at + static_cast<std::size_t>(width) <= bytes.size(); at += width)
        std::reverse(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                     bytes.begin() + static_cast<std::ptrdiff_t>(at + width));
}

}  // namespace divarado
