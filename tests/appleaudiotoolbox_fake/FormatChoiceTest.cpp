// Which of a file's data formats is decoded, and what the open traces about it.
#include <gtest/gtest.h>

#include <CoreAudioUtility/CAStreamBasicDescription.h>

#include "FakeReaderSupport.h"
#include "host/moxcore/Debug.h"

namespace {

using namespace fakeplatform;
using namespace readertest;
using appleaudiotoolbox::ATError;

// Formats are rendered with the same utility text that the traces contain, so the expected strings
// below can be compared whole.
std::string Text(const AudioStreamBasicDescription& f) {
    char text[1024];
    return CAStreamDescriptionText(f, text, sizeof text);
}

// The 'zzzz' layer comes first but is not among the decoders ScriptFile lists, so the open must
// pass over it and take the PCM layer.
TEST(FormatChoice, SecondLayerWinsWhenOnlyItDecodesAndTheLayersAreTraced) {
    FakePlatform fake;
    AudioStreamBasicDescription enhanced = Compressed(Fcc("zzzz"), 48000, 6);
    AudioStreamBasicDescription base = Pcm(48000, 2, 16);
    ScriptFile(fake, base);
    // This replaces the one-item list from ScriptFile; with two items the reader has to ask the
    // platform which formats it can decode.
    fake.file.properties.Set(kAudioFilePropertyFormatList,
                             Value(std::vector<AudioFormatListItem>{
                                 Item(enhanced, kAudioChannelLayoutTag_MPEG_5_1_A), Item(base)}));
    // Level 6 is needed for the format traces, and the capture must be in place before the open
    // emits them.
    TraceCapture trace(6);
    TestExtReader reader;
    ATError err;
    ASSERT_TRUE(OpenPath(reader, err));
    EXPECT_EQ(reader.GetFormatID(), kAudioFormatLinearPCM);
    EXPECT_EQ(reader.GetChannelCount(), 2u);
    EXPECT_EQ(fake.Converters().at(0)->input.mFormatID, kAudioFormatLinearPCM);
    // Two channels, not six, show that the output buffers follow the chosen layer and not the
    // first one listed.
    EXPECT_EQ(reader.outputBuffers.mBuffers[0].mNumberChannels, 2u);

    // Layers are separated by a newline with none after the last, while the input and client
    // format traces end with one.
    EXPECT_EQ(trace.Texts(6, "File has a"),
              std::vector<std::string>{"File has a 2 layered data format:\n" + Text(enhanced) +
                                       "\n" + Text(base)});
    EXPECT_EQ(trace.Texts(6, " Input Format: "),
              std::vector<std::string>{" Input Format: " + Text(base) + "\n"});
    ASSERT_EQ(trace.Texts(6, "Client Format: ").size(), 1u);
    EXPECT_EQ(trace.Texts(6, "Client Format: ")[0],
              "Client Format: " + Text(fake.Converters().at(0)->output) + "\n");
}

// The decoder list has PCM ahead of u-law, but the file lists u-law ahead of PCM. Choosing u-law
// therefore shows that the file's order decides and the decoder list only serves as a filter.
TEST(FormatChoice, PlatformListOrderDecidesBetweenDecodableLayers) {
    FakePlatform fake;
    ScriptFile(fake, Pcm(44100, 2, 16));
    AudioStreamBasicDescription ulaw = Pcm(8000, 1, 8);
    ulaw.mFormatID = kAudioFormatULaw;
    fake.file.properties.Set(
        kAudioFilePropertyFormatList,
        Value(std::vector<AudioFormatListItem>{Item(Compressed(Fcc("zzzz"), 8000, 1)), Item(ulaw),
                                               Item(Pcm(44100, 2, 16))}));
    TestATReader reader;
    ATError err;
    ASSERT_TRUE(OpenPath(reader, err));
    EXPECT_EQ(reader.GetFormatID(), kAudioFormatULaw);
}

TEST(FormatChoice, OneItemIsUsedWithoutAskingForDecoders) {
    FakePlatform fake;
    AudioStreamBasicDescription odd = Compressed(Fcc("zzzz"), 44100, 2);
    ScriptFile(fake, odd);
    // Making the converter refuse gives the unknown format somewhere to fail. The error then comes
    // from creating the converter, which shows that the format choice let the single item through
    // unchecked.
    fake.converter.newStatus = kAudioConverterErr_FormatNotSupported;
    TestATReader reader;
    ATError err;
    EXPECT_FALSE(OpenPath(reader, err));
    EXPECT_FALSE(fake.Called("AudioFormatGetPropertyInfo 'acif'"));
    EXPECT_EQ(err.kind, appleaudiotoolbox::kATError_AudioConverterNew);  // not kind 2
}

// The size query still reports one item, but the read returns zero bytes. The data format differs
// from the list item in rate, channels and depth, so the getters reveal which of them was used.
TEST(FormatChoice, ListReadOfNoBytesFallsBackToTheDataFormat) {
    FakePlatform fake;
    const AudioStreamBasicDescription fileFormat = Pcm(22050, 1, 24);
    ScriptFile(fake, Pcm(44100, 2, 16));
    fake.file.properties.Set(
        kAudioFilePropertyFormatList,
        Value(std::vector<AudioFormatListItem>{Item(Pcm(44100, 2, 16))}).ReturnSize(0));
    fake.file.properties.Set(kAudioFilePropertyDataFormat, Value(fileFormat));
    TraceCapture trace(6);
    TestATReader reader;
    ATError err;
    ASSERT_TRUE(OpenPath(reader, err, false));
    EXPECT_EQ(reader.GetSampleRate(), 22050);
    EXPECT_EQ(reader.GetBitsPerChannel(), 24u);
    // With float output off the client keeps the 24-bit depth: (24 + 7) / 8 = 3 bytes per sample.
    EXPECT_EQ(reader.GetClientBytesPerSample(), 3u);
    EXPECT_FALSE(fake.Called("AudioFormatGetPropertyInfo 'acif'"));
    EXPECT_TRUE(trace.Texts(6, "File has a").empty());
}

// A list item takes 48 bytes, a 40-byte format and a 4-byte tag padded to the alignment of the
// double. The count is the returned size divided by 48, rounded down.
TEST(FormatChoice, ListSizesThatAreNotWholeItems) {
    AudioStreamBasicDescription odd = Pcm(44100, 2, 16);
    odd.mFormatID = Fcc("zzzz");
    const std::vector<AudioFormatListItem> items{Item(odd), Item(Pcm(44100, 2, 16)),
                                                 Item(Pcm(8000, 1, 8))};
    // Up to one item and a part of another: the first item, without asking for decoders.
    {
        FakePlatform fake;
        ScriptFile(fake, Pcm(44100, 2, 16));
        // 95 / 48 = 1, with 47 bytes left over. The fake converter accepts 'zzzz' unless told to
        // fail, so the open succeeds.
        fake.file.properties.Set(kAudioFilePropertyFormatList, Value(items).ReturnSize(95));
        TestATReader reader;
        ATError err;
        ASSERT_TRUE(OpenPath(reader, err));
        EXPECT_EQ(reader.GetFormatID(), Fcc("zzzz"));
        EXPECT_FALSE(fake.Called("AudioFormatGetPropertyInfo 'acif'"));
    }
    // Two items and a half: two layers.
    {
        FakePlatform fake;
        ScriptFile(fake, Pcm(44100, 2, 16));
        // 120 / 48 = 2, with 24 bytes left over. Two layers bring in the decoder check, which
        // drops 'zzzz' and leaves PCM.
        fake.file.properties.Set(kAudioFilePropertyFormatList, Value(items).ReturnSize(120));
        TraceCapture trace(6);
        TestATReader reader;
        ATError err;
        ASSERT_TRUE(OpenPath(reader, err));
        EXPECT_EQ(reader.GetFormatID(), kAudioFormatLinearPCM);
        EXPECT_EQ(trace.Texts(6, "File has a 2 layered data format:\n").size(), 1u);
    }
}

TEST(FormatChoice, ListSizeBeyondWhatWasOfferedIsNotBelieved) {
    FakePlatform fake;
    ScriptFile(fake, Pcm(44100, 2, 16));
    // Only the format ID differs from the data format, so 'zzzz' in the result proves that the
    // list item was used and not the fallback.
    AudioStreamBasicDescription other = Pcm(44100, 2, 16);
    other.mFormatID = Fcc("zzzz");
    // The size query says one item; the read then claims a hundred.
    fake.file.properties.Set(kAudioFilePropertyFormatList,
                             Value(std::vector<AudioFormatListItem>{Item(other)}).ReturnSize(4800));
    TestATReader reader;
    ATError err;
    ASSERT_TRUE(OpenPath(reader, err));  // the one item was all there was
    EXPECT_EQ(reader.GetFormatID(), Fcc("zzzz"));
    EXPECT_FALSE(fake.Called("AudioFormatGetPropertyInfo 'acif'"));
}

// The first three opens let the trace sites on this path learn that they are off. The fourth takes
// the same path and must not raise the query count, so it has to use the same reader class and
// arguments.
TEST(FormatChoice, TracesAreComposedOnlyWhenTheirLevelIsOnAndAskedForOncePerChange) {
    FakePlatform fake;
    ScriptFile(fake, Pcm(44100, 2, 16));
    TraceCapture trace(5);  // errors only
    for (int i = 0; i < 3; ++i) {
        TestATReader reader;
        ATError err;
        ASSERT_TRUE(OpenPath(reader, err));
    }
    EXPECT_TRUE(trace.records.empty());
    const auto asked = moxcore::debug::TraceEnabledQueryCount();
    TestATReader reader;
    ATError err;
    ASSERT_TRUE(OpenPath(reader, err));
    EXPECT_EQ(moxcore::debug::TraceEnabledQueryCount(), asked);  // the sites remembered
}

}  // namespace
