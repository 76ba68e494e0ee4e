// HE-AAC ('aach') written through ExtAudioFile as ADTS, checked with ffprobe, ffmpeg and faad:
// valid streams at the output rate, the high band really there (band levels against the input),
// in time with the core, at the bit rate asked for, and whatever the input.
#include <cmath>
#include <cstring>
#include <limits>

#include "BandLevels.h"
#include "HeAacSupport.h"

namespace {

using namespace heaacfiles;
using writefiles::Fcc;

struct Case {
    double rate;
    uint32_t channels;
};

std::string Name(const ::testing::TestParamInfo<Case>& info) {
    return std::to_string(int(info.param.rate)) + "Hz_" + std::to_string(info.param.channels) +
           "ch";
}

class HeAacEncode : public ::testing::TestWithParam<Case> {};

// Pink noise at 16 kbit/s a channel: an HE-AAC stream at the output rate that both decoders
// read, the input's length plus the priming, and band levels from the crossover to 16 kHz
// close to the input's.
TEST_P(HeAacEncode, PinkNoiseKeepsItsHighBand) {
    const Case c = GetParam();
    const uint32_t ch = c.channels;
    const std::string path = ddtest::TempDir("heaac") + "/pink.aac";
    const uint32_t frames = uint32_t(c.rate * 3) + 333;
    const std::vector<float> input = Pink(c.rate, ch, frames, 0.1f);
    writefiles::Settings s;
    s.bitRate = ch == 1 ? 24000 : 32000;
    Encode(path, Fcc("aach"), c.rate, ch, input, s);

    writefiles::AdtsSummary adts;
    ASSERT_TRUE(writefiles::ParseAdts(ddtest::ReadFile(path), &adts));
    EXPECT_EQ(adts.channelConfig, ch);
    EXPECT_EQ(adts.frames, (frames + kPriming + kPacket - 1) / kPacket);
    // ffmpeg names an implicitly signalled mono stream HE-AACv2: parametric stereo might follow.
    EXPECT_EQ(ddtest::FfprobeStream(path, "profile"), ch == 1 ? "HE-AACv2" : "HE-AAC");
    EXPECT_EQ(ddtest::FfprobeStream(path, "sample_rate"), std::to_string(int(c.rate)));

    const std::vector<float> decoded = Ffmpeg(path, ch);
    EXPECT_GE(decoded.size() / ch, frames + kPriming);
    EXPECT_LT(decoded.size() / ch, frames + kPriming + kPacket);
    const std::vector<float> faad = Faad(path);
    EXPECT_GE(faad.size() / 2, frames);
    EXPECT_LT(faad.size() / 2, frames + kPriming + kPacket);

    // From the crossover (at most 8 kHz at these rates) to 16 kHz.
    const std::vector<float> out = Aligned(decoded, ch, kPriming);
    for (uint32_t k = 0; k < ch; ++k) {
        const auto want = ddtest::ThirdOctaveLevels(input, int(ch), int(k), c.rate, 8000, 16000,
                                                    size_t(c.rate / 4), frames);
        const auto got = ddtest::ThirdOctaveLevels(out, int(ch), int(k), c.rate, 8000, 16000,
                                                   size_t(c.rate / 4), frames);
        const double err = ddtest::MeanLevelError(want, got);
        std::printf("[ measured ] %g Hz %u ch: mean band error 8-16 kHz %.2f dB\n", c.rate, ch,
                    err);
        EXPECT_LT(err, 3.0) << "channel " << k;
    }
    // faad hears the same high band.
    const std::vector<float> faadOut = Aligned(faad, 2, 0);
    const auto want = ddtest::ThirdOctaveLevels(input, int(ch), 0, c.rate, 8000, 16000);
    const auto got = ddtest::ThirdOctaveLevels(faadOut, 2, 0, c.rate, 8000, 16000);
    EXPECT_LT(ddtest::MeanLevelError(want, got), 3.0);
}

INSTANTIATE_TEST_SUITE_P(Matrix, HeAacEncode,
                         ::testing::Values(Case{44100, 1}, Case{44100, 2}, Case{48000, 1},
                                           Case{48000, 2}, Case{32000, 2}),
                         Name);

// At 16, 22.05 and 24 kHz (a core at 8, 11.025 and 12 kHz), as speech and low-rate streaming
// use them: both decoders read HE-AAC and HE-AAC v2 at the output rate, the input's length plus
// the priming, and the replicated band (from a quarter of the rate to near its top) within 3 dB
// of the input's levels.
struct LowCase {
    double rate;
    const char* format;
    uint32_t channels;
    UInt32 bitRate;
};

class HeAacLowRates : public ::testing::TestWithParam<LowCase> {};

TEST_P(HeAacLowRates, DecodeWithTheirHighBand) {
    const LowCase c = GetParam();
    const std::string path = ddtest::TempDir("heaac-low") + "/pink.aac";
    const uint32_t frames = uint32_t(c.rate * 2) + 111;
    const std::vector<float> input = Pink(c.rate, c.channels, frames, 0.1f);
    Encode(path, Fcc(c.format), c.rate, c.channels, input, writefiles::Settings{0, c.bitRate, 64});
    EXPECT_EQ(ddtest::FfprobeStream(path, "sample_rate"), std::to_string(int(c.rate)));
    EXPECT_EQ(ddtest::FfprobeStream(path, "profile"),
              std::string(c.format) == "aach" && c.channels == 2 ? "HE-AAC" : "HE-AACv2");
    const std::vector<float> decoded = Ffmpeg(path, c.channels);
    EXPECT_GE(decoded.size() / c.channels, frames + kPriming);
    EXPECT_LT(decoded.size() / c.channels, frames + kPriming + kPacket);
    EXPECT_GE(Faad(path).size() / 2, frames);
    const std::vector<float> out = Aligned(decoded, c.channels, kPriming);
    for (uint32_t k = 0; k < c.channels; ++k) {
        const auto want =
            ddtest::ThirdOctaveLevels(input, int(c.channels), int(k), c.rate, c.rate / 4,
                                      c.rate * 0.45, size_t(c.rate / 4), frames);
        const auto got = ddtest::ThirdOctaveLevels(out, int(c.channels), int(k), c.rate, c.rate / 4,
                                                   c.rate * 0.45, size_t(c.rate / 4), frames);
        const double err = ddtest::MeanLevelError(want, got);
        std::printf("[ measured ] %s %g Hz %u ch %u bit/s: mean band error %.0f-%.0f Hz %.2f dB\n",
                    c.format, c.rate, c.channels, c.bitRate, c.rate / 4, c.rate * 0.45, err);
        EXPECT_LT(err, 3.0) << "channel " << k;
    }
}

std::string LowName(const ::testing::TestParamInfo<LowCase>& info) {
    return std::string(info.param.format) + "_" + std::to_string(int(info.param.rate)) + "Hz_" +
           std::to_string(info.param.channels) + "ch";
}

INSTANTIATE_TEST_SUITE_P(Rates, HeAacLowRates,
                         ::testing::Values(LowCase{16000, "aach", 1, 12000},
                                           LowCase{22050, "aach", 2, 24000},
                                           LowCase{24000, "aach", 1, 16000},
                                           LowCase{16000, "aacp", 2, 16000},
                                           LowCase{24000, "aacp", 2, 24000}),
                         LowName);

// A steady 12 kHz tone comes back at 12 kHz (within a QMF band) and within 3 dB; LC at the same
// bit rate has nothing there.
TEST(HeAacTone, TwelveKilohertzComesBackWhereLcHasNothing) {
    const std::string dir = ddtest::TempDir("heaac-tone");
    const double rate = 44100;
    const std::vector<float> input = Tone(rate, 2, uint32_t(rate * 2), 12000, 0.3f);
    writefiles::Settings s;
    s.bitRate = 32000;
    Encode(dir + "/he.aac", Fcc("aach"), rate, 2, input, s);
    Encode(dir + "/lc.aac", Fcc("aac "), rate, 2, input, s);
    const std::vector<float> he = Aligned(Ffmpeg(dir + "/he.aac", 2), 2, kPriming);
    const std::vector<float> lc = Aligned(Ffmpeg(dir + "/lc.aac", 2), 2, 1024);
    const auto want = ddtest::ThirdOctaveLevels(input, 2, 0, rate, 12000, 12800);
    ASSERT_EQ(want.size(), 1u);
    const auto heLevel = ddtest::ThirdOctaveLevels(he, 2, 0, rate, 12000, 12800, 4096, 80000);
    const auto lcLevel = ddtest::ThirdOctaveLevels(lc, 2, 0, rate, 12000, 12800, 4096, 80000);
    std::printf("[ measured ] 12 kHz tone: input %.1f dB, HE-AAC %.1f dB at %.0f Hz, LC %.1f dB\n",
                want[0].db, heLevel[0].db, ddtest::PeakHz(he, 2, 0, rate, 6000, 20000),
                lcLevel[0].db);
    EXPECT_NEAR(heLevel[0].db, want[0].db, 3.0);
    EXPECT_NEAR(ddtest::PeakHz(he, 2, 0, rate, 6000, 20000), 12000, rate / 128);
    EXPECT_LT(lcLevel[0].db, want[0].db - 40);
}

// Clicks (all over the frame grid, so every frame class comes up): their onsets in the core
// band and in the SBR band agree within 2 ms, and the SBR band before each stays 15 dB under
// the click.
TEST(HeAacClicks, HighBandOnsetsAreInTimeWithoutPreEcho) {
    const std::string dir = ddtest::TempDir("heaac-clicks");
    const double rate = 44100;
    const uint32_t frames = uint32_t(rate * 2);
    std::vector<float> input(frames, 0.0f);
    const uint32_t spacing = 7919;  // prime, so the clicks fall all over the frame grid
    for (uint32_t p = 4000; p + 4000 < frames; p += spacing) input[p] = 0.9f;
    Encode(dir + "/clicks.aac", Fcc("aach"), rate, 1, input, writefiles::Settings{0, 32000, 64});
    const std::vector<float> out = Aligned(Ffmpeg(dir + "/clicks.aac", 1), 1, kPriming);
    ASSERT_GE(out.size(), frames);
    // The onsets' variable borders (FIXVAR, VARFIX, VARVAR) read in faad too.
    EXPECT_GE(Faad(dir + "/clicks.aac").size() / 2, frames);
    // Energy per 32-sample step in a band, from the spectrum of a short window there.
    auto bandEnergy = [&](size_t at, double lo, double hi) {
        const std::vector<float> seg(out.begin() + long(at), out.begin() + long(at) + 64);
        double e = 0;
        for (int k = 1; k < 32; ++k) {
            const double f = k * rate / 64;
            if (f < lo || f >= hi) continue;
            double re = 0, im = 0;
            for (int n = 0; n < 64; ++n) {
                const double w = 0.5 - 0.5 * std::cos(2 * M_PI * (n + 0.5) / 64);
                re += w * seg[size_t(n)] * std::cos(2 * M_PI * k * n / 64);
                im -= w * seg[size_t(n)] * std::sin(2 * M_PI * k * n / 64);
            }
            e += re * re + im * im;
        }
        return e;
    };
    int clicks = 0;
    for (uint32_t p = 4000; p + 4000 < frames; p += spacing, ++clicks) {
        SCOPED_TRACE(p);
        auto onset = [&](double lo, double hi, double* peak, double* before) {
            std::vector<double> e;
            for (long at = long(p) - 1024; at < long(p) + 512; at += 8)
                e.push_back(bandEnergy(size_t(at), lo, hi));
            *peak = *std::max_element(e.begin(), e.end());
            size_t i = 0;
            while (e[i] < 0.1 * *peak) ++i;
            double pre = 0;
            for (size_t j = 0; j + 16 < i; ++j) pre = std::max(pre, e[j]);
            *before = pre;
            return long(p) - 1024 + long(i) * 8;
        };
        double corePeak = 0, coreBefore = 0, sbrPeak = 0, sbrBefore = 0;
        const long core = onset(1000, 4000, &corePeak, &coreBefore);
        const long sbr = onset(10000, 16000, &sbrPeak, &sbrBefore);
        EXPECT_LE(std::abs(core - sbr), long(0.002 * rate)) << core << " vs " << sbr;
        EXPECT_LT(10 * std::log10((sbrBefore + 1e-12) / sbrPeak), -15.0);
    }
    EXPECT_GE(clicks, 8);
}

// Over 30 s of music-like material each of modes 0-2 comes within a tenth of the target, with
// parametric stereo too.
TEST(HeAacBitRate, WithinATenthInModesZeroToTwo) {
    const std::string dir = ddtest::TempDir("heaac-rate");
    struct Row {
        double rate;
        uint32_t channels;
        UInt32 bitRate;
        const char* format;
    };
    for (const Row& r : {Row{44100, 2, 32000, "aach"}, Row{48000, 1, 24000, "aach"},
                         Row{44100, 2, 24000, "aacp"}, Row{48000, 2, 32000, "aacp"}}) {
        const std::vector<float> input = MusicLike(r.rate, r.channels, uint32_t(r.rate * 30));
        for (UInt32 mode = 0; mode <= 2; ++mode) {
            SCOPED_TRACE(testing::Message() << r.format << " " << r.rate << " Hz " << r.channels
                                            << " ch " << r.bitRate << " mode " << mode);
            const std::string path = dir + "/m" + std::to_string(mode) + ".aac";
            Encode(path, Fcc(r.format), r.rate, r.channels, input,
                   writefiles::Settings{mode, r.bitRate, 64});
            writefiles::AdtsSummary adts;
            ASSERT_TRUE(writefiles::ParseAdts(ddtest::ReadFile(path), &adts));
            const double bitRate = adts.payloadBytes * 8.0 * r.rate / (adts.frames * kPacket);
            std::printf("[ measured ] %s %g Hz %u ch %u bit/s mode %u: %.1f kbit/s\n", r.format,
                        r.rate, r.channels, r.bitRate, mode, bitRate / 1000);
            EXPECT_NEAR(bitRate, r.bitRate, 0.1 * r.bitRate);
        }
    }
}

// Silence, full-scale noise bursts and square waves, DC, non-finite samples (coded as 0) and a
// single sample: valid streams that both decoders read.
TEST(HeAacBadInput, AnyInputMakesAValidStream) {
    const std::string dir = ddtest::TempDir("heaac-bad");
    const double rate = 48000;
    const uint32_t frames = 24000;
    std::vector<float> square(size_t(frames) * 2), dc(size_t(frames) * 2, 0.5f),
        nonFinite = Tone(rate, 2, frames, 1000, 0.5f);
    for (uint32_t i = 0; i < frames; ++i)
        square[2 * i] = square[2 * i + 1] = (i / 40) % 2 ? 1.0f : -1.0f;
    for (uint32_t i = 0; i < frames; i += 97) {
        nonFinite[2 * i] = std::numeric_limits<float>::quiet_NaN();
        nonFinite[2 * i + 1] = i % 2 ? std::numeric_limits<float>::infinity()
                                     : -std::numeric_limits<float>::infinity();
    }
    // Full-scale noise bursts, different in each channel, switching every 700 samples: the most
    // SBR data a frame can need.
    std::vector<float> bursts = Pink(rate, 2, frames, 1.0f);
    for (uint32_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < 2; ++c)
            if ((i / 700 + c) % 2) bursts[2 * i + c] = 0;
    struct Row {
        const char* what;
        std::vector<float> input;
    };
    const Row rows[] = {
        {"bursts", bursts},       {"silence", std::vector<float>(size_t(frames) * 2, 0.0f)},
        {"square", square},       {"dc", dc},
        {"nonfinite", nonFinite}, {"one sample", {0.25f, -0.25f}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ExpectValidStream(dir + "/" + std::string(r.what) + ".aac", Fcc("aach"), rate, r.input,
                          writefiles::Settings{0, 48000, 64});
    }
}

}  // namespace
