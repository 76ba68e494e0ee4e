// The capability queries agree with what the encoder really takes: everything they list
// encodes, and what they do not list is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "DivaradoDudurIzudod/Encoder.h"
#include "EncoderTestSupport.h"

namespace {

using DivaradoDudurIzudod::Encoder;
using namespace encodedaudio;

constexpr int kAAC1Code = 0x41414331;
constexpr int kAAC2Code = 0x41414332;

// Initializes at path and encodes a block of silence; the Encoder's answers all true.
bool Encodes(const std::string& path, int mode, int rate, int channels, int kbps, int quality = 0,
             int format = kAACCode) {
    Encoder e;
    if (!e.Initialize(moxcore::string::UTF8to16(path), format, mode, channels, rate, kbps, quality,
                      2))
        return false;
    const std::vector<char> silence(static_cast<std::size_t>(channels) * 2 * 1024, 0);
    return e.WriteSampleBytes(silence.data(), static_cast<std::uint32_t>(silence.size())) &&
           e.FinishWrite();
}

std::vector<int> ChannelCounts() {
    std::vector<int> counts;
    for (int c = 1; c <= 8; ++c)
        if (!Encoder::GetSupportedChannelLayout(kAACCode, c).empty()) counts.push_back(c);
    return counts;
}

TEST(EncoderCaps, AACAnswersEveryQuery) {
    EXPECT_EQ(Encoder::GetSupportedExtensions(kAACCode), (Encoder::ExtensionSet{"aac", "adts"}));
    EXPECT_FALSE(Encoder::GetSupportedSampleRates(kAACCode).empty());
    const std::vector<int> counts = ChannelCounts();
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts.front(), 1);
    for (int c : counts) EXPECT_EQ(Encoder::GetSupportedChannelLayout(kAACCode, c).size(), c);
    EXPECT_EQ(Encoder::GetSupportedChannelLayout(kAACCode, 2),
              moxmediatypes::ChannelLayout({100, 101}));
    EXPECT_TRUE(Encoder::GetSupportedBitRates(kAACCode, 3, 44100, 2).empty());
}

// One sample rate a test (the n-th the Encoder lists), so that they run side by side.
class EncoderCapsAtRate : public ::testing::TestWithParam<std::size_t> {};

TEST_P(EncoderCapsAtRate, EveryListedBitRateEncodesAndUnlistedOnesAreRefused) {
    const Encoder::IntVector rates = Encoder::GetSupportedSampleRates(kAACCode);
    ASSERT_EQ(rates.size(), 12u);
    TempDirScope tmp("caps");
    const std::string path = tmp.Dir() + "/caps.aac";
    const std::vector<int> counts = ChannelCounts();
    int encodes = 0;
    {
        const int rate = rates[GetParam()];
        for (int channels : counts) {
            for (int mode = 0; mode <= 2; ++mode) {
                SCOPED_TRACE(testing::Message()
                             << rate << " Hz, " << channels << " ch, mode " << mode);
                const Encoder::IntVector kbps =
                    Encoder::GetSupportedBitRates(kAACCode, mode, rate, channels);
                ASSERT_FALSE(kbps.empty());
                for (int b : kbps) {
                    EXPECT_TRUE(Encodes(path, mode, rate, channels, b)) << b << " kbit/s";
                    ++encodes;
                }
                // Below the lowest, above the highest, and between two listed rates.
                std::vector<int> unlisted{kbps.front() - 1, kbps.back() + 1};
                for (std::size_t i = 1; i < kbps.size(); ++i)
                    if (kbps[i] - kbps[i - 1] > 1) {
                        unlisted.push_back(kbps[i - 1] + 1);
                        break;
                    }
                for (int b : unlisted) EXPECT_FALSE(Encodes(path, mode, rate, channels, b)) << b;
            }
            // Quality-driven VBR has no bit rates to list, and takes every quality.
            for (int quality : {0, 1, 2})
                EXPECT_TRUE(Encodes(path, 3, rate, channels, 0, quality))
                    << rate << " Hz, " << channels << " ch, quality " << quality;
        }
    }
    std::printf("[ caps ] %d Hz: %d listed combinations encoded\n", rates[GetParam()], encodes);
}

INSTANTIATE_TEST_SUITE_P(EveryRate, EncoderCapsAtRate, ::testing::Range<std::size_t>(0, 12));

TEST(EncoderCaps, RatesAndChannelCountsTheyDoNotListAreRefused) {
    TempDirScope tmp("caps-refused");
    const std::string path = tmp.Dir() + "/caps.aac";
    const Encoder::IntVector rates = Encoder::GetSupportedSampleRates(kAACCode);
    for (int rate : {7999, 44099, 44101, 100000, 192000, 0, -44100}) {
        ASSERT_EQ(std::find(rates.begin(), rates.end(), rate), rates.end());
        EXPECT_FALSE(Encodes(path, 0, rate, 2, 128)) << rate;
    }
    for (int channels = 0; channels <= 9; ++channels) {
        if (Encoder::GetSupportedChannelLayout(kAACCode, channels).empty()) {
            EXPECT_FALSE(Encodes(path, 0, 44100, channels, 128)) << channels;
        }
    }
    EXPECT_FALSE(Encodes(path, 0, 44100, -1, 128));
}

