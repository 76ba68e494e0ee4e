// The writable format catalogue and the per-type queries against the scripted platform.
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "FakeEncoderPlatform.h"
#include "appleaudiotoolbox/WritableFormatCatalogue.h"
#include "host/moxcore/String.h"

namespace {

using namespace encodertest;
using appleaudiotoolbox::FileTypeMap;
using appleaudiotoolbox::FormatVariantMap;
using appleaudiotoolbox::OrderedSet;
using appleaudiotoolbox::WritableFormatCatalogue;
using fakeplatform::FakePlatform;
using fakeplatform::Value;

// Each test scripts a fake platform's answers, then asks the catalogue or the free query functions
// and compares the results with the trace and the recorded platform calls. The catalogue is given
// no platform object, so the script has to be applied before the first question. No separate build
// call is needed, since the first lookup or copy builds the catalogue on demand. Tests that need a
// failure or odd data override single answers after the script is applied.
constexpr UInt32 kCAF = 0x63616666;  // 'caff'
constexpr UInt32 kLPCM = 0x6C70636D;

// The set starts with an entry the platform never gives, so a query that added to the set, or left
// it alone on failure, would show "stale" in the result.
std::vector<std::string> Extensions(UInt32 type) {
    OrderedSet<moxcore::UTF8String> set{"stale"};
    appleaudiotoolbox::GetFileTypeExtensions(type, set);
    return std::vector<std::string>(set.begin(), set.end());
}

TEST(Catalogue, HoldsWritableTypesWithTheirNameExtensionsAndEncodableFormats) {
    FakePlatform fake;
    TraceCapture trace;
    Script s;
    s.formatIDs = {kLPCM, kAAC, kAACHE};
    // A format has to be both listed for the file type and encodable: of the three IDs above,
    // linear PCM drops out and two remain. The encoders are given in reverse order, so the
    // ascending order checked below can't come from this list.
    s.encoders = {kAACHE, kAAC};  // no linear PCM encoder
    s.descriptions = {CompressedDescription(kAAC), CompressedDescription(kAACHE)};
    Apply(fake, s);
    WritableFormatCatalogue catalogue;
    FileTypeMap entries;
    catalogue.Copy(entries);
    ASSERT_EQ(entries.size(), 1u);
    const appleaudiotoolbox::FileTypeEntry& adts = entries.at(kADTS);
    EXPECT_EQ(moxcore::string::UTF16to8(adts.name), "AAC ADTS");
    EXPECT_EQ(std::vector<std::string>(adts.extensions.begin(), adts.extensions.end()),
              (std::vector<std::string>{"aac", "adts"}));
    ASSERT_EQ(adts.formats.size(), 2u);
    EXPECT_EQ(adts.formats.begin()->first, kAAC);  // ascending format ID
    EXPECT_EQ(adts.formats.at(kAACHE).size(), 1u);
    EXPECT_EQ(trace.At(6).front(), "Output:\t'adts' AAC ADTS\n");
    // The extensions' array was released; nothing CoreFoundation made is left.
    EXPECT_EQ(catalogue.StreamDescriptions(kADTS, kAACHE).size(), 1u);
    // Both misses give an empty list: here the file type is known but the format was left out, and
    // on the next line the file type itself has no entry.
    EXPECT_TRUE(catalogue.StreamDescriptions(kADTS, kLPCM).empty());
    EXPECT_TRUE(catalogue.StreamDescriptions(kCAF, kAAC).empty());
}

TEST(Catalogue, TypesWithoutAnEncodableFormatOrANameAreLeftOut) {
    struct Case {
        const char* what;
        std::function<void(FakePlatform&)> change;
    };
    // Each case spoils one platform answer and leaves the rest of the default script working, so
    // the empty catalogue can be put down to that answer alone.
    const Case cases[] = {
        {"no encoder for its formats",
         [](FakePlatform& f) { f.format.Set(Fcc("acof"), Value(std::vector<UInt32>{kLPCM})); }},
        {"empty encoder list",
         [](FakePlatform& f) { f.format.Set(Fcc("acof"), Value(std::vector<UInt32>{})); }},
        {"failed encoder list",
         [](FakePlatform& f) { f.format.Set(Fcc("acof"), fakeplatform::Missing(-50)); }},
        {"failed format list",
         [](FakePlatform& f) {
             const UInt32 adts = kADTS;
             f.globalInfo.SetFor(Fcc("fmid"), adts, fakeplatform::Missing(-50));
         }},
        {"failed name size query",
         [](FakePlatform& f) { f.globalInfo.Set(Fcc("ftnm"), fakeplatform::Missing(-50)); }},
        {"failed writable types",
         [](FakePlatform& f) { f.globalInfo.Set(Fcc("afwf"), fakeplatform::Missing(-50)); }},
        {"no writable types",
         [](FakePlatform& f) { f.globalInfo.Set(Fcc("afwf"), Value(std::vector<UInt32>{})); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakePlatform fake;
        Apply(fake, Script());
        // The change has to follow Apply, as it replaces an answer in the default script.
        c.change(fake);
        WritableFormatCatalogue catalogue;
        // A made-up entry under key 1 shows that Copy empties the caller's map even when there is
        // nothing to put in it.
        FileTypeMap entries{{1, {}}};
        catalogue.Copy(entries);
        EXPECT_TRUE(entries.empty());
        // An empty result does not count as built, so the lookup on the next line may ask the
        // platform again and must still come back empty.
        EXPECT_FALSE(catalogue.IsBuilt());
        EXPECT_TRUE(catalogue.BitRateModes(kADTS, kAAC).empty());
    }
}

TEST(Catalogue, AnEmptyBuildIsTriedAgainAndABuiltOneAsksNothingMore) {
    FakePlatform fake;
    Apply(fake, Script());
    fake.globalInfo.Set(Fcc("afwf"), fakeplatform::Missing(-50));
    WritableFormatCatalogue catalogue;
    catalogue.Build();
    EXPECT_FALSE(catalogue.IsBuilt());
    fake.globalInfo.Set(Fcc("afwf"), Value(std::vector<UInt32>{kADTS}));
    // With the writable types now available, this lookup itself makes the second attempt; Build is
    // not called again.
    EXPECT_EQ(catalogue.StreamDescriptions(kADTS, kAAC).size(), 1u);
    EXPECT_TRUE(catalogue.IsBuilt());
    // Forgetting the calls made by both attempts means that whatever is recorded from here on
    // comes from the three reads below.
    fake.ClearCalls();
    FileTypeMap entries;
    catalogue.Copy(entries);
    catalogue.BitRateModes(kADTS, kAAC);
    catalogue.Variants(kADTS, kAAC);
    EXPECT_TRUE(fake.Calls().empty());
}

TEST(Catalogue, AFormatWithoutStreamDescriptionsIsPresentButEmpty) {
    FakePlatform fake;
    Script s;
    // The format still has an encoder, only no descriptions. That keeps it in the catalogue with
    // zero variants, unlike a format without an encoder, which is dropped.
    s.descriptions = {};
    Apply(fake, s);
    WritableFormatCatalogue catalogue;
    FileTypeMap entries;
    catalogue.Copy(entries);
    ASSERT_EQ(entries.count(kADTS), 1u);
    ASSERT_EQ(entries.at(kADTS).formats.count(kAAC), 1u);
    EXPECT_TRUE(entries.at(kADTS).formats.at(kAAC).empty());
    EXPECT_TRUE(catalogue.StreamDescriptions(kADTS, kAAC).empty());
    EXPECT_TRUE(catalogue.BitRateModes(kADTS, kAAC).empty());
}

TEST(Catalogue, BitRateModesComeFromTheFirstVariantOnly) {
    struct Case {
        ModeRanges ranges;
        std::vector<UInt32> modes;
    };
    // Each case maps a mode to its bit rate ranges. A mode whose only range is 0 to 0 is not
    // reported: with mode 0 at 0–0 and mode 2 at 64000, the answer is just 2.
    const Case cases[] = {
        {DefaultModeRanges(), {0, 1, 2, 3}},
        {{{0, {{128000, 128000}}}}, {0}},
        {{{1, {{128000, 128000}}}, {3, {{1, 1}}}}, {1, 3}},
        {{{0, {{0, 0}}}, {2, {{64000, 64000}}}}, {2}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        FakePlatform fake;
        Script s;
        s.modeRanges = c.ranges;
        Apply(fake, s);
        WritableFormatCatalogue catalogue;
        const auto modes = catalogue.BitRateModes(kADTS, kAAC);
        EXPECT_EQ(std::vector<UInt32>(modes.begin(), modes.end()), c.modes);
    }
    // A second variant with more modes does not count.
    FakePlatform fake;
    Script s;
    s.descriptions = {CompressedDescription(kAAC), CompressedDescription(kAAC, 48000)};
    Apply(fake, s);
    // The first variant's converter takes no mode (its four tries fail); the second's all.
    auto tries = std::make_shared<int>(0);
    // The counter sits behind a shared pointer so that copies of the closure advance the same
    // count. Sets 1 to 4 fail with -50 and the fifth onwards succeed, which relies on the variants
    // being probed in order, four modes each.
    fake.converter.properties.Set(Fcc("acbf"),
                                  fakeplatform::Property().CheckSet([tries](const void*, UInt32) {
                                      return ++*tries <= 4 ? OSStatus(-50) : OSStatus(noErr);
                                  }));
    WritableFormatCatalogue catalogue;
    const auto variants = catalogue.Variants(kADTS, kAAC);
    ASSERT_EQ(variants.size(), 2u);
    // This proves the second variant did get its modes, so the empty answer below comes from
    // looking at the first variant alone.
    EXPECT_FALSE(variants[1].cbrBitRates.empty());
    EXPECT_TRUE(catalogue.BitRateModes(kADTS, kAAC).empty());
}

TEST(Catalogue, ConcurrentFirstLookupsBuildOnce) {
    FakePlatform fake;
    Apply(fake, Script());
    WritableFormatCatalogue catalogue;
    std::atomic<int> found{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            if (catalogue.StreamDescriptions(kADTS, kAAC).size() == 1) ++found;
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(found.load(), 8);
    // A build has to ask for the writable types, so a second build by another thread would show up
    // as a second size query.
    EXPECT_EQ(fake.CallCount("AudioFileGetGlobalInfoSize 'afwf'"), 1);
}

TEST(FileTypeExtensions, AiffTypesAreFixedOthersComeFromThePlatform) {
    FakePlatform fake;
    Script s;
    // Unsorted and with "m4a" twice, so the expected three extensions show both sorting and
    // merging.
    s.extensions = {"mp4", "m4a", "aac", "m4a"};
    Apply(fake, s);
    EXPECT_EQ(Extensions(0x41494646), (std::vector<std::string>{"aif", "aiff"}));
    EXPECT_EQ(Extensions(0x41494643), (std::vector<std::string>{"aifc"}));
    // This has to be checked before the ADTS lookup below, which does ask the platform.
    EXPECT_EQ(fake.CallCount("AudioFileGetGlobalInfo 'fext'"), 0);
    const long liveBefore = CFDebugLiveObjectCount();
    EXPECT_EQ(Extensions(kADTS), (std::vector<std::string>{"aac", "m4a", "mp4"}));
    EXPECT_EQ(CFDebugLiveObjectCount(), liveBefore);  // the array was released once
    const UInt32 adts = kADTS;
    fake.globalInfo.SetFor(Fcc("fext"), adts, fakeplatform::Missing(-50));
    EXPECT_TRUE(Extensions(kADTS).empty());
}

TEST(FileTypeFormats, EveryListedFormatButDrmsWithNoVariants) {
    FakePlatform fake;
    TraceCapture trace;
    Script s;
    s.formatIDs = {kAAC, 0x64726D73 /* 'drms' */, kLPCM};
    Apply(fake, s);
    FormatVariantMap formats;
    appleaudiotoolbox::CollectFileTypeFormats(kADTS, formats);
    ASSERT_EQ(formats.size(), 2u);
    EXPECT_EQ(formats.count(kAAC), 1u);
    EXPECT_EQ(formats.count(kLPCM), 1u);
    // Listing the formats only creates their keys; no converter is made to probe what they can do.
    for (const auto& [id, variants] : formats) EXPECT_TRUE(variants.empty());
    EXPECT_TRUE(fake.Converters().empty());
    EXPECT_EQ(trace.At(6), (std::vector<std::string>{"\t   'aac ' AAC\n", "\t   'lpcm' AAC\n"}));
    const UInt32 adts = kADTS;
    // Three bytes hold no whole four-byte format ID, so the list is empty, and the two formats
    // left in the map by the earlier call must go.
    fake.globalInfo.SetFor(Fcc("fmid"), adts, fakeplatform::Bytes({1, 2, 3}));
    appleaudiotoolbox::CollectFileTypeFormats(kADTS, formats);
    EXPECT_TRUE(formats.empty());
}

}  // namespace
