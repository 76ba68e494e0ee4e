// libavcodec's AAC encoder aborts the whole process when a scalefactor it writes is more than
// 60 from the one before ("Assertion diff >= 0 && diff <= 120 failed"); a host that exports
// such a file would die with it. Each encode here runs in a child process, so that an abort is
// a failed case, not a dead test: hard content at every bit rate the Encoder lists in modes 0
// to 2. The first contents are what reached the abort: a loud channel of noise bursts and a
// channel that is a faint copy of it over fainter noise (1 in 20 such signals aborted at AAC1 24 to
// 32 kbit/s before the fallback core left mid/side stereo out).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "DivaradoDudurIzudod/Encoder.h"
#include "EncoderTestSupport.h"

namespace {

using namespace encodedaudio;
using DivaradoDudurIzudod::Encoder;

constexpr double kSeconds = 1.0;

// A small deterministic generator: the same samples on every machine.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}
    double Uniform() {  // [0, 1)
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return double(state_ >> 11) / double(1ull << 53);
    }
    double Gauss() {
        const double u = std::max(Uniform(), 1e-300), v = Uniform();
        return std::sqrt(-2 * std::log(u)) * std::cos(2 * M_PI * v);
    }

private:
    std::uint64_t state_;
};

// Fills `channels` interleaved channels, frame by frame, from f(frame, channel).
std::vector<float> Generated(int rate, int channels,
                             const std::function<double(int frame, int channel)>& f) {
    const int frames = int(rate * kSeconds);
    std::vector<float> s(std::size_t(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s[std::size_t(i) * channels + c] = float(std::clamp(f(i, c), -1.0, 1.0));
    return s;
}

// Noise bursts in the first channel of each pair; the second a copy 20 to 80 dB down over noise
// 40 to 100 dB down; a tone under both in some.
std::vector<float> FaintCopy(std::uint32_t seed, int rate, int channels) {
    Noise n(seed);
    const double copy = std::pow(10, -n.Uniform() * 3 - 1);
    const double floor = std::pow(10, -n.Uniform() * 3 - 2);
    const int period = 2000 + int(n.Uniform() * 18000), burst = 20 + int(n.Uniform() * 1980);
    const double level = 0.05 + 0.95 * n.Uniform(), hz = 100 + 4900 * n.Uniform();
    const bool tone = n.Uniform() < 0.5;
    double loud = 0;
    return Generated(rate, channels, [&](int i, int c) {
        if (c % 2 == 0) {
            loud = n.Gauss() * level * (i % period < burst ? 1 : 1e-3);
            if (tone) loud += 0.2 * std::sin(2 * M_PI * hz * i / rate);
            return loud;
        }
        return copy * loud + floor * n.Gauss();
    });
}

struct Content {
    const char* name;
    std::function<std::vector<float>(int rate, int channels)> make;
};

const std::vector<Content>& Contents() {
    static const std::vector<Content> contents = {
        {"faint copy 93", [](int r, int c) { return FaintCopy(93, r, c); }},
        {"faint copy 117", [](int r, int c) { return FaintCopy(117, r, c); }},
        {"faint copy 276", [](int r, int c) { return FaintCopy(276, r, c); }},
        {"silence, full-scale noise, silence",
         [](int r, int c) {
             Noise n(7);
             return Generated(
                 r, c, [&](int i, int) { return i > r / 2 && i < r ? 2 * n.Uniform() - 1 : 0.0; });
         }},
        {"DC steps",
         [](int r, int c) {
             return Generated(r, c, [&](int i, int ch) {
                 static const double kSteps[] = {0, 1, -1, 0.5, 0, -0.25};
                 return kSteps[(i / (r / 4) + ch) % 6];
             });
         }},
        {"single clicks",
         [](int r, int c) {
             return Generated(r, c,
                              [&](int i, int ch) { return (i + 37 * ch) % (r / 3) ? 0.0 : 1.0; });
         }},
        {"blocks of noise and silence",
         [](int r, int c) {
             Noise n(11);
             return Generated(
                 r, c, [&](int i, int) { return (i / 1024) % 2 ? 0.0 : 2 * n.Uniform() - 1; });
         }},
        {"noise at -90 dBFS",
         [](int r, int c) {
             Noise n(13);
             return Generated(r, c, [&](int, int) { return 3e-5 * (2 * n.Uniform() - 1); });
         }},
    };
    return contents;
}

// Runs the encode in a child; "" when it ended normally and wrote its file, else how it ended.
std::string EncodeInChild(const std::string& path, const EncodeParams& p,
                          const std::vector<char>& bytes) {
    const pid_t pid = fork();
    if (pid < 0) return "fork failed";
    if (pid == 0) _exit(EncodeFile(path, p, bytes) ? 0 : 3);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return "wait failed";
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "exit status " + std::to_string(WEXITSTATUS(status));
    return "";
}

struct Setting {
    int format;
    int rate;
    int channels;
    int maxKbps;  // AAC-LC runs the fast fallback core at 48 kbit/s a channel and below only
};

class EncoderNoAbort : public ::testing::TestWithParam<Setting> {};

TEST_P(EncoderNoAbort, EveryListedRateAndModeOnHardContent) {
    const Setting s = GetParam();
    TempDirScope tmp("enc-noabort");
    const std::string path = tmp.Dir() + "/out.aac";
    for (const Content& content : Contents()) {
        const std::vector<char> bytes = ToBytes(content.make(s.rate, s.channels), 4);
        for (int mode = 0; mode <= 2; ++mode) {
            const auto rates = Encoder::GetSupportedBitRates(s.format, mode, s.rate, s.channels);
            ASSERT_FALSE(rates.empty());
            for (int kbps : rates) {
                if (kbps > s.maxKbps) continue;
                EncodeParams p;
                p.format = s.format;
                p.mode = mode;
                p.channels = s.channels;
                p.sampleRate = s.rate;
                p.kbps = kbps;
                p.bytesPerSample = 4;
                EXPECT_EQ(EncodeInChild(path, p, bytes), "")
                    << content.name << ", mode " << mode << ", " << kbps << " kbit/s";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, EncoderNoAbort,
                         ::testing::Values(Setting{Encoder::kFormat_AAC_HE, 44100, 2, 999},
                                           Setting{Encoder::kFormat_AAC_HE, 22050, 2, 999},
                                           Setting{Encoder::kFormat_AAC_HE, 48000, 1, 999},
                                           Setting{Encoder::kFormat_AAC_HE, 48000, 6, 999},
                                           Setting{Encoder::kFormat_AAC_HEv2, 44100, 2, 999},
                                           Setting{Encoder::kFormat_AAC, 44100, 2, 96},
                                           Setting{Encoder::kFormat_AAC, 22050, 1, 48}),
                         [](const ::testing::TestParamInfo<Setting>& info) {
                             return FormatName(info.param.format) + "_" +
                                    std::to_string(info.param.rate) + "_" +
                                    std::to_string(info.param.channels) + "ch";
                         });

}  // namespace