// HE-AAC: mono and stereo from 16 to 48 kHz (a core at half the rate), 5.1 too; every listed bit
// rate of modes 0-2 encodes, others are refused, and there is no quality-driven mode.
TEST(EncoderCaps, HEAACListsWhatItEncodes) {
    TempDirScope tmp("caps-aac1");
    const std::string path = tmp.Dir() + "/he.aac";
    EXPECT_EQ(Encoder::GetSupportedSampleRates(kAAC1Code),
              (Encoder::IntVector{16000, 22050, 24000, 32000, 44100, 48000}));
    EXPECT_EQ(Encoder::GetSupportedChannelLayout(kAAC1Code, 1).size(), 1u);
    EXPECT_EQ(Encoder::GetSupportedChannelLayout(kAAC1Code, 2),
              moxmediatypes::ChannelLayout({100, 101}));
    EXPECT_EQ(Encoder::GetSupportedChannelLayout(kAAC1Code, 6),
              moxmediatypes::ChannelLayout({102, 100, 101, 104, 105, 103}));
    EXPECT_TRUE(Encoder::GetSupportedChannelLayout(kAAC1Code, 3).empty());
    for (int rate : {16000, 22050, 24000, 32000, 44100, 48000}) {
        // The replicated band is narrow up to 24 kHz, and sounds from fewer bits.
        const bool narrow = rate <= 24000;
        for (int channels : {1, 2, 6}) {
            if (channels == 6 && rate != 48000) continue;
            SCOPED_TRACE(testing::Message() << rate << " Hz, " << channels << " ch");
            const Encoder::IntVector kbps =
                Encoder::GetSupportedBitRates(kAAC1Code, 0, rate, channels);
            ASSERT_FALSE(kbps.empty());
            EXPECT_EQ(kbps.front(), channels == 6   ? 96
                                    : channels == 1 ? (narrow ? 12 : 16)
                                                    : (narrow ? 16 : 24));
            for (int mode : {1, 2})
                EXPECT_EQ(Encoder::GetSupportedBitRates(kAAC1Code, mode, rate, channels), kbps);
            EXPECT_TRUE(Encoder::GetSupportedBitRates(kAAC1Code, 3, rate, channels).empty());
            for (int b : kbps) EXPECT_TRUE(Encodes(path, 0, rate, channels, b, 0, kAAC1Code)) << b;
            for (int mode : {1, 2})
                EXPECT_TRUE(Encodes(path, mode, rate, channels, kbps.back(), 0, kAAC1Code));
            for (int b : {kbps.front() - 1, kbps.back() + 1})
                EXPECT_FALSE(Encodes(path, 0, rate, channels, b, 0, kAAC1Code)) << b;
            EXPECT_FALSE(Encodes(path, 3, rate, channels, 0, 2, kAAC1Code));
        }
    }
    for (int rate : {11025, 96000}) EXPECT_FALSE(Encodes(path, 0, rate, 2, 32, 0, kAAC1Code));
    EXPECT_FALSE(Encodes(path, 0, 44100, 3, 96, 0, kAAC1Code));
}

// HE-AAC v2: stereo only, at HE-AAC's rates; every listed bit rate of modes 0-2 encodes,
// others, mono and more channels are refused, and there is no quality-driven mode.
TEST(EncoderCaps, HEAACv2ListsWhatItEncodes) {
    TempDirScope tmp("caps-aac2");
    const std::string path = tmp.Dir() + "/v2.aac";
    EXPECT_EQ(Encoder::GetSupportedExtensions(kAAC2Code), (Encoder::ExtensionSet{"aac", "adts"}));
    EXPECT_EQ(Encoder::GetSupportedSampleRates(kAAC2Code),
              (Encoder::IntVector{16000, 22050, 24000, 32000, 44100, 48000}));
    EXPECT_TRUE(Encoder::GetSupportedChannelLayout(kAAC2Code, 1).empty());
    EXPECT_EQ(Encoder::GetSupportedChannelLayout(kAAC2Code, 2),
              moxmediatypes::ChannelLayout({100, 101}));
    EXPECT_TRUE(Encoder::GetSupportedChannelLayout(kAAC2Code, 3).empty());
    for (int rate : {16000, 22050, 24000, 32000, 44100, 48000}) {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        const Encoder::IntVector kbps = Encoder::GetSupportedBitRates(kAAC2Code, 0, rate, 2);
        ASSERT_FALSE(kbps.empty());
        EXPECT_EQ(kbps.front(), 16);
        // A core at 8 kHz codes at most 28 kbit/s.
        EXPECT_EQ(kbps.back(), rate == 16000 ? 28 : 32);
        for (int mode : {1, 2})
            EXPECT_EQ(Encoder::GetSupportedBitRates(kAAC2Code, mode, rate, 2), kbps);
        EXPECT_TRUE(Encoder::GetSupportedBitRates(kAAC2Code, 3, rate, 2).empty());
        for (int b : kbps) EXPECT_TRUE(Encodes(path, 0, rate, 2, b, 0, kAAC2Code)) << b;
        for (int mode : {1, 2})
            EXPECT_TRUE(Encodes(path, mode, rate, 2, kbps.back(), 0, kAAC2Code));
        for (int b : {kbps.front() - 1, kbps.back() + 1})
            EXPECT_FALSE(Encodes(path, 0, rate, 2, b, 0, kAAC2Code)) << b;
        EXPECT_FALSE(Encodes(path, 3, rate, 2, 0, 2, kAAC2Code));
    }
    EXPECT_FALSE(Encodes(path, 0, 11025, 2, 32, 0, kAAC2Code));
    for (int channels : {1, 3}) EXPECT_FALSE(Encodes(path, 0, 44100, channels, 32, 0, kAAC2Code));
}

