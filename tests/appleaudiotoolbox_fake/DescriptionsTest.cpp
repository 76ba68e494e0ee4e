// Names of formats, file types and layouts, and the stream accessors that ask the platform.
#include <gtest/gtest.h>

#include "FakeReaderSupport.h"
#include "appleaudiotoolbox/ChannelLayout.h"
#include "appleaudiotoolbox/FormatDescriptions.h"
#include "host/moxcore/Localizer.h"

namespace {

using namespace fakeplatform;
using namespace readertest;
using appleaudiotoolbox::ATError;
using appleaudiotoolbox::DescribeChannelLayout;
using appleaudiotoolbox::DescribeFormat;
using appleaudiotoolbox::GetFileTypeName;
using moxmediatypes::ChannelLayout;

// Turns the host's UTF-16 text into a std::string that gtest can compare and print. The copy goes
// through c_str(), so it ends at the first zero character.
std::string U8(const moxcore::UTF16String& s) {
    return std::string(moxcore::string::UTF16to8(s).c_str());
}

// Only the ID is exchanged. The rest stays a 16-bit stereo PCM description, which is enough for
// tests that look at the name alone.
AudioStreamBasicDescription WithID(UInt32 id) {
    AudioStreamBasicDescription f = Pcm(44100, 2, 16);
    f.mFormatID = id;
    return f;
}

// The placeholder shows the ID as four characters and as hex without leading zeros. Control bytes
// turn into spaces and bytes above ASCII into question marks: 0x12345678 reads ' 4Vx' because 0x12
// is not printable, and 0x80616263 reads '?abc'. A missing, empty, null, unreadable or wrongly
// sized name all lead there.
TEST(Descriptions, FormatNameFromThePlatformOrThePlaceholder) {
    struct {
        const char* name;
        std::optional<Property> fnam;
        UInt32 id;
        const char* expected;
    } cases[] = {
        {"named", Text("16-bit Integer (Little Endian)"), kAudioFormatLinearPCM,
         "16-bit Integer (Little Endian)"},
        {"unnamed", std::nullopt, 0x12345678, "(Unnamed Format: ' 4Vx', 0x12345678)"},
        {"empty name", Text(""), 0x61616320, "(Unnamed Format: 'aac ', 0x61616320)"},
        {"null name", NullText(), 0x1, "(Unnamed Format: '    ', 0x1)"},
        {"read fails", Text("x").FailGet(-50), 0x80616263, "(Unnamed Format: '?abc', 0x80616263)"},
        {"odd size", Text("x").ReportSize(4), 0x666C6163, "(Unnamed Format: 'flac', 0x666C6163)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlatform fake;
        if (c.fnam) fake.format.Set(kAudioFormatProperty_FormatName, *c.fnam);
        // Counted after the name has been scripted, so that the fake's own string is already
        // included and a difference can only come from DescribeFormat.
        const CFIndex live = CFDebugLiveObjectCount();
        EXPECT_EQ(U8(DescribeFormat(0, WithID(c.id))), c.expected);
        EXPECT_EQ(CFDebugLiveObjectCount(), live);  // the name was released
        // File type 0 means that there is no type to name: the platform is not asked, and no line
        // break precedes the format name.
        EXPECT_FALSE(fake.Called("AudioFileGetGlobalInfoSize 'ftnm'"));
    }
}

// The two descriptions share their format ID and differ in the channel count and the sizes that
// follow from it. A query that passed on less than the whole record could not tell them apart.
TEST(Descriptions, FormatNameIsAskedForWithTheWholeDescription) {
    FakePlatform fake;
    const AudioStreamBasicDescription mono = Pcm(8000, 1, 8), stereo = Pcm(8000, 2, 8);
    fake.format.SetFor(kAudioFormatProperty_FormatName, mono, Text("mono name"));
    fake.format.SetFor(kAudioFormatProperty_FormatName, stereo, Text("stereo name"));
    EXPECT_EQ(U8(DescribeFormat(0, mono)), "mono name");
    EXPECT_EQ(U8(DescribeFormat(0, stereo)), "stereo name");
}

// An empty name and a failed query are different cases: the empty one gets the placeholder with
// the type's code, the failed one gives an empty string. DescribeFormat still puts its line break
// after that empty string, because the type itself is not 0.
TEST(Descriptions, FileTypeLineComesFirst) {
    FakePlatform fake;
    fake.format.Set(kAudioFormatProperty_FormatName, Text("aLaw 2:1"));
    fake.globalInfo.SetFor(kAudioFileGlobalInfo_FileTypeName, kAudioFileWAVEType, Text("WAVE"));
    fake.globalInfo.SetFor(kAudioFileGlobalInfo_FileTypeName, UInt32(0x61626364), Text(""));
    fake.globalInfo.SetFor(kAudioFileGlobalInfo_FileTypeName, UInt32(1), Text(""));
    fake.globalInfo.SetFor(kAudioFileGlobalInfo_FileTypeName, kAudioFileAIFFType,
                           Text("AIFF").FailGet(-50));
    EXPECT_EQ(U8(DescribeFormat(kAudioFileWAVEType, WithID(kAudioFormatALaw))), "WAVE\naLaw 2:1");
    EXPECT_EQ(U8(GetFileTypeName(0x61626364)), "(Unnamed File Type: 'abcd', 0x61626364)");
    EXPECT_EQ(U8(GetFileTypeName(1)), "(Unnamed File Type: '    ', 0x1)");
    // A failed query gives no name at all, and a lone line break in the description.
    EXPECT_EQ(U8(GetFileTypeName(kAudioFileAIFFType)), "");
    EXPECT_EQ(U8(DescribeFormat(kAudioFileAIFFType, WithID(kAudioFormatALaw))), "\naLaw 2:1");
    // The calls made so far are dropped, so the empty list below speaks for type 0 alone.
    fake.ClearCalls();
    EXPECT_EQ(U8(GetFileTypeName(0)), "");
    EXPECT_TRUE(fake.Calls().empty());
}

// The name's size is asked for first, and when that fails the reader of the name stops there
// instead of fetching a value of unknown size.
TEST(Descriptions, FileTypeSizeQueryFailingGivesNoName) {
    FakePlatform fake;
    fake.globalInfo.Set(kAudioFileGlobalInfo_FileTypeName, Missing(-50));
    EXPECT_EQ(U8(GetFileTypeName(kAudioFileWAVEType)), "");
    EXPECT_FALSE(fake.Called("AudioFileGetGlobalInfo 'ftnm'"));
}

TEST(Descriptions, PlaceholdersAreLocalised) {
    FakePlatform fake;
    auto& localizer = moxcore::config::Localizer::Get();
    // The pattern takes the four characters as @0 and the hex digits as @1. The digits come
    // without a prefix, as the expected text shows, so the 0x of the English placeholder belongs
    // to the pattern.
    localizer.SetTranslation("$$$/appleaudiotoolbox/EmptyFormatDescription",
                             u"(Format ohne Namen: @0 / @1)");
    const std::string text = U8(DescribeFormat(0, WithID(0x41424344)));
    // The localizer is shared by the whole process, and other tests compare with the English
    // placeholder. The text is therefore kept first, the translation is replaced again, and only
    // then comes the check.
    localizer.SetTranslation("$$$/appleaudiotoolbox/EmptyFormatDescription", u"");
    EXPECT_EQ(text, "(Format ohne Namen: ABCD / 41424344)");
}

TEST(Descriptions, LayoutNameFromThePlatformElseTheHostsOwn) {
    FakePlatform fake;
    const ChannelLayout surround = moxmediatypes::CreateMultichannelLayout(6);
    // The fake compares the layout byte for byte with what it is asked about, so the key is made
    // with the library's own conversion and not filled in by hand.
    const CAAudioChannelLayout platform = appleaudiotoolbox::ToATChannelLayout(surround);
    const auto* bytes =
        reinterpret_cast<const UInt8*>(static_cast<const AudioChannelLayout*>(platform));
    // A layout record varies in length with its channel descriptions, so the key spans
    // platform.Size() bytes and not just sizeof(AudioChannelLayout).
    fake.format.SetForBytes(kAudioFormatProperty_ChannelLayoutName,
                            std::vector<UInt8>(bytes, bytes + platform.Size()),
                            Text("Surround, six channels"));
    // This is the answer for layouts without an entry of their own. It does not displace the
    // six-channel entry set before it, as the next check shows.
    fake.format.Set(kAudioFormatProperty_ChannelLayoutName,
                    Missing(kAudioFormatUnknownFormatError));
    EXPECT_EQ(U8(DescribeChannelLayout(surround)), "Surround, six channels");
    const ChannelLayout stereo = moxmediatypes::CreateMultichannelLayout(2);
    EXPECT_EQ(U8(DescribeChannelLayout(stereo)),
              U8(moxmediatypes::AudioChannelLayoutDescription(stereo)));
    // An empty name from the platform counts as none, so the host's own name is used just as after
    // a failed query.
    fake.format.Set(kAudioFormatProperty_ChannelLayoutName, Text(""));
    EXPECT_EQ(U8(DescribeChannelLayout(stereo)), "Stereo");
}

TEST(Descriptions, ReaderDescriptionUsesTheOpenFilesTypeAndInputFormat) {
    FakePlatform fake;
    ScriptFile(fake, Pcm(44100, 2, 16), kAudioFileAIFFType);
    fake.globalInfo.SetFor(kAudioFileGlobalInfo_FileTypeName, kAudioFileAIFFType, Text("AIFF"));
    // The name is tied to this exact description, so it is found only if the reader passes on the
    // file's format and not the float client format. The text is scripted and need not fit the
    // flags.
    fake.format.SetFor(kAudioFormatProperty_FormatName, Pcm(44100, 2, 16),
                       Text("16-bit Integer (Big Endian)"));
    TestExtReader reader;
    ATError err;
    ASSERT_TRUE(OpenPath(reader, err));
    EXPECT_EQ(reader.GetFileTypeID(), kAudioFileAIFFType);
    EXPECT_EQ(U8(reader.GetFormatDescription()), "AIFF\n16-bit Integer (Big Endian)");
}

// A value that is reported larger than the accessor's variable must not be read into it, so 9
// bytes for a Float64 or a UInt64 for a 32-bit field give 0, like a failed query.
TEST(Accessors, PlatformQueriesAnswerZeroWhenTheyFail) {
    struct {
        const char* name;
        UInt32 id;
        Property p;
        double expected;
    } cases[] = {
        {"duration", kAudioFilePropertyEstimatedDuration, Value(Float64(12.5)), 12.5},
        {"duration fails", kAudioFilePropertyEstimatedDuration, Missing(-1), 0.0},
        {"duration read fails", kAudioFilePropertyEstimatedDuration,
         Value(Float64(12.5)).FailGet(-1), 0.0},
        {"duration too large", kAudioFilePropertyEstimatedDuration,
         Value(Float64(12.5)).ReportSize(9), 0.0},
        {"bit rate", kAudioFilePropertyBitRate, Value(UInt32(1411200)), 1411200},
        {"bit rate fails", kAudioFilePropertyBitRate, Value(UInt32(1)).FailGet(-1), 0},
        {"bit rate too large", kAudioFilePropertyBitRate, Value(UInt64(1)), 0},
        {"file type", kAudioFilePropertyFileFormat, Value(kAudioFileCAFType), kAudioFileCAFType},
        {"file type fails", kAudioFilePropertyFileFormat, Missing(-1), 0},
        {"file type too large", kAudioFilePropertyFileFormat, Value(UInt64(7)), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlatform fake;
        ScriptFile(fake, Pcm(44100, 2, 16));
        TestATReader reader;  // the base class's duration
        ATError err;
        ASSERT_TRUE(OpenPath(reader, err));
        // The answer is changed on the file that is already open, not in the script for new files,
        // so a failing property cannot disturb the open itself.
        fake.Files().at(0)->script.properties.Set(c.id, c.p);
        // The three results are brought to double so that one table can hold them. A double holds
        // each expected number exactly, which allows the plain comparison.
        const double got = c.id == kAudioFilePropertyEstimatedDuration ? reader.GetDuration()
                           : c.id == kAudioFilePropertyBitRate         ? reader.GetBitRate()
                                                                       : reader.GetFileTypeID();
        EXPECT_EQ(got, c.expected);
    }
}

TEST(Accessors, StreamFieldsComeFromTheInputFormat) {
    FakePlatform fake;
    AudioStreamBasicDescription f = Pcm(96000, 4, 24);
    // The byte order flag marks the file's format: it has to come back through GetFormatFlags,
    // although the client format is native float.
    f.mFormatFlags |= kAudioFormatFlagIsBigEndian;
    ScriptFile(fake, f);
    TestExtReader reader;
    ATError err;
    ASSERT_TRUE(OpenPath(reader, err));
    const AudioStreamBasicDescription in = reader.GetInputFormat();
    // The record is one Float64 and eight UInt32 fields, 40 bytes without padding, so comparing
    // raw memory is reliable.
    EXPECT_EQ(std::memcmp(&in, &f, sizeof f), 0);
    EXPECT_EQ(reader.GetSampleRate(), 96000.0);
    EXPECT_EQ(reader.GetFormatID(), kAudioFormatLinearPCM);
    EXPECT_EQ(reader.GetBytesPerPacket(), 12u);
    EXPECT_EQ(reader.GetFramesPerPacket(), 1u);
    EXPECT_EQ(reader.GetBytesPerFrame(), 12u);
    EXPECT_EQ(reader.GetChannelCount(), 4u);
    EXPECT_EQ(reader.GetBitsPerChannel(), 24u);
    EXPECT_EQ(reader.GetFormatFlags(), f.mFormatFlags);
    // The one value here that is not taken from the input: float output has 4 bytes per sample,
    // while the 24-bit source has 3.
    EXPECT_EQ(reader.GetClientBytesPerSample(), 4u);
}

// A layout record with a tag and the given labels as descriptions.
std::vector<UInt8> LayoutBytes(UInt32 tag, std::vector<UInt32> labels = {}) {
    // The descriptions sit at the end of the record, so its size depends on the number of labels.
    // The vector starts out zeroed, which leaves flags, coordinates and bitmap at 0.
    std::vector<UInt8> bytes(DD_AudioChannelLayoutSize(UInt32(labels.size())));
    auto* l = reinterpret_cast<AudioChannelLayout*>(bytes.data());
    l->mChannelLayoutTag = tag;
    l->mNumberChannelDescriptions = UInt32(labels.size());
    for (std::size_t i = 0; i < labels.size(); ++i)
        l->mChannelDescriptions[i].mChannelLabel = labels[i];
    return bytes;
}

std::vector<UInt8> BitmapLayoutBytes(UInt32 bitmap) {
    // A layout with this tag describes its channels by the bitmap alone, hence no labels.
    std::vector<UInt8> bytes = LayoutBytes(kAudioChannelLayoutTag_UseChannelBitmap);
    reinterpret_cast<AudioChannelLayout*>(bytes.data())->mChannelBitmap = bitmap;
    return bytes;
}

// The file's layout when it names as many channels as the format holds; otherwise, or
// without one, stereo for two channels and discrete channels for any other count.
TEST(ChannelLayouts, FileLayoutOnlyWhenItNamesTheFormatsChannels) {
    // The lower 16 bits of a layout tag hold its channel count, so 0xFFFFFFFF names 65535 channels
    // and 0xFFFF0003 names 3. Mid/side fits a stereo file and is kept, giving {0, 0} since its
    // channels have no left or right position; the stereo fallback would have given {100, 101}.
    struct {
        const char* name;
        UInt32 channels;
        std::optional<Property> cmap;
        // 100 is left, 101 is right and 0 a channel without a position. In the last row two labels
        // need 12 + 2 * 20 = 52 bytes, but 32 are returned, room for one. The result is the
        // fallback's {100, 101} and not the file's reversed order, so the short record was turned
        // down.
        std::vector<std::uint32_t> expected;
    } cases[] = {
        {"stereo without", 2, std::nullopt, {100, 101}},
        {"mono without", 1, std::nullopt, {0}},
        {"three without", 3, std::nullopt, {0, 0, 0}},
        {"empty property", 2, Bytes({}), {100, 101}},
        {"read fails",
         2,
         Bytes(LayoutBytes(kAudioChannelLayoutTag_MidSide)).FailGet(-1),
         {100, 101}},
        {"mid/side", 2, Bytes(LayoutBytes(kAudioChannelLayoutTag_MidSide)), {0, 0}},
        {"7.0 in 8",
         8,
         Bytes(LayoutBytes(kAudioChannelLayoutTag_AAC_7_0)),
         {0, 0, 0, 0, 0, 0, 0, 0}},
        {"5.1 in 2", 2, Bytes(LayoutBytes(kAudioChannelLayoutTag_MPEG_5_1_A)), {100, 101}},
        {"mono in 2", 2, Bytes(LayoutBytes(kAudioChannelLayoutTag_Mono)), {100, 101}},
        {"unknown of 65535 in 2", 2, Bytes(LayoutBytes(0xFFFFFFFF)), {100, 101}},
        {"unknown of 3 in 3", 3, Bytes(LayoutBytes(0xFFFF0003)), {0, 0, 0}},
        {"18 bits in 2", 2, Bytes(BitmapLayoutBytes(0xFFFFFFFF)), {100, 101}},
        {"3 bits in 3", 3, Bytes(BitmapLayoutBytes(0x00000007)), {100, 101, 102}},
        {"labels",
         3,
         Bytes(LayoutBytes(0, {kAudioChannelLabel_Right, kAudioChannelLabel_Left, 42})),
         {101, 100, 0}},
        {"three labels in 2",
         2,
         Bytes(LayoutBytes(0, {kAudioChannelLabel_Right, kAudioChannelLabel_Left, 42})),
         {100, 101}},
        {"claims more labels than it holds",
         2,
         Bytes(LayoutBytes(0, {kAudioChannelLabel_Right, kAudioChannelLabel_Left})).ReturnSize(32),
         {100, 101}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlatform fake;
        ScriptFile(fake, Pcm(48000, c.channels, 16));
        if (c.cmap) fake.file.properties.Set(kAudioFilePropertyChannelLayout, *c.cmap);
        TestExtReader reader;
        ATError err;
        ASSERT_TRUE(OpenPath(reader, err));
        std::vector<std::uint32_t> labels;
        for (const auto& d : reader.GetChannelLayout()) labels.push_back(d.label);
        EXPECT_EQ(labels, c.expected);
    }
}

}  // namespace
