// Variant enumeration and the encoder probe against the scripted platform.
#include <cstring>

#include <gtest/gtest.h>

#include "FakeEncoderPlatform.h"
#include "appleaudiotoolbox/FormatVariants.h"
#include "host/moxcore/String.h"

namespace {

using namespace encodertest;
using appleaudiotoolbox::EnumerateFormatVariants;
using appleaudiotoolbox::FormatVariant;
using appleaudiotoolbox::FormatVariantList;
using appleaudiotoolbox::ProbeEncoderBitRates;
using fakeplatform::FakePlatform;
using fakeplatform::Value;

// Keeps just the lower end of each range, the value by which the probe filters and tries rates. A
// range of 96000 to 128000 shows up as 96000, and its upper end goes unchecked.
std::vector<double> Minima(const moxcore::Vector<AudioValueRange>& ranges) {
    std::vector<double> out;
    for (const AudioValueRange& r : ranges) out.push_back(r.mMinimum);
    return out;
}

// The script has to be applied before the enumeration queries the platform. The caller owns the
// fake, so it can still inspect the converters and the logs after this returns.
FormatVariantList Enumerate(FakePlatform& fake, const Script& s) {
    Apply(fake, s);
    FormatVariantList variants;
    EnumerateFormatVariants(kADTS, kAAC, variants);
    return variants;
}

TEST(FormatVariants, OneVariantPerDescriptionWithEverythingTheEncoderSays) {
    FakePlatform fake;
    Script s;
    // Two descriptions that differ in sample rate, to show that each gives its own variant, in the
    // same order, and keeps its own rate.
    s.descriptions = {CompressedDescription(kAAC), CompressedDescription(kAAC, 48000)};
    s.channelCounts = {1, 2};
    const FormatVariantList variants = Enumerate(fake, s);
    ASSERT_EQ(variants.size(), 2u);
    const FormatVariant& v = variants[0];
    EXPECT_EQ(moxcore::string::UTF16to8(v.description), "AAC");
    EXPECT_EQ(v.streamDescription.mFormatID, kAAC);
    EXPECT_EQ(v.streamDescription.mFramesPerPacket, 1024u);
    EXPECT_EQ(v.streamDescription.mChannelsPerFrame, 0u);  // two counts
    EXPECT_EQ(std::vector<UInt32>(v.channelCounts.begin(), v.channelCounts.end()),
              (std::vector<UInt32>{1, 2}));
    // Each control mode fills its own member: mode 0 the CBR list, 1 the long-term average list
    // and 2 the constrained VBR list, while mode 3 only sets supportsVbr.
    EXPECT_EQ(Minima(v.cbrBitRates), (std::vector<double>{64000, 128000, 256000}));
    EXPECT_EQ(Minima(v.ltaBitRates), (std::vector<double>{96000, 192000}));
    EXPECT_EQ(Minima(v.constrainedVbrBitRates), (std::vector<double>{128000}));
    EXPECT_TRUE(v.supportsVbr);
    ASSERT_EQ(v.channelLayouts.size(), 3u);
    EXPECT_EQ(v.channelLayouts[0], moxmediatypes::ChannelLayout({0}));
    EXPECT_EQ(v.channelLayouts[1], moxmediatypes::ChannelLayout({100, 101}));
    EXPECT_EQ(v.channelLayouts[2], moxmediatypes::ChannelLayout({102, 100, 101, 104, 105, 103}));
    EXPECT_EQ(Minima(v.sampleRates), (std::vector<double>{44100, 48000}));
    EXPECT_EQ(variants[1].streamDescription.mSampleRate, 48000.0);
    // One throw-away converter per description, probed in the order 0, 1, 3, 2.
    EXPECT_EQ(fake.Converters().size(), 2u);
    EXPECT_EQ(fake.LiveConverters(), 0);
    // The four modes appear twice because each of the two descriptions is probed in full before
    // the next one starts.
    EXPECT_EQ(*s.modesTried, (std::vector<UInt32>{0, 1, 3, 2, 0, 1, 3, 2}));
    // Without a source nothing is tried as a bit rate.
    EXPECT_TRUE(s.bitRatesTried->empty());
}

TEST(FormatVariants, ChannelCountsSetTheDescriptionsChannelsOnlyWhenThereIsOne) {
    struct Case {
        std::vector<UInt32> listed;
        std::vector<UInt32> counts;
        UInt32 channelsPerFrame;
    };
    // 0xFFFFFFFF is dropped before the counts are counted: {2, 0xFFFFFFFF} leaves {2}, a single
    // count, so the description gets 2 channels. {1, 2} leaves two counts and {0xFFFFFFFF} none,
    // and both keep 0.
    const Case cases[] = {
        {{0xFFFFFFFF}, {}, 0},     {{2}, {2}, 2}, {{1, 2}, {1, 2}, 0},
        {{2, 0xFFFFFFFF}, {2}, 2}, {{}, {}, 0},
    };
    for (const Case& c : cases) {
        FakePlatform fake;
        Script s;
        s.channelCounts = c.listed;
        const FormatVariantList variants = Enumerate(fake, s);
        ASSERT_EQ(variants.size(), 1u);
        EXPECT_EQ(
            std::vector<UInt32>(variants[0].channelCounts.begin(), variants[0].channelCounts.end()),
            c.counts);
        EXPECT_EQ(variants[0].streamDescription.mChannelsPerFrame, c.channelsPerFrame);
        // The probe ran before the count was known: its converter saw 0 channels.
        ASSERT_EQ(fake.Converters().size(), 1u);
        EXPECT_EQ(fake.Converters()[0]->output.mChannelsPerFrame, 0u);
    }
}

// One query fails in each pass, with kNone as the control. The variant has to stay in the list
// with its name, and lose just what depended on the failed query.
TEST(FormatVariants, FailingQueriesShortenTheVariantNeverTheList) {
    enum Failing { kNone, kCounts, kLayouts, kRatesSize, kRatesRead, kConverter };
    for (Failing f : {kNone, kCounts, kLayouts, kRatesSize, kRatesRead, kConverter}) {
        SCOPED_TRACE(f);
        FakePlatform fake;
        Script s;
        s.channelCounts = {2};
        // The failures are set after Apply so that they replace the script's good answers.
        Apply(fake, s);
        if (f == kCounts) fake.format.Set(Fcc("avnc"), fakeplatform::Missing(-50));
        if (f == kLayouts) fake.format.Set(Fcc("aecl"), Value(std::vector<UInt32>{}).FailGet(-50));
        // Here the query succeeds but lists nothing; in the next case it has entries whose read
        // fails. Both have to end with no sample rates.
        if (f == kRatesSize) fake.format.Set(Fcc("aesr"), Value(std::vector<AudioValueRange>{}));
        if (f == kRatesRead) fake.format.Set(Fcc("aesr"), Value(s.sampleRates).FailGet(-50));
        if (f == kConverter) fake.converter.newStatus = OSStatus(Fcc("fmt?"));
        FormatVariantList variants;
        EnumerateFormatVariants(kADTS, kAAC, variants);
        ASSERT_EQ(variants.size(), 1u);
        const FormatVariant& v = variants[0];
        EXPECT_EQ(moxcore::string::UTF16to8(v.description), "AAC");
        EXPECT_EQ(v.channelCounts.size(), f == kCounts ? 0u : 1u);
        // Layouts are lost along with the channel counts even though their own property still
        // answers, so the variant gets them only when the counts are known.
        EXPECT_EQ(v.channelLayouts.size(), f == kCounts || f == kLayouts ? 0u : 3u);
        EXPECT_EQ(v.sampleRates.size(), f == kNone || f == kConverter ? 2u : 0u);
        // Bit rates and VBR support come from the converter alone: failed counts, layouts or
        // sample rates leave them filled.
        EXPECT_EQ(v.cbrBitRates.empty(), f == kConverter);
        EXPECT_EQ(v.supportsVbr, f != kConverter);
    }
}

TEST(FormatVariants, ShortOrFailedDescriptionListGivesNoVariants) {
    // Three ways to fail: the property is missing, its data is too short for one entry, or its
    // size is known but the read fails.
    for (int failing = 0; failing < 3; ++failing) {
        FakePlatform fake;
        Script s;
        Apply(fake, s);
        const AudioFileTypeAndFormatID which{kADTS, kAAC};
        if (failing == 0) fake.globalInfo.SetFor(Fcc("sdid"), which, fakeplatform::Missing(-50));
        // An AudioStreamBasicDescription takes 40 bytes, so 39 are one short of a single entry and
        // have to count as none.
        if (failing == 1)
            fake.globalInfo.SetFor(Fcc("sdid"), which,
                                   fakeplatform::Bytes(std::vector<UInt8>(39, 0)));
        if (failing == 2)
            fake.globalInfo.SetFor(Fcc("sdid"), which, Value(s.descriptions).FailGet(-50));
        // Starts with three variants, so the test also shows that a failure empties the caller's
        // list and leaves no old entries in it.
        FormatVariantList variants(3);
        EnumerateFormatVariants(kADTS, kAAC, variants);
        EXPECT_TRUE(variants.empty()) << failing;
        EXPECT_TRUE(fake.Converters().empty());
    }
}

TEST(FormatVariants, EveryTagIsTracedAndKeptEvenWhenItHasNoHostLayout) {
    FakePlatform fake;
    // Has to exist before Enumerate runs, since the trace lines are written during the
    // enumeration.
    TraceCapture trace;
    Script s;
    s.layoutTags = {kTagStereo, 0x00930002 /* discrete in order: no host layout */};
    const FormatVariantList variants = Enumerate(fake, s);
    ASSERT_EQ(variants.size(), 1u);
    ASSERT_EQ(variants[0].channelLayouts.size(), 2u);
    // The tag without a host layout keeps its place as an empty layout, so position 1 in the list
    // still belongs to the second tag.
    EXPECT_TRUE(variants[0].channelLayouts[1].empty());
    const std::vector<std::string> layouts = trace.At(7);
    ASSERT_EQ(layouts.size(), 2u);
    // Just the indent, a tab and six spaces, and the closing newline are checked here; the text
    // between them is left open.
    EXPECT_EQ(layouts[0].substr(0, 7), "\t      ");
    EXPECT_EQ(layouts[0].back(), '\n');
    EXPECT_EQ(trace.At(6), (std::vector<std::string>{"\t   'aac ' AAC\n"}));
    // The lines follow the probing order 0, 1, 3, 2, which is why plain VBR comes before the
    // constrained kind.
    EXPECT_EQ(trace.At(8), (std::vector<std::string>{
                               "\t\t  Supports CBR\n", "\t\t  Supports Long-Term Average\n",
                               "\t\t  Supports VBR\n", "\t\t  Supports VBR (Constrained)\n"}));
}

TEST(FormatVariants, ProbeFiltersZeroMinimaAndWithASourceTheRefusedRates) {
    Script s;
    // A range is dropped when its minimum is 0, whatever its maximum: {0, 320000} goes just as {0,
    // 0} does. Mode 0 is left with 64000, 96000 and 128000.
    s.modeRanges = {
        {0, {{0, 0}, {64000, 64000}, {96000, 128000}, {128000, 128000}, {0, 320000}}},
        {1, {{0, 0}}},
        {2, {{128000.9, 128000.9}}},
        {3, {{0, 0}}},
    };
    // Both halves of the test share these refusals, but the first passes no source and so never
    // tries a rate: 96000 and 128000 survive there and go in the second.
    s.refusedBitRates = {96000, 128000};
    s.refusedModes = {1};
    {
        FakePlatform fake;
        Apply(fake, s);
        FormatVariant v;
        v.streamDescription = CompressedDescription(kAAC, 44100);
        ProbeEncoderBitRates(v, nullptr);
        EXPECT_EQ(Minima(v.cbrBitRates), (std::vector<double>{64000, 96000, 128000}));
        EXPECT_TRUE(v.ltaBitRates.empty());  // the mode was refused
        EXPECT_EQ(Minima(v.constrainedVbrBitRates), (std::vector<double>{128000.9}));
        EXPECT_FALSE(v.supportsVbr);  // only a zero minimum
        ASSERT_EQ(fake.Converters().size(), 1u);
        // The default source: 16-bit big-endian stereo at 44100 Hz.
        const AudioStreamBasicDescription& in = fake.Converters()[0]->input;
        EXPECT_EQ(in.mSampleRate, 44100.0);
        EXPECT_EQ(in.mFormatID, kAudioFormatLinearPCM);
        // The flags are big-endian (2), signed integer (4) and packed (8), 14 together. The 4
        // bytes a frame below are two channels of 16 bits.
        EXPECT_EQ(in.mFormatFlags, 0x0Eu);
        EXPECT_EQ(in.mBytesPerFrame, 4u);
        EXPECT_EQ(in.mChannelsPerFrame, 2u);
        EXPECT_EQ(in.mBitsPerChannel, 16u);
        EXPECT_TRUE(s.bitRatesTried->empty());
        EXPECT_EQ(fake.LiveConverters(), 0);
    }
    // Both halves write to the same log, and a failed EXPECT above does not stop the test, so it
    // is emptied to keep the exact comparison below to the second half.
    s.bitRatesTried->clear();
    {
        FakePlatform fake;
        Apply(fake, s);
        FormatVariant v;
        v.streamDescription = CompressedDescription(kAAC, 44100);
        AudioStreamBasicDescription source{};
        source.mSampleRate = 22050;
        // Not a usable format, which does not matter to the fake: the source only has to reach the
        // converter unchanged, as the memcmp at the end checks byte by byte.
        source.mFormatID = Fcc("abcd");
        ProbeEncoderBitRates(v, &source);
        // Of the rates tried for mode 0, 128000 and 96000 are refused and 64000 is accepted. The
        // range from 96000 to 128000 stands or falls with its minimum alone.
        EXPECT_EQ(Minima(v.cbrBitRates), (std::vector<double>{64000}));
        EXPECT_TRUE(v.constrainedVbrBitRates.empty());  // 128000.9 is tried as 128000
        // Tried from the last entry to the first, minima truncated; VBR ranges are not tried.
        EXPECT_EQ(*s.bitRatesTried, (std::vector<UInt32>{128000, 96000, 64000, 128000}));
        ASSERT_EQ(fake.Converters().size(), 1u);
        EXPECT_EQ(std::memcmp(&fake.Converters()[0]->input, &source, sizeof source), 0);
    }
}

TEST(FormatVariants, VbrNeedsARangeWithANonZeroMinimum) {
    for (bool nonZero : {false, true}) {
        FakePlatform fake;
        Script s;
        // Replaces the ranges of mode 3 only. {0, 10} does not count as VBR support although its
        // maximum is above 0, while {5, 5} does, even after a {0, 0} entry.
        s.modeRanges[3] = nonZero ? std::vector<AudioValueRange>{{0, 0}, {5, 5}}
                                  : std::vector<AudioValueRange>{{0, 0}, {0, 10}};
        const FormatVariantList variants = Enumerate(fake, s);
        ASSERT_EQ(variants.size(), 1u);
        EXPECT_EQ(variants[0].supportsVbr, nonZero);
    }
}

}  // namespace