// Every format, mode, sample rate and channel count, listed or not: the queries list bit rates
// exactly where Initialize takes the combination, Initialize takes the lowest and highest of
// them and refuses one between, quality-driven VBR goes where the format has it, and a negative
// mode or a quality other than 0, 1 and 2 is refused everywhere.
TEST(EncoderCaps, QueriesAndInitializeAgreeOnEveryCombination) {
    TempDirScope tmp("caps-sweep");
    const std::string path = tmp.Dir() + "/sweep.aac";
    const auto initializes = [&](int format, int mode, int rate, int channels, int kbps,
                                 int quality) {
        Encoder e;
        return e.Initialize(moxcore::string::UTF8to16(path), format, mode, channels, rate, kbps,
                            quality, 2) &&
               e.FinishWrite();
    };
    int listed = 0;
    for (int format : {kAACCode, kAAC1Code, kAAC2Code}) {
        const Encoder::IntVector rates = Encoder::GetSupportedSampleRates(format);
        for (int rate :
             {7350, 8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000, 192000}) {
            const bool rateListed = std::find(rates.begin(), rates.end(), rate) != rates.end();
            for (int channels = 0; channels <= 9; ++channels) {
                SCOPED_TRACE(testing::Message() << std::hex << format << std::dec << " " << rate
                                                << " Hz " << channels << " ch");
                const bool takes =
                    rateListed && !Encoder::GetSupportedChannelLayout(format, channels).empty();
                for (int mode : {0, 1, 2}) {
                    const Encoder::IntVector kbps =
                        Encoder::GetSupportedBitRates(format, mode, rate, channels);
                    EXPECT_EQ(kbps.empty(), !takes) << "mode " << mode;
                    if (kbps.empty()) {
                        EXPECT_FALSE(initializes(format, mode, rate, channels, 64, 2))
                            << "mode " << mode;
                        continue;
                    }
                    ++listed;
                    EXPECT_TRUE(initializes(format, mode, rate, channels, kbps.front(), 2));
                    EXPECT_TRUE(initializes(format, mode, rate, channels, kbps.back(), 2));
                    EXPECT_FALSE(initializes(format, mode, rate, channels, kbps.back() + 1, 2));
                }
                // No bit rates for VBR; AAC-LC takes it, HE-AAC has no quality-driven mode.
                EXPECT_TRUE(Encoder::GetSupportedBitRates(format, 3, rate, channels).empty());
                // The other modes have no list, and Initialize takes them as mode 2.
                for (int mode : {-1, 4, 7}) {
                    EXPECT_TRUE(Encoder::GetSupportedBitRates(format, mode, rate, channels).empty())
                        << "mode " << mode;
                    if (!takes) continue;
                    const Encoder::IntVector two =
                        Encoder::GetSupportedBitRates(format, 2, rate, channels);
                    EXPECT_TRUE(initializes(format, mode, rate, channels, two.front(), 2))
                        << "mode " << mode;
                }
                EXPECT_EQ(initializes(format, 3, rate, channels, 0, 1),
                          takes && format == kAACCode);
                if (!takes) continue;
                // Any other quality index is the highest, as hosts have always had it.
                for (int quality : {-1, 3, 99}) {
                    EXPECT_EQ(initializes(format, 3, rate, channels, 0, quality),
                              format == kAACCode)
                        << quality;
                    EXPECT_TRUE(initializes(
                        format, 0, rate, channels,
                        Encoder::GetSupportedBitRates(format, 0, rate, channels).front(), quality))
                        << quality;
                }
            }
        }
    }
    std::printf("[ caps ] %d listed combinations agree\n", listed);
}

}  // namespace
