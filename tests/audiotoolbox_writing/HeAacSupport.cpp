/*
 * Builds deterministic test signals, writes them to ADTS files through ExtAudioFile and decodes
 * those files with ffmpeg or faad for comparison. Signals are interleaved floats, so sizes and
 * offsets convert between frames and samples by the channel count. The usual path is a generator,
 * Encode, a decoder, then Aligned to drop the leading delay before levels or onsets are compared.
 * Failures are reported through gtest assertions rather than return values.
 */
#include "HeAacSupport.h"

#include <cmath>
#include <complex>
#include <cstring>

namespace heaacfiles {

// The seed runs on from one channel to the next while the filter state restarts, so channels carry
// different noise, yet the same arguments repeat the same signal.
std::vector<float> Pink(double rate, uint32_t ch, uint32_t frames, float level, uint32_t seed) {
    std::vector<float> out(size_t(frames) * ch);
    for (uint32_t c = 0; c < ch; ++c) {
        double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
        for (uint32_t i = 0; i < frames; ++i) {
            seed = seed * 1664525u + 1013904223u;
            // The top 24 bits of the generator, scaled to [-1, 1).
            const double w = (seed >> 8) / double(1 << 24) * 2 - 1;
            b0 = 0.99886 * b0 + w * 0.0555179;
            b1 = 0.99332 * b1 + w * 0.0750759;
            b2 = 0.96900 * b2 + w * 0.1538520;
            b3 = 0.86650 * b3 + w * 0.3104856;
            b4 = 0.55000 * b4 + w * 0.5329522;
            b5 = -0.7616 * b5 - w * 0.0168980;
            const double p = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
            // Set after the sum, so each output uses the previous sample's b6; moving it up would
            // change the filter.
            b6 = w * 0.115926;
            out[size_t(i) * ch + c] = float(p * level / 2.3);
        }
    }
    (void)rate;
    return out;
}

std::vector<float> MusicLike(double rate, uint32_t ch, uint32_t frames) {
    std::vector<float> out = Pink(rate, ch, frames, 0.05f);
    for (uint32_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < ch; ++c) {
            float& s = out[size_t(i) * ch + c];
            for (double hz : {220.0, 1250.0, 3300.0, 9000.0 + 500 * c})
                s += float(0.05 * std::sin(2 * M_PI * hz * i / rate));
            // At 44100 Hz the period is 11025 frames, so clicks fall on frames 100, 11125, 22150
            // and so on, in all channels at once.
            if (i % uint32_t(rate / 4) == 100) s += 0.6f;
        }
    return out;
}

std::vector<float> Tone(double rate, uint32_t ch, uint32_t frames, double hz, float amp) {
    std::vector<float> out(size_t(frames) * ch);
    for (uint32_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < ch; ++c)
            out[size_t(i) * ch + c] = float(amp * std::sin(2 * M_PI * hz * i / rate));
    return out;
}

void Encode(const std::string& path, UInt32 format, double rate, uint32_t ch,
            const std::vector<float>& input, const writefiles::Settings& s) {
    const uint32_t frames = uint32_t(input.size() / ch);
    // Only rate, format and channels are given; the packet and frame sizes stay 0, as for a
    // compressed format.
    AudioStreamBasicDescription d{rate, format, 0, 0, 0, 0, ch, 0, 0};
    ExtAudioFileRef ext = nullptr;
    const AudioChannelLayoutTag tag =
        ch == 1 ? kAudioChannelLayoutTag_Mono : kAudioChannelLayoutTag_Stereo;
    ASSERT_EQ(writefiles::Create(path, kAudioFileAAC_ADTSType, d, writefiles::TagLayout(tag), &ext),
              noErr);
    ASSERT_EQ(writefiles::SetClient(ext, writefiles::FloatFormat(rate, ch)), noErr);
    ASSERT_EQ(writefiles::Configure(ext, s), noErr);
    ASSERT_EQ(writefiles::WriteAll(ext, input.data(), 4 * ch, ch, frames), noErr);
    // Disposing closes the file, so its status is checked before anything reads the path.
    ASSERT_EQ(ExtAudioFileDispose(ext), noErr);
}

std::vector<float> Ffmpeg(const std::string& path, uint32_t channels) {
    return writefiles::FfmpegFloats(
        path, channels == 1 ? "-af " + ddtest::Quote("pan=mono|c0=c0") : "-ac 2");
}

std::vector<float> Faad(const std::string& path) {
    return writefiles::FaadFloats(path);
}

std::vector<float> Aligned(const std::vector<float>& decoded, uint32_t ch, uint32_t lag) {
    if (decoded.size() < size_t(lag) * ch) return {};
    // The lag is in frames: 3040 in stereo drops 6080 floats.
    return std::vector<float>(decoded.begin() + long(lag) * ch, decoded.end());
}

void ExpectValidStream(const std::string& path, UInt32 format, double rate,
                       const std::vector<float>& input, const writefiles::Settings& s) {
    Encode(path, format, rate, 2, input, s);
    EXPECT_EQ(ddtest::FfprobeStream(path, "sample_rate"), std::to_string(int(rate)));
    const std::vector<float> out = Ffmpeg(path, 2);
    EXPECT_GE(out.size() / 2, input.size() / 2 + kPriming);
    for (float v : out) ASSERT_TRUE(std::isfinite(v));
    // Called only for its own checks; the samples are not needed.
    Faad(path);
}

double BandEnergy(const std::vector<float>& stereo, double rate, long start, int n, double lo,
                  double hi) {
    // The sign is tested first, since a negative start would turn huge as size_t.
    if (start < 0 || size_t(start + n) * 2 > stereo.size()) return 0;
    double e = 0;
    for (int k = 1; k < n / 2; ++k) {
        // Bins lie rate / n apart: at 44100 Hz with n = 64 that is about 689 Hz, so 9 to 16 kHz
        // sums bins 14 to 23.
        const double f = k * rate / n;
        if (f < lo || f >= hi) continue;
        std::complex<double> s = 0;
        for (int i = 0; i < n; ++i) {
            const double win = 0.5 - 0.5 * std::cos(2 * M_PI * (i + 0.5) / n);
            s += win * stereo[2 * size_t(start + i)] * std::polar(1.0, -2 * M_PI * k * i / n);
        }
        e += std::norm(s);
    }
    return e;
}

}  // namespace heaacfiles
