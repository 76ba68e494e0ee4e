// The bit-rate modes as the Encoder writes them, measured on the ADTS frames by a model of our
// own here: mode 0 keeps every frame within the buffer model of the target rate (a reservoir of
// 6144 bits a channel, the LFE not counted, less the mean frame, starting half full), says in
// each header the fullness that frame leaves, and comes within 2% of the target; mode 1 within
// 3%; mode 2 no second above 1.3 times the target, the file within 5% below it. On speech (a
// synthesised voice), music-like notes, pink noise and tones, and for HE-AAC in mode 0 on
// silence, DC, squares and impulses too.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <random>

#include "DivaradoDudurIzudod/Encoder.h"
#include "EncoderTestSupport.h"
#include "TestSupport.h"

namespace {

using namespace encodedaudio;
using DivaradoDudurIzudod::Encoder;

constexpr double kSeconds = 6;

struct Frame {
    double bits;
    std::uint32_t fullness;
};

std::vector<Frame> AdtsFrames(const std::vector<std::uint8_t>& b) {
    std::vector<Frame> out;
    for (std::size_t i = 0; i + 7 <= b.size();) {
        if (b[i] != 0xFF || (b[i + 1] & 0xF6) != 0xF0) return {};
        const std::uint32_t length = ((b[i + 3] & 3u) << 11) | (b[i + 4] << 3) | (b[i + 5] >> 5);
        if (length < 7) return {};
        out.push_back({8.0 * length, ((b[i + 5] & 0x1Fu) << 6) | (b[i + 6] >> 2)});
        i += length;
    }
    return out;
}

// Interleaved float of `channels` channels at `rate` for kSeconds.
using Content = std::function<std::vector<float>(int rate, int channels)>;

std::vector<float> Generated(int rate, int channels, const std::function<float(int, int)>& f) {
    std::vector<float> s(std::size_t(rate * kSeconds) * channels);
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = f(int(i / channels), int(i % channels));
    return s;
}

// A file made by an independent tool, decoded by ffmpeg at the rate and channel count.
std::vector<float> Made(const std::string& name, const std::string& command, int rate,
                        int channels) {
    const std::string path = ddtest::Fixture(name, command);
    if (path.empty()) return {};
    return ddtest::FfmpegDecodeF32(
        path, "-ar " + std::to_string(rate) + " -ac " + std::to_string(channels));
}

const std::map<std::string, Content>& Contents() {
    static const std::map<std::string, Content> contents = {
        {"speech",
         [](int rate, int ch) {
             return Made("rate-speech.wav",
                         "ffmpeg -nostdin -v error -f lavfi -i \"flite=text='The quick brown fox "
                         "jumps over the lazy dog. An export holds its bit rate on speech, with "
                         "the pauses between the words.':voice=slt\" -t 6 -f wav {out}",
                         rate, ch);
         }},
        {"music",
         [](int rate, int ch) {
             return Made("rate-music.wav",
                         "sox -R -n -r 48000 -c 2 -b 16 -t wav {out} synth 6 pluck C3 pluck E3 "
                         "pluck G3 pluck C4 tremolo 2 80 vol 0.5",
                         rate, ch);
         }},
        {"pink noise",
         [](int rate, int ch) {
             return Made("rate-pink.wav",
                         "sox -R -n -r 48000 -c 2 -b 16 -t wav {out} synth 6 pinknoise vol 0.35",
                         rate, ch);
         }},
        {"tones",
         [](int rate, int ch) {
             return Generated(rate, ch, [rate](int f, int c) {
                 return 0.4f * float(std::sin(2 * M_PI * (531.0 + 500 * c) * f / rate));
             });
         }},
    };
    return contents;
}

const std::map<std::string, Content>& HardContents() {
    static const std::map<std::string, Content> contents = {
        {"silence",
         [](int rate, int ch) { return Generated(rate, ch, [](int, int) { return 0.0f; }); }},
        {"DC", [](int rate, int ch) { return Generated(rate, ch, [](int, int) { return 0.9f; }); }},
        {"squares",
         [](int rate, int ch) {
             return Generated(rate, ch, [rate](int f, int c) {
                 return (f * (100 + 50 * c) / rate) % 2 ? 0.99f : -0.99f;
             });
         }},
        {"impulses",
         [](int rate, int ch) {
             return Generated(rate, ch, [rate](int f, int c) {
                 return f % (rate / (10 + 6 * c)) == 0 ? 0.99f : 0.0f;
             });
         }},
    };
    return contents;
}

struct Setting {
    int format;
    int rate;
    int channels;
    int kbps;
};

void PrintTo(const Setting& s, std::ostream* os) {
    *os << std::hex << s.format << std::dec << " " << s.rate << " Hz " << s.channels << " ch "
        << s.kbps << " kbit/s";
}

// Encodes and checks the frames of one mode; the file's rate against the target.
void CheckMode(const Setting& s, int mode, const std::vector<float>& input,
               const std::string& path) {
    EncodeParams p;
    p.format = s.format;
    p.mode = mode;
    p.channels = s.channels;
    p.sampleRate = s.rate;
    p.kbps = s.kbps;
    p.bytesPerSample = 4;
    ASSERT_TRUE(EncodeFile(path, p, ToBytes(input, 4)));
    const std::vector<Frame> frames = AdtsFrames(ddtest::ReadFile(path));
    ASSERT_FALSE(frames.empty());
    const double perFrame = s.format == Encoder::kFormat_AAC ? 1024 : 2048;
    const double target = s.kbps * 1000.0;
    const double mean = target * perFrame / s.rate;
    double total = 0;
    for (const Frame& f : frames) total += f.bits;
    const double rate = total / (frames.size() * perFrame / s.rate);
    std::printf("[ measured ] mode %d: %.2f of %d kbit/s\n", mode, rate / 1000, s.kbps);
    if (mode == 0) {
        EXPECT_NEAR(rate, target, 0.02 * target);
        // The buffer: 6144 bits for each channel but the LFE, the mean frame's less.
        const int counted = s.format == Encoder::kFormat_AAC_HEv2 ? 1
                            : s.channels == 6 || s.channels == 8  ? s.channels - 1
                                                                  : s.channels;
        const double capacity = 6144.0 * counted - mean;
        double level = capacity / 2, lowest = 0, highest = 0, drift = 0;
        int broken = 0, untrue = 0;
        for (const Frame& f : frames) {
            if (f.bits > mean + level + 0.5) ++broken;  // the decoder's buffer runs dry
            level += mean - f.bits;
            if (level > capacity + 0.5) ++broken;  // it overflows
            const std::uint32_t fullness = std::uint32_t(
                std::min(2046.0, std::floor(std::max(0.0, level) / (32.0 * counted))));
            if (f.fullness != fullness) ++untrue;
            drift += f.bits - mean;
            lowest = std::min(lowest, drift);
            highest = std::max(highest, drift);
        }
        EXPECT_EQ(broken, 0);
        EXPECT_EQ(untrue, 0);
        // No stretch of the stream departs from the target by more than the buffer and a frame.
        EXPECT_LE(highest - lowest, 6144.0 * counted + mean);
    } else if (mode == 1) {
        EXPECT_NEAR(rate, target, 0.03 * target);
        for (const Frame& f : frames) EXPECT_EQ(f.fullness, 0x7FFu);
    } else if (mode == 2) {
        EXPECT_GE(rate, 0.95 * target);
        EXPECT_LE(rate, 1.005 * target);
        // The frames that begin within any second.
        const std::size_t window = std::size_t(std::ceil(s.rate / perFrame));
        double peak = 0;
        for (std::size_t i = 0; i + window <= frames.size(); ++i) {
            double sum = 0;
            for (std::size_t j = i; j < i + window; ++j) sum += frames[j].bits;
            peak = std::max(peak, sum);
        }
        EXPECT_LE(peak, 1.3 * target);
    }
}

class RateModes : public ::testing::TestWithParam<Setting> {};

TEST_P(RateModes, HoldTheirRateOnEveryContent) {
    const Setting s = GetParam();
    TempDirScope tmp("enc-rates");
    for (const auto& [name, make] : Contents()) {
        SCOPED_TRACE(name);
        const std::vector<float> input = make(s.rate, s.channels);
        ASSERT_FALSE(input.empty());
        std::vector<std::vector<std::uint8_t>> files;
        for (int mode = 0; mode <= 2; ++mode) {
            SCOPED_TRACE(testing::Message() << "mode " << mode);
            const std::string path = tmp.Dir() + "/m" + std::to_string(mode) + ".aac";
            CheckMode(s, mode, input, path);
            files.push_back(ddtest::ReadFile(path));
        }
        // Three modes, three streams.
        EXPECT_NE(files[0], files[1]);
        EXPECT_NE(files[0], files[2]);
        EXPECT_NE(files[1], files[2]);
    }
}

// Where the HE-AAC encoders fell to a few kbit/s (silence) or rose far above the target (DC,
// squares, impulses at low rates), mode 0 holds the buffer model.
TEST_P(RateModes, ConstantHoldsOnSilenceDCSquaresAndImpulses) {
    const Setting s = GetParam();
    TempDirScope tmp("enc-rates-hard");
    for (const auto& [name, make] : HardContents()) {
        SCOPED_TRACE(name);
        CheckMode(s, 0, make(s.rate, s.channels), tmp.Dir() + "/hard.aac");
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, RateModes,
                         ::testing::Values(Setting{Encoder::kFormat_AAC, 44100, 2, 32},
                                           Setting{Encoder::kFormat_AAC, 44100, 2, 128},
                                           Setting{Encoder::kFormat_AAC, 48000, 1, 64},
                                           Setting{Encoder::kFormat_AAC, 48000, 6, 384},
                                           Setting{Encoder::kFormat_AAC_HE, 44100, 2, 24},
                                           Setting{Encoder::kFormat_AAC_HE, 48000, 2, 48},
                                           Setting{Encoder::kFormat_AAC_HE, 48000, 1, 16},
                                           Setting{Encoder::kFormat_AAC_HEv2, 48000, 2, 16},
                                           Setting{Encoder::kFormat_AAC_HEv2, 44100, 2, 32}),
                         [](const ::testing::TestParamInfo<Setting>& info) {
                             return FormatName(info.param.format) + "_" +
                                    std::to_string(info.param.rate) + "_" +
                                    std::to_string(info.param.channels) + "ch_" +
                                    std::to_string(info.param.kbps);
                         });

}  // namespace
