// HE-AAC v2 ('aacp', parametric stereo) written as ADTS and read back by ffmpeg and faad: a
// mono element decoded to two channels at the output rate, with the input's stereo image.
#include <cmath>

#include "BandLevels.h"
#include "HeAacSupport.h"

namespace {

using namespace heaacfiles;
using writefiles::Fcc;

// The 1/3-octave band level around `hz` of one channel of a stereo signal.
double LevelAt(const std::vector<float>& stereo, int channel, double rate, double hz, size_t from,
               size_t to) {
    const double centre = 1000 * std::pow(2.0, std::round(3 * std::log2(hz / 1000)) / 3);
    const auto bands =
        ddtest::ThirdOctaveLevels(stereo, 2, channel, rate, centre * 0.99, centre * 1.01, from, to);
    return bands.empty() ? -200 : bands[0].db;
}

// The channels' correlation coefficient over frames [from, to) of a stereo signal.
double Coherence(const std::vector<float>& stereo, size_t from, size_t to) {
    double l = 0, r = 0, x = 0;
    for (size_t i = from; i < to && 2 * i + 1 < stereo.size(); ++i) {
        l += double(stereo[2 * i]) * stereo[2 * i];
        r += double(stereo[2 * i + 1]) * stereo[2 * i + 1];
        x += double(stereo[2 * i]) * stereo[2 * i + 1];
    }
    return x / std::sqrt(l * r + 1e-30);
}

double Rms(const std::vector<float>& stereo, int channel, size_t from, size_t to) {
    double e = 0;
    for (size_t i = from; i < to && 2 * i + 1 < stereo.size(); ++i)
        e += double(stereo[2 * i + size_t(channel)]) * stereo[2 * i + size_t(channel)];
    return std::sqrt(e / double(to - from));
}

class PsEncode : public ::testing::TestWithParam<double> {};

// Pink noise, the same in both channels, at 32 kbit/s: an HE-AAC v2 stream of one channel
// element that both decoders read to two channels, the input's length plus the priming, the
// replicated high band at the input's levels, and both channels equal band by band.
TEST_P(PsEncode, CentredPinkNoiseDecodesToTwoEqualChannels) {
    const double rate = GetParam();
    const std::string path = ddtest::TempDir("ps-pink") + "/pink.aac";
    const uint32_t frames = uint32_t(rate * 2) + 333;
    const std::vector<float> mono = Pink(rate, 1, frames, 0.1f);
    std::vector<float> input(size_t(frames) * 2);
    for (uint32_t i = 0; i < frames; ++i) input[2 * i] = input[2 * i + 1] = mono[i];
    Encode(path, Fcc("aacp"), rate, 2, input, writefiles::Settings{0, 32000, 64});

    writefiles::AdtsSummary adts;
    ASSERT_TRUE(writefiles::ParseAdts(ddtest::ReadFile(path), &adts));
    EXPECT_EQ(adts.channelConfig, 1u);
    EXPECT_EQ(adts.frames, (frames + kPriming + kPacket - 1) / kPacket);
    EXPECT_EQ(ddtest::FfprobeStream(path, "profile"), "HE-AACv2");
    EXPECT_EQ(ddtest::FfprobeStream(path, "channels"), "2");
    EXPECT_EQ(ddtest::FfprobeStream(path, "sample_rate"), std::to_string(int(rate)));

    const std::vector<float> decoded = Ffmpeg(path, 2);
    EXPECT_GE(decoded.size() / 2, frames + kPriming);
    EXPECT_LT(decoded.size() / 2, frames + kPriming + kPacket);
    const std::vector<float> faad = Faad(path);
    EXPECT_GE(faad.size() / 2, frames);
    EXPECT_LT(faad.size() / 2, frames + kPriming + kPacket);

    const std::vector<float> out = Aligned(decoded, 2, kPriming);
    const size_t from = size_t(rate / 4);
    const auto want = ddtest::ThirdOctaveLevels(input, 2, 0, rate, 8000, 16000, from, frames);
    for (int k = 0; k < 2; ++k) {
        const auto got = ddtest::ThirdOctaveLevels(out, 2, k, rate, 8000, 16000, from, frames);
        EXPECT_LT(ddtest::MeanLevelError(want, got), 3.0) << "channel " << k;
    }
    const auto left = ddtest::ThirdOctaveLevels(out, 2, 0, rate, 100, 16000, from, frames);
    const auto right = ddtest::ThirdOctaveLevels(out, 2, 1, rate, 100, 16000, from, frames);
    ASSERT_EQ(left.size(), right.size());
    for (size_t b = 0; b < left.size(); ++b)
        EXPECT_NEAR(left[b].db, right[b].db, 1.0) << left[b].centreHz << " Hz";
}

// Tones panned hard left, hard right, centre and 30% left, each in a parameter band of its
// own (the lowest two in the two halves of QMF band 1, which only the hybrid split tells
// apart): the level difference between the decoded channels within 2 dB of the input's (the
// coarse grid ends at 25 dB, so a hard pan comes back at least 23 dB apart).
TEST_P(PsEncode, PannedTonesKeepTheirLevelDifferences) {
    const double rate = GetParam();
    const std::string path = ddtest::TempDir("ps-pan") + "/pan.aac";
    const uint32_t frames = uint32_t(rate * 2);
    struct Pan {
        double qmf;  // where the tone sits, in QMF bands
        float left, right;
    };
    const Pan pans[] = {{1.25, 1, 0}, {1.75, 0, 1},       {4.5, 1, 0},
                        {7.5, 0, 1},  {11.5, 0.7f, 0.7f}, {18.5, 0.65f, 0.35f}};
    std::vector<float> input(size_t(frames) * 2, 0.0f);
    for (const Pan& p : pans) {
        const double hz = p.qmf * rate / 128;
        const std::vector<float> tone = Tone(rate, 1, frames, hz, 0.15f);
        for (uint32_t i = 0; i < frames; ++i) {
            input[2 * i] += p.left * tone[i];
            input[2 * i + 1] += p.right * tone[i];
        }
    }
    Encode(path, Fcc("aacp"), rate, 2, input, writefiles::Settings{0, 32000, 64});
    const std::vector<float> out = Aligned(Ffmpeg(path, 2), 2, kPriming);
    Faad(path);
    const size_t from = size_t(rate / 4), to = frames - 4096;
    for (const Pan& p : pans) {
        const double hz = p.qmf * rate / 128;
        const double want = p.left == 0    ? -25
                            : p.right == 0 ? 25
                                           : 20 * std::log10(p.left / p.right);
        const double got =
            LevelAt(out, 0, rate, hz, from, to) - LevelAt(out, 1, rate, hz, from, to);
        std::printf("[ measured ] %g Hz: tone at %.0f Hz, L-R %.1f dB (input %.1f)\n", rate, hz,
                    got, want);
        if (std::fabs(want) >= 25)
            EXPECT_GE(want > 0 ? got : -got, 23.0) << hz << " Hz";
        else
            EXPECT_NEAR(got, want, 2.0) << hz << " Hz";
    }
}

std::string RateName(const ::testing::TestParamInfo<double>& info) {
    return std::to_string(int(info.param)) + "Hz";
}

INSTANTIATE_TEST_SUITE_P(Rates, PsEncode, ::testing::Values(44100.0, 48000.0), RateName);

class PsImage : public ::testing::TestWithParam<double> {};
class PsBadInput : public ::testing::TestWithParam<double> {};

// Two uncorrelated noises come back about as uncorrelated; phase-inverted channels (L = -R)
// come back at their level, still opposed, not as the silence their plain sum would be.
TEST_P(PsImage, CoherenceAndPhaseInversion) {
    const double rate = GetParam();
    const std::string dir = ddtest::TempDir("ps-coherence-" + std::to_string(int(rate)));
    const uint32_t frames = uint32_t(rate * 2);
    const std::vector<float> wide = Pink(rate, 2, frames, 0.1f, 777);
    std::vector<float> inverted = Pink(rate, 2, frames, 0.1f, 99);
    for (uint32_t i = 0; i < frames; ++i) inverted[2 * i + 1] = -inverted[2 * i];
    const size_t from = size_t(rate / 4), to = frames - 4096;

    Encode(dir + "/wide.aac", Fcc("aacp"), rate, 2, wide, writefiles::Settings{0, 32000, 64});
    const std::vector<float> w = Aligned(Ffmpeg(dir + "/wide.aac", 2), 2, kPriming);
    Faad(dir + "/wide.aac");
    std::printf("[ measured ] uncorrelated noise: coherence in %.2f, out %.2f\n",
                Coherence(wide, from, to), Coherence(w, from, to));
    EXPECT_NEAR(Coherence(w, from, to), Coherence(wide, from, to), 0.2);

    Encode(dir + "/inv.aac", Fcc("aacp"), rate, 2, inverted, writefiles::Settings{0, 32000, 64});
    const std::vector<float> v = Aligned(Ffmpeg(dir + "/inv.aac", 2), 2, kPriming);
    Faad(dir + "/inv.aac");
    const double in = Rms(inverted, 0, from, to);
    std::printf("[ measured ] L = -R: level L %.1f dB, R %.1f dB of the input's, coherence %.2f\n",
                20 * std::log10(Rms(v, 0, from, to) / in),
                20 * std::log10(Rms(v, 1, from, to) / in), Coherence(v, from, to));
    EXPECT_NEAR(20 * std::log10(Rms(v, 0, from, to) / in), 0, 3.0);
    EXPECT_NEAR(20 * std::log10(Rms(v, 1, from, to) / in), 0, 3.0);
    EXPECT_LT(Coherence(v, from, to), -0.5);
}

// Silence in one channel, full-scale square waves and full-scale noises: valid streams that
// both decoders read.
TEST_P(PsBadInput, AnyStereoInputMakesAValidStream) {
    const double rate = GetParam();
    const std::string dir = ddtest::TempDir("ps-bad-" + std::to_string(int(rate)));
    const uint32_t frames = 24000;
    std::vector<float> oneSided = Pink(rate, 2, frames, 0.2f), square(size_t(frames) * 2);
    for (uint32_t i = 0; i < frames; ++i) {
        oneSided[2 * i + 1] = 0;
        square[2 * i] = (i / 40) % 2 ? 1.0f : -1.0f;
        square[2 * i + 1] = (i / 55) % 2 ? -1.0f : 1.0f;
    }
    struct Row {
        const char* what;
        std::vector<float> input;
    };
    const Row rows[] = {
        {"one side silent", oneSided},
        {"square", square},
        {"full-scale noise", Pink(rate, 2, frames, 1.0f, 5)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ExpectValidStream(dir + "/" + std::string(r.what) + ".aac", Fcc("aacp"), rate, r.input,
                          writefiles::Settings{0, 24000, 64});
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, PsImage, ::testing::Values(44100.0, 48000.0), RateName);
INSTANTIATE_TEST_SUITE_P(Rates, PsBadInput, ::testing::Values(44100.0, 48000.0), RateName);

}  // namespace
