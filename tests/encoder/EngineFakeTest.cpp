// The encoding engine against the scripted platform: the output description, the encoder's
// settings, every failing step with its error kind, writes and closing.
#include <cstring>

#include <gtest/gtest.h>

#include "DivaradoDudurIzudod/Engine/EncoderEngine.h"
#include "FakeEncoderPlatform.h"
#include "appleaudiotoolbox/WritableFormatCatalogue.h"

namespace {

using namespace encodertest;
using appleaudiotoolbox::ATError;
using DivaradoDudurIzudod::EncoderEngine;
using DivaradoDudurIzudod::MakeInterleavedPCMFormat;
using fakeplatform::FakeConverter;
using fakeplatform::FakeExtFile;
using fakeplatform::FakePlatform;
using fakeplatform::Property;
using fakeplatform::Value;

constexpr int kAACCode = 0x41414320;
constexpr int kAAC1Code = 0x41414331;
constexpr UInt32 kWAVE = 0x57415645;
// A made-up status, so a test can tell that the engine passes on the platform's own code.
constexpr OSStatus kRefused = -12345;

// Reads a recorded property value as T. A wrong size fails the test but does not stop it: a longer
// value is still read from its start, and a shorter one gives a zeroed T.
template <class T>
T ValueOf(const std::vector<UInt8>& bytes) {
    T v{};
    EXPECT_EQ(bytes.size(), sizeof v);
    if (bytes.size() >= sizeof v) std::memcpy(&v, bytes.data(), sizeof v);
    return v;
}

// Each test gets its own fake platform and one converter, which the fake hands out for every file
// the engine creates. Settings written by any engine in a test therefore land in inner, where
// Settings() reads them.
class Engine : public ::testing::Test {
public:
    void SetUp() override {
        // The script goes in before the catalogue is built, because the catalogue is filled from
        // the platform's answers.
        Apply(fake, Script());
        appleaudiotoolbox::BuildWritableFormatCatalogue();
        // The converter inside the files the engine creates.
        AudioStreamBasicDescription pcm = MakeInterleavedPCMFormat(16, 2, 44100);
        AudioStreamBasicDescription aac = CompressedDescription(kAAC, 44100);
        ASSERT_EQ(AudioConverterNew(&pcm, &aac, &converter), noErr);
        inner = fake.LiveConverter(converter);
        fake.extFile.properties.Set(Fcc("acnv"), Value(converter));
        // Drops the calls made by the setup, so that Called and IndexOf see what the test itself
        // causes.
        fake.ClearCalls();
    }
    void TearDown() override { AudioConverterDispose(converter); }

    // The most recently created file, open or already disposed. At least one file must have been
    // created, since back() on an empty list is undefined.
    const FakeExtFile& Created() const { return *fake.ExtFiles().back(); }
    const std::map<UInt32, std::vector<UInt8>>& Settings() const {
        return inner->script.properties.written;
    }
    // The path holds a non-ASCII letter, so a test can check its conversion from UTF-16 to UTF-8.
    bool Initialize(EncoderEngine& engine, int format, int mode, int channels, int rate, int kbps,
                    int quality, int bytes) {
        return engine.Initialize(u"/tmp/enc\u00e9.aac", format, mode, channels, rate, kbps, quality,
                                 bytes);
    }

