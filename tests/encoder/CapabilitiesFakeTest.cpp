// The Encoder's capability queries and the format-code mapping against the scripted platform.
#include <cstring>

#include <gtest/gtest.h>

#include "DivaradoDudurIzudod/Encoder.h"
#include "FakeEncoderPlatform.h"
#include "appleaudiotoolbox/CapabilityQueries.h"

namespace {

using namespace encodertest;
using DivaradoDudurIzudod::Encoder;
using fakeplatform::FakePlatform;
using fakeplatform::Value;

// Four ASCII characters packed with the first in the top byte: 0x41414320 spells 'AAC ' and
// 0x41414331 'AAC1', so the second code is the first plus 17.
constexpr int kAACCode = 0x41414320;
constexpr int kAAC1Code = 0x41414331;
constexpr int kAAC2Code = 0x41414332;
// Spells 'aacp' in ASCII, the format ID Core Audio uses for HE-AAC v2.
constexpr UInt32 kAACHEv2 = 0x61616370;

// Copies the answer to a std::vector so that it compares with a plain list; order and duplicates
// are kept, as the tests below depend on both.
std::vector<int> Ints(const Encoder::IntVector& v) {
    return std::vector<int>(v.begin(), v.end());
}

TEST(EncoderFormatCode, OnlyTheThreeAACCodesMapToADTS) {
    struct Case {
        std::int32_t code;
        UInt32 fileType;
        UInt32 formatID;
    };
    // The misses sit right beside the hits: +16 and +19 are the codes just outside 'AAC1' (+17)
    // and 'AAC2' (+18). A miss sets both IDs to 0xFFFFFFFF.
    const Case cases[] = {
        {kAACCode, kADTS, kAAC},
        {kAAC1Code, kADTS, kAACHE},
        {kAAC2Code, kADTS, kAACHEv2},
        {kAACCode + 1, 0xFFFFFFFF, 0xFFFFFFFF},
        {kAACCode + 16, 0xFFFFFFFF, 0xFFFFFFFF},
        {kAACCode + 19, 0xFFFFFFFF, 0xFFFFFFFF},
        {kAACCode - 1, 0xFFFFFFFF, 0xFFFFFFFF},
        {0x61616320 /* 'aac ' */, 0xFFFFFFFF, 0xFFFFFFFF},
        {0, 0xFFFFFFFF, 0xFFFFFFFF},
        {-1, 0xFFFFFFFF, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        const auto ids = appleaudiotoolbox::MapEncoderFormatCode(c.code);
        EXPECT_EQ(ids.fileType, c.fileType) << std::hex << c.code;
        EXPECT_EQ(ids.formatID, c.formatID) << std::hex << c.code;
    }
}

TEST(EncoderQueries, UnknownFormatCodesGetEmptyAnswers) {
    FakePlatform fake;
    // With the default script in place the platform does have answers to give, so the empty
    // results come from the code being unknown.
    Apply(fake, Script());
    for (int code : {0, kAACCode + 1, 0x4D503320 /* 'MP3 ' */, -1}) {
        EXPECT_TRUE(Encoder::GetSupportedExtensions(code).empty());
        EXPECT_TRUE(Encoder::GetSupportedChannelLayout(code, 2).empty());
        EXPECT_TRUE(Encoder::GetSupportedSampleRates(code).empty());
        EXPECT_TRUE(Encoder::GetSupportedBitRates(code, 0, 44100, 2).empty());
    }
}

// The three codes map to different format IDs but to one file type, kADTS, and the extensions go
// with the file type.
TEST(EncoderQueries, AllAACCodesShareTheADTSExtensions) {
    FakePlatform fake;
    Apply(fake, Script());
    const Encoder::ExtensionSet expected{"aac", "adts"};
    EXPECT_EQ(Encoder::GetSupportedExtensions(kAACCode), expected);
    EXPECT_EQ(Encoder::GetSupportedExtensions(kAAC1Code), expected);
    EXPECT_EQ(Encoder::GetSupportedExtensions(kAAC2Code), expected);
}

TEST(EncoderQueries, TheFirstLayoutOfTheChannelCountInTheEncodersOrder) {
    FakePlatform fake;
    Script s;
    // Both 0x00670002 and kTagStereo have two channels. The matrix layout stands first, so it must
    // win, which shows that the list is searched in the platform's order.
    s.layoutTags = {kTagMono, 0x00670002 /* matrix stereo */, kTagStereo, kTagMPEG_5_1_D};
    Apply(fake, s);
    struct Case {
        int channels;
        moxmediatypes::ChannelLayout layout;
    };
    // Three channels have no tag in the script, and 0 and -2 are no usable counts; each gives an
    // empty layout rather than the nearest match.
    const Case cases[] = {
        {1, {0}},
        {2, {132, 133}},  // the first of the two stereo layouts
        {6, {102, 100, 101, 104, 105, 103}},
        {3, {}},
        {0, {}},
        {-2, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Encoder::GetSupportedChannelLayout(kAACCode, c.channels), c.layout) << c.channels;
    // Asked afresh: a changed platform answer shows at once.
    fake.format.Set(Fcc("aecl"), Value(std::vector<UInt32>{kTagStereo}));
    // The matrix tag is gone from the platform's list, so the same question now gives plain
    // stereo; a result kept from the loop above would still be {132, 133}.
    EXPECT_EQ(Encoder::GetSupportedChannelLayout(kAACCode, 2),
              moxmediatypes::ChannelLayout({100, 101}));
    // A property that fails to read gives an empty layout, not the last one that was found.
    fake.format.Set(Fcc("aecl"), fakeplatform::Missing(-50));
    EXPECT_TRUE(Encoder::GetSupportedChannelLayout(kAACCode, 2).empty());
}

TEST(EncoderQueries, SampleRatesAreTheTruncatedMinimaWithDuplicates) {
    FakePlatform fake;
    Script s;
    // Only the minimum of each range counts: 22050.7 is cut to 22050, {44100, 96000} adds a second
    // 44100, and the upper ends 48000 and 96000 never appear.
    s.sampleRates = {{8000, 48000}, {22050.7, 22050.7}, {44100, 44100}, {44100, 96000}};
    Apply(fake, s);
    EXPECT_EQ(Ints(Encoder::GetSupportedSampleRates(kAACCode)),
              (std::vector<int>{8000, 22050, 44100, 44100}));
}

TEST(EncoderQueries, BitRatesAreTruncatedKilobitsOfEachMinimumAndNoneForVBR) {
    // The process's catalogue: the default script.
    FakePlatform fake;
    Script s;
    Apply(fake, s);
    EXPECT_EQ(Ints(Encoder::GetSupportedBitRates(kAACCode, 0, 44100, 2)),
              (std::vector<int>{64, 128, 256}));
    // Each mode has its own list in the script, so a mix-up of modes 0 and 1 would show here.
    EXPECT_EQ(Ints(Encoder::GetSupportedBitRates(kAACCode, 1, 44100, 2)),
              (std::vector<int>{96, 192}));
    EXPECT_TRUE(Encoder::GetSupportedBitRates(kAACCode, 3, 44100, 2).empty());
    // The probe for a sample rate and channel count converts from linear PCM of that rate and
    // count to the format at them.
    const auto& converter = *fake.Converters().back();
    EXPECT_EQ(converter.input.mFormatID, kAudioFormatLinearPCM);
    EXPECT_EQ(converter.input.mSampleRate, 44100.0);
    EXPECT_EQ(converter.input.mChannelsPerFrame, 2u);
    EXPECT_EQ(converter.output.mFormatID, kAAC);
    EXPECT_EQ(converter.output.mSampleRate, 44100.0);
    EXPECT_EQ(converter.output.mChannelsPerFrame, 2u);
    // Mono at 8000 Hz, which the encoder lists here.
    s.sampleRates.push_back({8000, 8000});
    // The script takes effect only when applied, so the added rate needs a second Apply before the
    // query.
    Apply(fake, s);
    // The answer is not looked at; the call is made for the converter it creates, which is then
    // the last in the fake's list.
    Encoder::GetSupportedBitRates(kAACCode, 0, 8000, 1);
    const auto& mono = *fake.Converters().back();
    EXPECT_EQ(mono.input.mSampleRate, 8000.0);
    EXPECT_EQ(mono.input.mChannelsPerFrame, 1u);
    // Two bytes a frame with one channel: the PCM side of the probe has 16-bit samples.
    EXPECT_EQ(mono.input.mBytesPerFrame, 2u);
    EXPECT_EQ(mono.output.mSampleRate, 8000.0);
    // Modes other than 0 to 2 have no list (Initialize takes them as mode 2).
    EXPECT_TRUE(Encoder::GetSupportedBitRates(kAACCode, 4, 44100, 2).empty());
    EXPECT_TRUE(Encoder::GetSupportedBitRates(kAACCode, -1, 44100, 2).empty());
    // A rate the encoder does not list, and a count it has no layout for, have no bit rates
    // (Initialize refuses them), though the probe falls back to the stored ones.
    EXPECT_TRUE(Encoder::GetSupportedBitRates(kAACCode, 0, 22050, 2).empty());
    EXPECT_TRUE(Encoder::GetSupportedBitRates(kAACCode, 0, 44100, 3).empty());
}

TEST(EncoderQueries, BitRatesAreInTheEncodersOrderWithDuplicates) {
    FakePlatform fake;
    Apply(fake, Script());
    // Has to come before the second script is applied: the stored list then differs from the
    // answer expected below, which must therefore come from asking the converter.
    appleaudiotoolbox::BuildWritableFormatCatalogue();  // from the default script
    Script s;
    // Unsorted and with a repeated minimum on purpose. 31999 bit/s becomes 31, not 32, since the
    // division by 1000 truncates, and both 96000 entries stay.
    s.modeRanges[0] = {{256000, 320000}, {31999, 31999}, {96000, 128000}, {96000, 96000}};
    Apply(fake, s);
    EXPECT_EQ(Ints(Encoder::GetSupportedBitRates(kAACCode, 0, 48000, 2)),
              (std::vector<int>{256, 31, 96, 96}));
}

TEST(FormatBitRates, TheProbeForATargetDropsRefusedRatesAndFallsBackWhenEmpty) {
    FakePlatform fake;
    Script s;
    s.modeRanges[0] = {{31999, 31999}, {96000, 128000}, {256000, 256000}, {96000, 96000}};
    Apply(fake, s);
    appleaudiotoolbox::WritableFormatCatalogue catalogue;
    // Stores the ranges of the script applied above; later changes to the fake's converter don't
    // reach this list, which is what the fallbacks below return.
    catalogue.Build();
    const AudioStreamBasicDescription target = CompressedDescription(kAAC, 32000);

    // Keeps the lower end of each range in bit/s, so 31999 stays whole here; the cut to kilobits
    // belongs to the Encoder's queries.
    auto minima = [](const moxcore::Vector<AudioValueRange>& v) {
        std::vector<double> out;
        for (const auto& r : v) out.push_back(r.mMinimum);
        return out;
    };
    // Without a target: the list stored at the build.
    EXPECT_EQ(minima(appleaudiotoolbox::GetFormatBitRates(catalogue, kADTS, kAAC, 0, nullptr)),
              (std::vector<double>{31999, 96000, 256000, 96000}));
    // With one: what the converter takes at that rate.
    fake.converter.properties.Set(Fcc("brat"),
                                  fakeplatform::Property().CheckSet([](const void* data, UInt32) {
                                      // The value arrives as an untyped pointer, so it is copied
                                      // out before the comparison. Rates above 128000 are refused
                                      // with an error, as a converter would do for a rate it can't
                                      // code.
                                      UInt32 v;
                                      std::memcpy(&v, data, sizeof v);
                                      return v > 128000 ? OSStatus(-50) : OSStatus(noErr);
                                  }));
    // Of the four stored ranges only 256000 is refused; the others keep their order, and 96000
    // still appears twice.
    EXPECT_EQ(minima(appleaudiotoolbox::GetFormatBitRates(catalogue, kADTS, kAAC, 0, &target)),
              (std::vector<double>{31999, 96000, 96000}));
    // Nothing at all: the stored list again.
    fake.converter.properties.Set(Fcc("brat"), fakeplatform::Property().FailSet(-50));
    EXPECT_EQ(minima(appleaudiotoolbox::GetFormatBitRates(catalogue, kADTS, kAAC, 0, &target)),
              (std::vector<double>{31999, 96000, 256000, 96000}));
    // Now the converter can't even be created, which also leads to the stored list. Mode 1 is
    // asked this time, whose ranges the script above left at their defaults.
    fake.converter.newStatus = -50;
    EXPECT_EQ(minima(appleaudiotoolbox::GetFormatBitRates(catalogue, kADTS, kAAC, 1, &target)),
              (std::vector<double>{96000, 192000}));
    // The fallback has nothing to offer for mode 3, nor for linear PCM ('lpcm') in an ADTS file,
    // so these stay empty even with a target.
    EXPECT_TRUE(appleaudiotoolbox::GetFormatBitRates(catalogue, kADTS, kAAC, 3, &target).empty());
    EXPECT_TRUE(
        appleaudiotoolbox::GetFormatBitRates(catalogue, kADTS, 0x6C70636D, 0, &target).empty());
}

}  // namespace
