// Input no encoder should choke on, in every format and mode, through the exported Encoder with
// float samples: non-finite values, denormals, full-scale squares, DC at full scale, the
// highest frequency at full scale, a single sample, and writes of one frame or odd sizes. Each
// encode succeeds, ffmpeg and faad decode it without a word, NaN and infinities come back as
// silence and values far beyond full scale as full scale.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "DivaradoDudurIzudod/Encoder.h"
#include "EncoderTestSupport.h"
#include "TestSupport.h"

namespace {

using namespace encodedaudio;
using DivaradoDudurIzudod::Encoder;

constexpr int kRate = 44100;
constexpr int kFrames = kRate;  // a second
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

struct Signal {
    const char* name;
    std::function<float(int frame, int channel)> sample;
    int frames = kFrames;
    // What the decode must hold: -1 any, 0 silence, else this RMS within `within` (the first
    // channel, past the encoder's delay).
    double rms = -1;
    double within = 0.2;
};

float Tone(int f, int c) {
    return 0.4f * float(std::sin(2 * M_PI * (300.0 + 200 * c) * f / kRate));
}

const Signal kSignals[] = {
    {"NaN", [](int, int) { return kNaN; }, kFrames, 0},
    {"infinities", [](int f, int) { return f % 2 ? kInf : -kInf; }, kFrames, 0},
    {"one NaN in a tone", [](int f, int c) { return f == 5000 ? kNaN : Tone(f, c); }, kFrames,
     0.4 / std::sqrt(2.0), 0.06},
    {"one infinity in a tone", [](int f, int c) { return f == 5000 ? kInf : Tone(f, c); }, kFrames,
     0.4 / std::sqrt(2.0), 0.06},
    // Clipped: squares at full scale (parametric stereo rebuilds them from their downmix).
    {"a tone at 1e10", [](int f, int c) { return 1e10f * Tone(f, c); }, kFrames, 0.8, 0.4},
    {"denormals", [](int f, int) { return (f % 2 ? 1 : -1) * 1e-40f; }, kFrames, 0},
    {"full-scale square", [](int f, int) { return (f / 220) % 2 ? 1.0f : -1.0f; }, kFrames, 1.0,
     0.2},
    {"DC at +1", [](int, int) { return 1.0f; }, kFrames},
    {"DC at -1", [](int, int) { return -1.0f; }, kFrames},
    {"alternating full scale", [](int f, int) { return f % 2 ? 1.0f : -1.0f; }, kFrames},
    {"a single sample", [](int, int) { return 0.5f; }, 1},
};

struct Setting {
    int format;
    int mode;
    int kbps;
};

void PrintTo(const Setting& s, std::ostream* os) {
    *os << std::hex << s.format << std::dec << " mode " << s.mode << " at " << s.kbps;
}

std::string Name(const ::testing::TestParamInfo<Setting>& info) {
    return FormatName(info.param.format) + "_mode" + std::to_string(info.param.mode);
}

double Rms(const std::vector<float>& v, int channels, std::size_t from, std::size_t to) {
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t f = from; f < to && (f + 1) * channels <= v.size(); ++f, ++n)
        sum += double(v[f * channels]) * v[f * channels];
    return n ? std::sqrt(sum / double(n)) : 0;
}

// Stereo float at 44.1 kHz in the setting's format, mode and rate.
EncodeParams Params(const Setting& s) {
    EncodeParams p;
    p.format = s.format;
    p.mode = s.mode;
    p.kbps = s.kbps;
    p.bytesPerSample = 4;
    return p;
}

class EncoderBadInput : public ::testing::TestWithParam<Setting> {};

TEST_P(EncoderBadInput, EncodesAndDecodesEverywhere) {
    const Setting s = GetParam();
    TempDirScope tmp("enc-bad");
    const EncodeParams p = Params(s);
    for (const Signal& sig : kSignals) {
        SCOPED_TRACE(sig.name);
        std::vector<float> samples(std::size_t(sig.frames) * 2);
        for (int f = 0; f < sig.frames; ++f)
            for (int c = 0; c < 2; ++c) samples[std::size_t(f) * 2 + c] = sig.sample(f, c);
        const std::string path = tmp.Dir() + "/bad.aac";
        ASSERT_TRUE(EncodeFile(path, p, ToBytes(samples, 4)));
        int status = -1;
        EXPECT_EQ(
            ddtest::RunOutput(
                "ffmpeg -nostdin -v error -i " + ddtest::Quote(path) + " -f null - 2>&1", &status),
            "");
        EXPECT_EQ(status, 0);
        const std::string faad = ddtest::RunOutput(
            "faad -o " + ddtest::Quote(path + ".wav") + " " + ddtest::Quote(path) + " 2>&1",
            &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(faad.find("rror"), std::string::npos) << faad;
        const std::vector<float> decoded = ddtest::FfmpegDecodeF32(path);
        EXPECT_GE(decoded.size() / 2, std::size_t(sig.frames));
        if (sig.rms < 0) continue;
        const double rms = Rms(decoded, 2, 8192, std::size_t(sig.frames) - 4096);
        if (sig.rms == 0)
            EXPECT_LT(rms, 1e-3);
        else
            EXPECT_NEAR(rms, sig.rms, sig.within);
    }
}

// Writes of one frame, and of odd sizes, give the file of one whole write.
TEST_P(EncoderBadInput, WritesOfOneOrOddFramesGiveTheWholeWritesFile) {
    const Setting s = GetParam();
    TempDirScope tmp("enc-odd");
    const EncodeParams p = Params(s);
    std::vector<float> samples(std::size_t(kRate / 4) * 2);
    for (std::size_t f = 0; f < samples.size() / 2; ++f)
        for (int c = 0; c < 2; ++c) samples[f * 2 + c] = Tone(int(f), c);
    const std::vector<char> bytes = ToBytes(samples, 4);
    ASSERT_TRUE(EncodeFile(tmp.Dir() + "/whole.aac", p, bytes));
    const std::vector<std::uint8_t> whole = ddtest::ReadFile(tmp.Dir() + "/whole.aac");
    for (std::size_t frames : {1u, 7u, 1023u, 2049u}) {
        const std::string path = tmp.Dir() + "/cut.aac";
        ASSERT_TRUE(EncodeFile(path, p, bytes, frames * 8));
        EXPECT_EQ(ddtest::ReadFile(path), whole) << frames << " frames a write";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFormatAndMode, EncoderBadInput,
                         ::testing::Values(Setting{Encoder::kFormat_AAC, 0, 128},
                                           Setting{Encoder::kFormat_AAC, 1, 128},
                                           Setting{Encoder::kFormat_AAC, 2, 128},
                                           Setting{Encoder::kFormat_AAC, 3, 0},
                                           Setting{Encoder::kFormat_AAC_HE, 0, 32},
                                           Setting{Encoder::kFormat_AAC_HE, 1, 32},
                                           Setting{Encoder::kFormat_AAC_HE, 2, 32},
                                           Setting{Encoder::kFormat_AAC_HEv2, 0, 24},
                                           Setting{Encoder::kFormat_AAC_HEv2, 1, 24},
                                           Setting{Encoder::kFormat_AAC_HEv2, 2, 24}),
                         Name);

}  // namespace