    FakePlatform fake;
    AudioConverterRef converter = nullptr;
    FakeConverter* inner = nullptr;
};

// The catalogue's description has rate 0 and no channel count, so the 44100 and 2 seen in the file
// format come from the request, while the flags and the 1024 frames per packet come from the
// catalogue. The bit rate of 128 kbps must arrive as 128000, and the quality is not written in
// mode 1.
TEST_F(Engine, HEAACStereoTakesTheCatalogueDescriptionAndTheRequestedSettings) {
    TraceCapture trace;
    {
        EncoderEngine engine;
        ASSERT_TRUE(Initialize(engine, kAAC1Code, 1, 2, 44100, 128, 0, 2));
        const FakeExtFile& file = Created();
        EXPECT_EQ(file.path, "/tmp/enc\xc3\xa9.aac");
        EXPECT_EQ(file.fileType, kADTS);
        EXPECT_EQ(file.flags, 1u);
        EXPECT_EQ(file.fileFormat.mFormatID, kAACHE);
        EXPECT_EQ(file.fileFormat.mFormatFlags, 2u);
        EXPECT_EQ(file.fileFormat.mFramesPerPacket, 1024u);
        EXPECT_EQ(file.fileFormat.mChannelsPerFrame, 2u);
        EXPECT_EQ(file.fileFormat.mSampleRate, 44100.0);
        const AudioStreamBasicDescription& client = file.clientFormat;
        EXPECT_EQ(client.mFormatID, kAudioFormatLinearPCM);
        // 0xC is signed integer (4) plus packed (8). Two channels of 2 bytes make the 4-byte
        // frame.
        EXPECT_EQ(client.mFormatFlags, 0xCu);
        EXPECT_EQ(client.mBytesPerFrame, 4u);
        EXPECT_EQ(client.mBytesPerPacket, 4u);
        EXPECT_EQ(client.mChannelsPerFrame, 2u);
        EXPECT_EQ(client.mBitsPerChannel, 16u);
        EXPECT_EQ(client.mSampleRate, 44100.0);
        // The stereo layout as labels 1 and 2.
        ASSERT_EQ(file.channelLayout.size(), DD_AudioChannelLayoutSize(2));
        const auto* layout = reinterpret_cast<const AudioChannelLayout*>(file.channelLayout.data());
        // Tag 0 means that the channel descriptions define the layout.
        EXPECT_EQ(layout->mChannelLayoutTag, 0u);
        EXPECT_EQ(layout->mChannelDescriptions[0].mChannelLabel, 1u);
        EXPECT_EQ(layout->mChannelDescriptions[1].mChannelLabel, 2u);
        EXPECT_EQ(ValueOf<UInt32>(Settings().at(Fcc("acbf"))), 1u);
        EXPECT_EQ(ValueOf<UInt32>(Settings().at(Fcc("brat"))), 128000u);
        EXPECT_EQ(Settings().count(Fcc("vbrq")), 0u);
        // The value written is itself a null pointer, which makes the ExtAudioFile take up the
        // changes made directly on its converter.
        EXPECT_EQ(ValueOf<const void*>(file.script.properties.written.at(Fcc("accf"))), nullptr);
        // Settings first, then the configuration that applies them.
        EXPECT_LT(fake.IndexOf("AudioConverterSetProperty 'brat'"),
                  fake.IndexOf("ExtAudioFileSetProperty 'accf'"));
    }
    EXPECT_EQ(fake.LiveExtFiles(), 0);  // the destructor disposed the open file
    std::vector<std::string> formats;
    // The search text matches both the client and the output line, so the count of 2 also shows
    // that neither is written twice.
    for (const std::string& line : trace.At(6))
        if (line.find("Format: ") != std::string::npos) formats.push_back(line);
    ASSERT_EQ(formats.size(), 2u);
    EXPECT_EQ(formats[0].rfind("Client Format: ", 0), 0u);
    EXPECT_NE(formats[0].find("16-bit"), std::string::npos) << formats[0];
    EXPECT_EQ(formats[1].rfind("Output Format: ", 0), 0u);
    EXPECT_NE(formats[1].find("'aach'"), std::string::npos) << formats[1];
    EXPECT_EQ(formats[1].back(), '\n');
}

// Mode 3 turns the quality into a 0 to 127 value and ignores the 96 kbps; the other modes write
// the bit rate and ignore the quality. For example, mode 3 with quality 1 writes 64 to 'vbrq',
// while mode 7 is written as 2 with 96000 in 'brat'.
TEST_F(Engine, ModesAndQualities) {
    struct Case {
        int mode, quality;
        UInt32 acbf;
        int vbrq;  // < 0: not set, 'brat' is
    };
    // A mode outside 0 to 3 counts as 2 and any other quality as the highest, as they always
    // have for hosts.
    const Case cases[] = {
        {3, 1, 3, 64},   {3, 0, 3, 0},  {3, 2, 3, 127}, {3, 5, 3, 127}, {3, -1, 3, 127},
        {3, 99, 3, 127}, {0, 1, 0, -1}, {2, 0, 2, -1},  {7, 0, 2, -1},  {-1, 0, 2, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << "/" << c.quality);
        // The engines share one converter, so a value left by the previous case would break the
        // checks that a property was not written.
        inner->script.properties.written.clear();
        EncoderEngine engine;
        ASSERT_TRUE(Initialize(engine, kAACCode, c.mode, 2, 48000, 96, c.quality, 4));
        EXPECT_EQ(ValueOf<UInt32>(Settings().at(Fcc("acbf"))), c.acbf);
        if (c.vbrq >= 0) {
            // The quality as the codec takes it: a whole number, 0 to 127.
            EXPECT_EQ(ValueOf<UInt32>(Settings().at(Fcc("vbrq"))), UInt32(c.vbrq));
            EXPECT_EQ(engine.vbrQuality, float(c.vbrq));
            EXPECT_EQ(Settings().count(Fcc("brat")), 0u);
        } else {
            EXPECT_EQ(ValueOf<UInt32>(Settings().at(Fcc("brat"))), 96000u);
            EXPECT_EQ(Settings().count(Fcc("vbrq")), 0u);
        }
        EXPECT_EQ(Created().clientFormat.mFormatFlags, 0x9u);  // 4 bytes: float
    }
}

// Breaks one platform call at a time and expects the matching kind along with the platform's
// status. Once creation has succeeded, a later failure leaves extAudioFile set, and closing it is
// up to the caller or the destructor. Mode and quality share kind 15.
TEST_F(Engine, EveryFailingStepHasItsKindAndLeavesACreatedFileToClose) {
    struct Case {
        const char* step;
        // Takes the whole fixture because some steps fail in the file's properties and others in
        // the converter's.
        std::function<void(Engine&)> fail;
        // The mode decides which setting is reached: 'vbrq' needs mode 3, and 'brat' needs a mode
        // that uses a bit rate.
        int mode;
        std::uint32_t kind;
        bool created;
    };
    const Case cases[] = {
        {"create", [](Engine& t) { t.fake.extFile.createStatus = kRefused; }, 0, 18, false},
        {"client format",
         [](Engine& t) {
             t.fake.extFile.properties.Set(Fcc("cfmt"), Property().FailSet(kRefused));
         },
         0, 19, true},
        {"converter",
         [](Engine& t) {
             t.fake.extFile.properties.Set(Fcc("acnv"), fakeplatform::Missing(kRefused));
         },
         0, 20, true},
        {"mode",
         [](Engine& t) {
             t.inner->script.properties.Set(Fcc("acbf"), Property().FailSet(kRefused));
         },
         0, 15, true},
        {"quality",
         [](Engine& t) {
             t.inner->script.properties.Set(Fcc("vbrq"), Property().FailSet(kRefused));
         },
         3, 15, true},
        {"bit rate",
         [](Engine& t) {
             t.inner->script.properties.Set(Fcc("brat"), Property().FailSet(kRefused));
         },
         0, 14, true},
        {"configuration",
         [](Engine& t) {
             t.fake.extFile.properties.Set(Fcc("accf"), Property().FailSet(kRefused));
         },
         0, 21, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // Both scripts are saved and put back after the case, so that each case has a single
        // failing step.
        const auto saved = inner->script;
        const auto savedFile = fake.extFile;
        c.fail(*this);
        {
            EncoderEngine engine;
            ATError err;
            const AudioStreamBasicDescription format = CompressedDescription(kAAC, 44100);
            // The listed description has no channel count, so the test fills it in for this
            // lower-level call.
            AudioStreamBasicDescription stereo = format;
            stereo.mChannelsPerFrame = 2;
            EXPECT_FALSE(engine.CreateOutputFile("/tmp/x.aac", kADTS, {100, 101}, 2, stereo, err,
                                                 c.mode, 128000, 64));
            EXPECT_EQ(err.kind, c.kind);
            EXPECT_EQ(err.status, kRefused);
            EXPECT_EQ(engine.extAudioFile != nullptr, c.created);
            // Counted before the second engine runs, as that one also keeps its file open until
            // its destructor.
            EXPECT_EQ(fake.LiveExtFiles(), c.created ? 1 : 0);
            // The host form reports the same failure as false.
            EncoderEngine other;
            EXPECT_FALSE(Initialize(other, kAACCode, c.mode, 2, 44100, 128, 1, 2));
            ATError closed;
            // Closing succeeds even in the "create" case, where there is no file to close.
            EXPECT_TRUE(engine.CloseOutputFile(closed));
            EXPECT_EQ(engine.extAudioFile, nullptr);
        }
        EXPECT_EQ(fake.LiveExtFiles(), 0);
        inner->script = saved;
        fake.extFile = savedFile;
    }
}

// Each refusal must come before ExtAudioFileCreateWithURL, because creating a file erases what is
// already at the path. The same engine then accepts a mono request, so a refusal does not spoil it
// for later use.
TEST_F(Engine, RefusesFormatsAndChannelCountsItCannotTakeBeforeCreatingAFile) {
    EncoderEngine engine;
    EXPECT_FALSE(Initialize(engine, 0x41414333, 0, 2, 44100, 128, 0, 2));
    EXPECT_FALSE(Initialize(engine, 0x41414332, 0, 2, 44100, 128, 0, 2));  // 'aacp': absent
    EXPECT_FALSE(Initialize(engine, kAACCode, 0, 3, 44100, 128, 0, 2));    // no 3-channel layout
    EXPECT_FALSE(Initialize(engine, kAACCode, 0, -2, 44100, 128, 0, 2));
    EXPECT_FALSE(fake.Called("ExtAudioFileCreateWithURL"));
    EXPECT_TRUE(fake.ExtFiles().empty());
    EXPECT_TRUE(Initialize(engine, kAACCode, 0, 1, 44100, 128, 0, 2));
    EXPECT_EQ(Created().fileFormat.mChannelsPerFrame, 1u);
    // The 12 bytes are the tag, the bitmap and the description count, 4 bytes each.
    EXPECT_EQ(Created().channelLayout.size(), 12u);  // mono: the tag, no descriptions
}

// The frame count is the byte count divided by the 4-byte frame, rounded down, and the remainder
// is not carried into the next write. Whole frames per call are therefore up to the caller: 10
// bytes give 2 frames and 3 bytes give none.
TEST_F(Engine, WritesWholeFramesAndDropsATrailingPartialFrame) {
    EncoderEngine engine;
    ASSERT_TRUE(Initialize(engine, kAACCode, 0, 2, 44100, 128, 0, 2));
    ATError err;
    // 10 bytes of 4-byte frames: 2 frames, the whole buffer handed over.
    const std::uint8_t first[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    ASSERT_TRUE(engine.WriteInterleaved(sizeof first, first, err));
    EXPECT_EQ(Created().writtenFrames, 2);
    EXPECT_EQ(engine.bufferList.mBuffers[0].mDataByteSize, 10u);
    // The engine passes the caller's pointer straight on, without a copy of its own.
    EXPECT_EQ(engine.bufferList.mBuffers[0].mData, static_cast<const void*>(first));
    // The next write starts a frame of its own: the 2 bytes of slack were not kept.
    const std::uint8_t second[8] = {10, 11, 12, 13, 14, 15, 16, 17};
    ASSERT_TRUE(engine.WriteInterleaved(sizeof second, second, err));
    EXPECT_EQ(Created().writtenFrames, 4);
    // A reference, so it also shows the bytes of the writes that follow.
    const std::vector<UInt8>& bytes = Created().writtenBytes;
    // The fake records the whole buffer of each call, slack included: 10 + 8 = 18, with the second
    // write starting at offset 10.
    ASSERT_EQ(bytes.size(), 18u);
    EXPECT_EQ(std::vector<UInt8>(bytes.begin() + 10, bytes.end()),
              (std::vector<UInt8>{10, 11, 12, 13, 14, 15, 16, 17}));
    // Less than a frame writes no frame, and leaves nothing for later.
    const std::uint8_t three[3] = {18, 19, 20};
    ASSERT_TRUE(engine.WriteInterleaved(sizeof three, three, err));
    ASSERT_TRUE(engine.WriteInterleaved(0, nullptr, err));
    EXPECT_EQ(Created().writtenFrames, 4);
    const std::uint8_t last[4] = {21, 22, 23, 24};
    ASSERT_TRUE(engine.WriteInterleaved(sizeof last, last, err));
    EXPECT_EQ(Created().writtenFrames, 5);
    EXPECT_EQ(std::vector<UInt8>(bytes.end() - 4, bytes.end()),
              (std::vector<UInt8>{21, 22, 23, 24}));
}

// Kind 1 stands for a write with no open file, 23 for a failed write and 24 for a failed close.
TEST_F(Engine, WritesFailWithTheirKind) {
    EncoderEngine engine;
    ATError err;
    const std::uint8_t data[8] = {};
    EXPECT_FALSE(engine.WriteInterleaved(sizeof data, data, err));  // nothing created
    EXPECT_EQ(err.kind, 1u);
    ASSERT_TRUE(Initialize(engine, kAACCode, 0, 2, 44100, 128, 0, 2));
    // Reset before each step, so that a kind left from the step before cannot satisfy the check.
    err = {};
    // Null data is refused when the size is not zero; a write of 0 bytes from null succeeds.
    EXPECT_FALSE(engine.WriteInterleaved(8, nullptr, err));
    EXPECT_EQ(err.kind, 23u);
    // Changes the file that is already open, whereas fake.extFile scripts the files created later.
    fake.LiveExtFile(engine.extAudioFile)->script.writeStatus = kRefused;
    err = {};
    EXPECT_FALSE(engine.WriteInterleaved(sizeof data, data, err));
    EXPECT_EQ(err.kind, 23u);
    EXPECT_EQ(err.status, kRefused);
    fake.LiveExtFile(engine.extAudioFile)->script.disposeStatus = kRefused;
    err = {};
    EXPECT_FALSE(engine.CloseOutputFile(err));
    EXPECT_EQ(err.kind, 24u);
    EXPECT_EQ(err.status, kRefused);
    // The handle is dropped even though disposal failed, so a second close has nothing to dispose
    // and succeeds.
    EXPECT_EQ(engine.extAudioFile, nullptr);
    err = {};
    EXPECT_TRUE(engine.CloseOutputFile(err));
    EXPECT_FALSE(engine.WriteInterleaved(sizeof data, data, err));
    EXPECT_EQ(err.kind, 1u);
}

TEST_F(Engine, SampleWidthsOtherThanOneToFourBytesAreRefused) {
    for (int bytes : {0, 5, 8, -1}) {
        EncoderEngine engine;
        EXPECT_FALSE(Initialize(engine, kAACCode, 0, 2, 44100, 128, 0, bytes)) << bytes;
    }
    EXPECT_FALSE(fake.Called("ExtAudioFileCreateWithURL"));
}

// Initialize refuses a width of 0, so this goes through CreateOutputFile to get a frame size of 0.
// The write must then fail with kind 23 before it reaches the platform, since a frame count cannot
// be had by dividing by zero.
TEST_F(Engine, ZeroBytesPerFrameWritesNothing) {
    EncoderEngine engine;
    fake.extFile.properties.Set(Fcc("cfmt"), Property());
    ATError err;
    AudioStreamBasicDescription stereo = CompressedDescription(kAAC, 44100);
    stereo.mChannelsPerFrame = 2;
    ASSERT_TRUE(
        engine.CreateOutputFile("/tmp/x.aac", kADTS, {100, 101}, 0, stereo, err, 0, 128000, 0));
    EXPECT_EQ(engine.clientFormat.mBytesPerFrame, 0u);
    const std::uint8_t data[8] = {};
    fake.ClearCalls();
    EXPECT_FALSE(engine.WriteInterleaved(sizeof data, data, err));
    EXPECT_EQ(err.kind, 23u);
    EXPECT_FALSE(fake.Called("ExtAudioFileWrite"));
}

TEST_F(Engine, ASecondFileClosesTheFirst) {
    EncoderEngine engine;
    ASSERT_TRUE(Initialize(engine, kAACCode, 0, 2, 44100, 128, 0, 2));
    // Taken while the first file is open, so an equal count later means that replacing the file
    // released as many objects as it made.
    const long cfObjects = CFDebugLiveObjectCount();
    ASSERT_TRUE(Initialize(engine, kAACCode, 0, 2, 44100, 128, 0, 2));
    // The list keeps disposed files too, which is why the live count is checked separately.
    EXPECT_EQ(fake.ExtFiles().size(), 2u);
    EXPECT_EQ(fake.LiveExtFiles(), 1);
    EXPECT_FALSE(fake.ExtFiles()[0]->alive);
    EXPECT_EQ(CFDebugLiveObjectCount(), cfObjects);  // one URL, the earlier one released
}

// Flags 3 are erase (1) plus no page alignment (2), where the ADTS file has just 1. The converter
// is never asked for, so the zero mode, bit rate and quality go nowhere. Three bytes times two
// channels give the 6-byte frame.
TEST_F(Engine, WaveFilesAreNotPageAlignedAndFormatsWithoutModesAreNotConfigured) {
    EncoderEngine engine;
    ATError err;
    const AudioStreamBasicDescription pcm = MakeInterleavedPCMFormat(24, 2, 48000);
    ASSERT_TRUE(engine.CreateOutputFile("/tmp/x.wav", kWAVE, {100, 101}, 3, pcm, err, 0, 0, 0));
    EXPECT_EQ(Created().flags, 3u);
    EXPECT_FALSE(fake.Called("ExtAudioFileGetProperty 'acnv'"));
    EXPECT_EQ(Created().clientFormat.mBytesPerFrame, 6u);
}

// Frames are bits / 8, rounded down, times 3 channels: 24 bits give 9 bytes, and 12 bits give 1
// byte a sample, so 3. Eight bits are unsigned (0x8, packed alone), 16 and 24 signed integer
// (0xC), and every other width here is float (0x9). A width of 64 comes out as 32 bits.
TEST(InterleavedPCMFormat, BitsGiveTheirFlagsAndSizes) {
    struct Case {
        UInt32 bits, flags, bitsPerChannel, bytesPerFrame;
    };
    const Case cases[] = {
        {8, 0x8, 8, 3},    {16, 0xC, 16, 6},  {24, 0xC, 24, 9}, {32, 0x9, 32, 12},
        {64, 0x9, 32, 12}, {40, 0x9, 40, 15}, {0, 0x9, 0, 0},   {12, 0x9, 12, 3},
    };
    for (const Case& c : cases) {
        const AudioStreamBasicDescription d = MakeInterleavedPCMFormat(c.bits, 3, 22050);
        EXPECT_EQ(d.mFormatFlags, c.flags) << c.bits;
        EXPECT_EQ(d.mBitsPerChannel, c.bitsPerChannel) << c.bits;
        EXPECT_EQ(d.mBytesPerFrame, c.bytesPerFrame) << c.bits;
        EXPECT_EQ(d.mBytesPerPacket, c.bytesPerFrame) << c.bits;
        EXPECT_EQ(d.mFramesPerPacket, 1u);
        EXPECT_EQ(d.mChannelsPerFrame, 3u);
        EXPECT_EQ(d.mFormatID, kAudioFormatLinearPCM);
        EXPECT_EQ(d.mSampleRate, 22050.0);
        EXPECT_EQ(d.mReserved, 0u);
    }
}

}  // namespace
