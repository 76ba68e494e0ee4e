// AudioFile properties: sizes, values and statuses, and packet reads.
#include <algorithm>
#include <cstring>

#include "AtTest.h"
#include "ClaimFixtures.h"

using namespace audiofiles;

namespace {

// Opens generated or hand-built audio files through the AudioFile and ExtAudioFile calls and
// compares the answers with figures known from the generating command or reported by ffprobe and
// ffmpeg. A test obtains a path, opens it into an OpenFile, then asks for sizes, values or
// packets. ASSERT guards the steps that later lines depend on, while EXPECT lets the remaining
// checks run. Results that a call must write are often preset to a wrong value, so that a call
// which leaves them alone is noticed. Two tests share the stereo WAV made by the first command, so
// their expected numbers depend on the same rate, length and sample size.
const char kStereoWav[] = "sox -R -V1 -n -r 44100 -c 2 -b 16 {out} synth 0.5 whitenoise";
// Both 5.1 commands copy one noise channel into all six, so the files serve to test the layout,
// not the sound. The WAV is expected to report a channel bitmap and the CAF a layout tag.
const char kFiveOneWav[] =
    "ffmpeg -nostdin -v error -f lavfi -i anoisesrc=d=0.25:seed=2 -af "
    "pan='5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0' -c:a pcm_s16le -y {out}";
const char kFiveOneCaf[] =
    "ffmpeg -nostdin -v error -f lavfi -i anoisesrc=d=0.25:seed=2 -af "
    "pan='5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0' -c:a pcm_s24be -y {out}";

// T must have exactly the property's size, since sizeof T is what the call is offered: a UInt32
// for an 8-byte count would be refused. A refusal is recorded without stopping the test, and the
// zeroed value is returned.
template <typename T>
T Get(AudioFileID f, AudioFilePropertyID id) {
    T value{};
    UInt32 size = sizeof value;
    EXPECT_EQ(AudioFileGetProperty(f, id, &size, &value), noErr) << StatusText(OSStatus(id));
    return value;
}

// The status goes back through the pointer, so callers can also ask about properties that should
// be absent. Writability starts at 1 and is checked only on success; finding 0 then shows that the
// call filled it in.
UInt32 InfoSize(AudioFileID f, AudioFilePropertyID id, OSStatus* status) {
    UInt32 size = 0, writable = 1;
    *status = AudioFileGetPropertyInfo(f, id, &size, &writable);
    if (*status == noErr) {
        EXPECT_EQ(writable, 0u);
    }
    return size;
}

TEST(FileProperties, SizesAndValuesOfAPcmFile) {
    const std::string path = ddtest::Fixture("atpcm-prop-s16.wav", kStereoWav);
    ASSERT_FALSE(path.empty());
    OpenFile f;
    ASSERT_EQ(OpenPath(path, &f.file), noErr);
    // Sizes in bytes: 40 is one AudioStreamBasicDescription, and 48 is one format list item, its
    // 40-byte description and 4-byte layout tag padded to a multiple of 8.
    struct Fixed {
        AudioFilePropertyID id;
        UInt32 size;
    } fixed[] = {{kAudioFilePropertyFileFormat, 4},
                 {kAudioFilePropertyDataFormat, 40},
                 {kAudioFilePropertyPacketSizeUpperBound, 4},
                 {kAudioFilePropertyEstimatedDuration, 8},
                 {kAudioFilePropertyBitRate, 4},
                 {kAudioFilePropertyAudioDataPacketCount, 8},
                 {kAudioFilePropertyAudioDataByteCount, 8},
                 {kAudioFilePropertyFormatList, 48}};
    for (const Fixed& p : fixed) {
        OSStatus st = 0;
        EXPECT_EQ(InfoSize(f.file, p.id, &st), p.size) << StatusText(OSStatus(p.id));
        EXPECT_EQ(st, noErr);
    }
    EXPECT_EQ(Get<UInt32>(f.file, kAudioFilePropertyFileFormat), kAudioFileWAVEType);
    EXPECT_EQ(Get<UInt32>(f.file, kAudioFilePropertyPacketSizeUpperBound), 4u);
    // 44100 frames a second of 2 channels at 16 bits give 1411200 bits a second. Half a second is
    // 22050 frames, each a packet of 4 bytes, hence 88200 bytes below.
    EXPECT_EQ(Get<UInt32>(f.file, kAudioFilePropertyBitRate), 1411200u);
    EXPECT_DOUBLE_EQ(Get<Float64>(f.file, kAudioFilePropertyEstimatedDuration), 0.5);
    EXPECT_EQ(Get<UInt64>(f.file, kAudioFilePropertyAudioDataPacketCount), 22050u);
    EXPECT_EQ(Get<UInt64>(f.file, kAudioFilePropertyAudioDataByteCount), 88200u);

    // Absent and unknown properties.
    const AudioFilePropertyID absent[] = {kAudioFilePropertyMagicCookieData,
                                          kAudioFilePropertyPacketTableInfo,
                                          kAudioFilePropertyChannelLayout, 0x7a7a7a7a};
    for (AudioFilePropertyID id : absent) {
        OSStatus st = 0;
        InfoSize(f.file, id, &st);
        EXPECT_EQ(st, kAudioFileUnsupportedPropertyError) << StatusText(OSStatus(id));
        // 64 bytes hold a packet table (16) or a layout with one description (32), so the refusal
        // concerns the property and not a short buffer.
        uint8_t buffer[64];
        UInt32 size = sizeof buffer;
        EXPECT_EQ(AudioFileGetProperty(f.file, id, &size, buffer),
                  kAudioFileUnsupportedPropertyError);
    }
    // Fixed sizes must be exact.
    AudioStreamBasicDescription d[2];
    // One byte under, one byte over and nothing at all. The array of two descriptions leaves real
    // room for the 41 bytes claimed.
    for (UInt32 size : {39u, 41u, 0u}) {
        UInt32 s = size;
        EXPECT_EQ(AudioFileGetProperty(f.file, kAudioFilePropertyDataFormat, &s, d),
                  kAudioFileBadPropertySizeError);
    }
    // Too much room is refused as well: the bit rate is 4 bytes, and 8 are offered.
    UInt64 wide = 0;
    UInt32 s = 8;
    EXPECT_EQ(AudioFileGetProperty(f.file, kAudioFilePropertyBitRate, &s, &wide),
              kAudioFileBadPropertySizeError);
    // The format list gives the whole items that fit and says how much it used.
    AudioFormatListItem items[2];
    // Room for two items, 96 bytes, is offered; the file has one, so the size comes back as 48.
    s = sizeof items;
    ASSERT_EQ(AudioFileGetProperty(f.file, kAudioFilePropertyFormatList, &s, items), noErr);
    EXPECT_EQ(s, 48u);
    const AudioStreamBasicDescription format = DataFormat(f.file);
    EXPECT_EQ(std::memcmp(&items[0].mASBD, &format, 40), 0);
    // One byte short of an item: no whole item fits, and the call still succeeds with a size of 0,
    // unlike the fixed-size properties above.
    s = 47;
    ASSERT_EQ(AudioFileGetProperty(f.file, kAudioFilePropertyFormatList, &s, items), noErr);
    EXPECT_EQ(s, 0u);
}

TEST(FileProperties, ChannelLayouts) {
    {
        const std::string path = ddtest::Fixture("atpcm-prop-51.wav", kFiveOneWav);
        ASSERT_FALSE(path.empty());
        OpenFile f;
        ASSERT_EQ(OpenPath(path, &f.file), noErr);
        OSStatus st = 0;
        // 12 bytes are the tag, the bitmap and the description count. No description follows, so
        // the size is less than sizeof(AudioChannelLayout), which includes one.
        ASSERT_EQ(InfoSize(f.file, kAudioFilePropertyChannelLayout, &st), 12u);
        AudioChannelLayout l{};
        UInt32 size = 12;
        ASSERT_EQ(AudioFileGetProperty(f.file, kAudioFilePropertyChannelLayout, &size, &l), noErr);
        EXPECT_EQ(l.mChannelLayoutTag, kAudioChannelLayoutTag_UseChannelBitmap);
        // Six low bits set, one for each of the six channels.
        EXPECT_EQ(l.mChannelBitmap, 0x3Fu);
        EXPECT_EQ(l.mNumberChannelDescriptions, 0u);
    }
    {
        const std::string path = ddtest::Fixture("atpcm-prop-51.caf", kFiveOneCaf);
        ASSERT_FALSE(path.empty());
        OpenFile f;
        ASSERT_EQ(OpenPath(path, &f.file), noErr);
        AudioChannelLayout l{};
        // Here the whole structure's size is offered, more than the 12 bytes needed. The call
        // accepts it and lowers the size to what it wrote.
        UInt32 size = sizeof l;
        ASSERT_EQ(AudioFileGetProperty(f.file, kAudioFilePropertyChannelLayout, &size, &l), noErr);
        EXPECT_EQ(size, 12u);
        EXPECT_EQ(l.mChannelLayoutTag, kAudioChannelLayoutTag_MPEG_5_1_A);
        AudioFormatListItem item{};
        size = sizeof item;
        // The format list must carry the same tag as the layout property, so the two answers
        // cannot disagree.
        ASSERT_EQ(AudioFileGetProperty(f.file, kAudioFilePropertyFormatList, &size, &item), noErr);
        EXPECT_EQ(item.mChannelLayoutTag, kAudioChannelLayoutTag_MPEG_5_1_A);
    }
}

// A layout that names another channel count than the format's describes some other stream:
// it is left out, and the file reads as one without a layout.
TEST(FileProperties, ChannelLayoutsNamingAnotherCountAreLeftOut) {
    using claimtest::Pcm;
    const Pcm stereo{44100, 2, 100};
    // Each file has two channels, so a layout is kept only when it also counts two. A mask counts
    // its set bits: 0x3 gives 2, 0x3F gives 6. A tag holds its count in the low 16 bits:
    // 0x00650002 gives 2, 0x00790006 gives 6. With tag 0, the number of descriptions is the count.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool kept;
    } cases[] = {
        {"mask 0x3", claimtest::Wave(stereo, 44100, 0x3), true},
        {"mask 0xFFFFFFFF", claimtest::Wave(stereo, 44100, 0xFFFFFFFF), false},
        {"mask 0x3F", claimtest::Wave(stereo, 44100, 0x3F), false},
        {"mask 0x1", claimtest::Wave(stereo, 44100, 0x1), false},
        {"two descriptions", claimtest::Caf(stereo, 44100, claimtest::ChanBody(0, 2)), true},
        {"100000 descriptions", claimtest::Caf(stereo, 44100, claimtest::ChanBody(0, 100000)),
         false},
        {"stereo tag", claimtest::Caf(stereo, 44100, claimtest::ChanBody(0x00650002, 0)), true},
        {"tag 0xFFFFFFFF", claimtest::Caf(stereo, 44100, claimtest::ChanBody(0xFFFFFFFF, 0)),
         false},
        {"5.1 tag", claimtest::Caf(stereo, 44100, claimtest::ChanBody(0x00790006, 0)), false},
    };
    const std::string dir = ddtest::TempDir("atpcm-prop-layouts");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = claimtest::Write(dir + "/file", c.bytes);
        OpenFile f;
        ASSERT_EQ(OpenPath(path, &f.file), noErr);
        UInt32 size = 0;
        const OSStatus st =
            AudioFileGetPropertyInfo(f.file, kAudioFilePropertyChannelLayout, &size, nullptr);
        // Comparing the texts instead of the numbers makes a failure readable.
        EXPECT_EQ(
            StatusText(st),
            StatusText(c.kept ? OSStatus(noErr) : OSStatus(kAudioFileUnsupportedPropertyError)));
        AudioFormatListItem item{};
        size = sizeof item;
        ASSERT_EQ(AudioFileGetProperty(f.file, kAudioFilePropertyFormatList, &size, &item), noErr);
        // With the layout left out, the item's tag is the unknown one with the format's own
        // channel count, 2, in its low bits.
        if (!c.kept) {
            EXPECT_EQ(item.mChannelLayoutTag, kAudioChannelLayoutTag_Unknown | 2);
        }
        EXPECT_EQ(DataFormat(f.file).mChannelsPerFrame, 2u);
    }
}

TEST(FileProperties, PacketReads) {
    const std::string path = ddtest::Fixture("atpcm-prop-s16.wav", kStereoWav);
    ASSERT_FALSE(path.empty());
    // The file's raw bytes are the reference: packet n of this PCM file starts at the data offset
    // plus 4n.
    const std::vector<uint8_t> file = ddtest::ReadFile(path);
    OpenFile f;
    ASSERT_EQ(OpenPath(path, &f.file), noErr);
    const SInt64 offset = Get<SInt64>(f.file, kAudioFilePropertyDataOffset);
    std::vector<uint8_t> buffer(400);
    AudioStreamPacketDescription descs[100];
    // The packet count passed in is also the capacity of the descriptions, so 100 must not exceed
    // the array. The 40 bytes are the tighter limit: 40 / 4 = 10 packets, starting at packet 5,
    // which is byte 20 of the audio.
    UInt32 bytes = 40, packets = 100;
    ASSERT_EQ(AudioFileReadPacketData(f.file, false, &bytes, descs, 5, &packets, buffer.data()),
              noErr);
    EXPECT_EQ(packets, 10u);  // as many as the bytes hold
    EXPECT_EQ(bytes, 40u);
    EXPECT_EQ(std::memcmp(buffer.data(), &file[size_t(offset) + 20], 40), 0);
    // Start offsets count from the beginning of the buffer, not of the file: the fourth packet
    // read is at 3 * 4 = 12.
    EXPECT_EQ(descs[3].mStartOffset, 12);
    EXPECT_EQ(descs[3].mDataByteSize, 4u);
    // A partial packet is not delivered: 39 bytes hold 9 whole packets, 36 bytes. Packets of
    // constant size need no descriptions, so null is accepted.
    bytes = 39, packets = 100;
    ASSERT_EQ(AudioFileReadPacketData(f.file, false, &bytes, nullptr, 0, &packets, buffer.data()),
              noErr);
    EXPECT_EQ(packets, 9u);
    EXPECT_EQ(bytes, 36u);
    // The last packets, then nothing.
    bytes = 400, packets = 100;
    ASSERT_EQ(
        AudioFileReadPacketData(f.file, false, &bytes, nullptr, 22045, &packets, buffer.data()),
        noErr);
    // Packets 22045 to 22049 are left, so the count drops from 100 to 5.
    EXPECT_EQ(packets, 5u);
    bytes = 400, packets = 100;
    ASSERT_EQ(
        AudioFileReadPacketData(f.file, false, &bytes, nullptr, 22050, &packets, buffer.data()),
        noErr);
    // Starting exactly at the end is a success with nothing read, which is how a reading loop
    // learns to stop. A negative start, below, is an error.
    EXPECT_EQ(packets, 0u);
    EXPECT_EQ(bytes, 0u);
    bytes = 400, packets = 100;
    EXPECT_NE(AudioFileReadPacketData(f.file, false, &bytes, nullptr, -1, &packets, buffer.data()),
              noErr);
}

// Packet tables of CAF files: the table, cookie and variable-size packets as ffprobe sees
// them (decoding them is for the compressed-format decoders).
void CheckCafPacketTable(const std::string& path, int64_t validFrames) {
    OpenFile f;
    ASSERT_EQ(OpenPath(path, &f.file), noErr);
    EXPECT_EQ(FileType(f.file), kAudioFileCAFType);
    const AudioStreamBasicDescription d = DataFormat(f.file);
    EXPECT_EQ(d.mFormatID, kAudioFormatAppleLossless);
    // Zero bytes per packet means that the size varies, so readers must take each size from the
    // descriptions.
    EXPECT_EQ(d.mBytesPerPacket, 0u);
    EXPECT_EQ(std::to_string(d.mChannelsPerFrame), ddtest::FfprobeStream(path, "channels"));
    OSStatus st = 0;
    EXPECT_GT(InfoSize(f.file, kAudioFilePropertyMagicCookieData, &st), 0u);
    EXPECT_EQ(st, noErr);
    // The valid frames, with priming and remainder, fill the packets: the length ffprobe
    // reports.
    const auto table = Get<AudioFilePacketTableInfo>(f.file, kAudioFilePropertyPacketTableInfo);
    EXPECT_EQ(table.mNumberValidFrames, validFrames);
    EXPECT_EQ(
        std::to_string(table.mNumberValidFrames + table.mPrimingFrames + table.mRemainderFrames),
        ddtest::FfprobeStream(path, "duration_ts"));

    const std::string listed = ddtest::RunOutput(
        "ffprobe -v error -select_streams a:0 -show_entries packet=size -of csv=p=0 " +
        ddtest::Quote(path));
    std::vector<UInt32> sizes;
    // One size per line. Empty lines are skipped, and a last line without a newline still counts.
    for (size_t at = 0; at < listed.size();) {
        size_t end = listed.find('\n', at);
        if (end == std::string::npos) end = listed.size();
        if (end > at) sizes.push_back(UInt32(std::stoul(listed.substr(at, end - at))));
        at = end + 1;
    }
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(Get<UInt64>(f.file, kAudioFilePropertyAudioDataPacketCount), sizes.size());
    const UInt32 bound = Get<UInt32>(f.file, kAudioFilePropertyPacketSizeUpperBound);
    // The bound must be the largest packet itself, not merely some value above it.
    EXPECT_EQ(bound, *std::max_element(sizes.begin(), sizes.end()));
    std::vector<uint8_t> buffer(65536);
    // As many descriptions as largest-size packets fit in the buffer, so a read is limited by the
    // count and not by the bytes. With a bound of 5000, 13 packets need at most 65000 of the 65536
    // bytes.
    std::vector<AudioStreamPacketDescription> descs(65536 / bound);
    std::vector<UInt32> read;
    // n goes in as the capacity and comes out as the packets read, so it is set afresh each time
    // round and p advances by what actually arrived.
    for (SInt64 p = 0;;) {
        UInt32 bytes = UInt32(buffer.size()), n = UInt32(descs.size());
        ASSERT_EQ(
            AudioFileReadPacketData(f.file, false, &bytes, descs.data(), p, &n, buffer.data()),
            noErr);
        if (n == 0) break;
        for (UInt32 i = 0; i < n; ++i) read.push_back(descs[i].mDataByteSize);
        p += n;
    }
    // Every packet must appear once and in order, across the boundaries between reads.
    EXPECT_EQ(read, sizes);
    // Packets of varying size cannot be read without their descriptions.
    UInt32 bytes = UInt32(buffer.size()), n = 4;
    EXPECT_NE(AudioFileReadPacketData(f.file, false, &bytes, nullptr, 0, &n, buffer.data()), noErr);
}

TEST(FileProperties, CafPacketTableFromFfmpeg) {
    // One second is about 44100 frames, or 10.8 packets of 4096. The last packet is thus only
    // partly sound, yet the expected count includes it in full.
    const std::string path = ddtest::Fixture(
        "atpcm-prop-alac.caf",
        "ffmpeg -nostdin -v error -f lavfi -i anoisesrc=d=1:seed=6 -ac 2 -ar 44100 -c:a alac "
        "-f caf -y {out}");
    ASSERT_FALSE(path.empty());
    // ffmpeg's muxer records every frame of its packets as valid (11 packets of 4096).
    CheckCafPacketTable(path, 45056);
}

TEST(FileProperties, CafPacketTableOfCorpusFiles) {
    DD_REQUIRE_CORPUS();
    const std::string dir = ddtest::CorpusDir() + "/audiofile-test-media/alac";
    for (const char* name : {"sine16.caf", "sine24-4channel.caf"}) {
        SCOPED_TRACE(name);
        // An ASSERT that fails in the helper ends only that call, so the next file is still
        // checked.
        CheckCafPacketTable(dir + "/" + name, 220500);  // the manifest's frames
    }
}

}  // namespace

namespace {

TEST(ExtAudioFileProperties, SizesStatusesAndClientFormats) {
    const std::string path = ddtest::Fixture(
        "atpcm-prop-alaw.wav", "sox -R -V1 -n -r 8000 -c 2 -e a-law {out} synth 0.5 whitenoise");
    ASSERT_FALSE(path.empty());
    OpenFile f;
    ASSERT_EQ(OpenPath(path, &f.file), noErr);
    ExtAudioFileRef writing = nullptr;
    // Wrapping for writing must fail and leave the reference null; the same file is then wrapped
    // for reading.
    EXPECT_NE(ExtAudioFileWrapAudioFileID(f.file, true, &writing), noErr);
    EXPECT_EQ(writing, nullptr);
    ASSERT_EQ(ExtAudioFileWrapAudioFileID(f.file, false, &f.ext), noErr);

    struct Shape {
        ExtAudioFilePropertyID id;
        UInt32 size;
        bool writable;
    } shapes[] = {{kExtAudioFileProperty_FileDataFormat, 40, false},
                  {kExtAudioFileProperty_ClientDataFormat, 40, true},
                  {kExtAudioFileProperty_FileLengthFrames, 8, false},
                  {kExtAudioFileProperty_AudioConverter, sizeof(AudioConverterRef), false}};
    for (const Shape& s : shapes) {
        UInt32 size = 0;
        // Starts as the opposite of the expected answer, so a call that does not write it fails
        // the check.
        Boolean writable = !s.writable;
        ASSERT_EQ(ExtAudioFileGetPropertyInfo(f.ext, s.id, &size, &writable), noErr);
        EXPECT_EQ(size, s.size);
        EXPECT_EQ(bool(writable), s.writable);
    }
    UInt32 size = 0;
    EXPECT_EQ(ExtAudioFileGetPropertyInfo(f.ext, 0x7a7a7a7a, &size, nullptr),
              kExtAudioFileError_InvalidProperty);
    SInt64 frames = 0;
    size = 4;
    EXPECT_EQ(
        ExtAudioFileGetProperty(f.ext, kExtAudioFileProperty_FileLengthFrames, &size, &frames),
        kExtAudioFileError_InvalidPropertySize);
    // Half a second at 8000 frames a second.
    EXPECT_EQ(FileFrames(f.ext), 4000);
    const AudioStreamBasicDescription file = DataFormat(f.file);
    // Even the file's own, unchanged format is refused, in line with the property being reported
    // as not writable.
    EXPECT_NE(ExtAudioFileSetProperty(f.ext, kExtAudioFileProperty_FileDataFormat, 40, &file),
              noErr);

    // Companded files have no converter until the client asks for linear PCM.
    AudioConverterRef converter = reinterpret_cast<AudioConverterRef>(1);
    size = sizeof converter;
    ASSERT_EQ(
        ExtAudioFileGetProperty(f.ext, kExtAudioFileProperty_AudioConverter, &size, &converter),
        noErr);
    EXPECT_EQ(converter, nullptr);
    int16_t samples[64];
    // One interleaved buffer of two channels: 64 samples are 32 frames, twice the 16 asked for.
    AudioBufferList list{1, {{2, sizeof samples, samples}}};
    UInt32 n = 16;
    EXPECT_EQ(ExtAudioFileRead(f.ext, &n, &list), kExtAudioFileError_NonPCMClientFormat);
    // The refused read must also clear the frame count, so a caller does not take stale samples
    // for audio.
    EXPECT_EQ(n, 0u);

    AudioStreamBasicDescription client{8000,
                                       kAudioFormatLinearPCM,
                                       kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked,
                                       4,
                                       1,
                                       4,
                                       2,
                                       16,
                                       0};
    // Each wrong format is the good one with a single property changed, so the refusal can be
    // traced to it.
    AudioStreamBasicDescription wrong = client;
    wrong.mSampleRate = 16000;
    EXPECT_EQ(ExtAudioFileSetProperty(f.ext, kExtAudioFileProperty_ClientDataFormat, 40, &wrong),
              kAudioConverterErr_FormatNotSupported);
    wrong = client;
    // The frame and packet sizes follow the channel count, keeping the description consistent: one
    // channel of 2 bytes. Only the change of channels is left to object to.
    wrong.mChannelsPerFrame = 1, wrong.mBytesPerFrame = wrong.mBytesPerPacket = 2;
    EXPECT_EQ(ExtAudioFileSetProperty(f.ext, kExtAudioFileProperty_ClientDataFormat, 40, &wrong),
              kAudioConverterErr_FormatNotSupported);
    wrong = client;
    // A client format that is not linear PCM has its own status, the same one the read without a
    // client format gave.
    wrong.mFormatID = kAudioFormatULaw;
    EXPECT_EQ(ExtAudioFileSetProperty(f.ext, kExtAudioFileProperty_ClientDataFormat, 40, &wrong),
              kExtAudioFileError_NonPCMClientFormat);
    ASSERT_EQ(ExtAudioFileSetProperty(f.ext, kExtAudioFileProperty_ClientDataFormat, 40, &client),
              noErr);
    // The failed read set the count to 0, so it is set again. That read must not have moved the
    // position, since these samples are compared from the first frame of the reference.
    n = 16;
    ASSERT_EQ(ExtAudioFileRead(f.ext, &n, &list), noErr);
    EXPECT_EQ(n, 16u);
    // 16-bit A-law expansion is exact: the float decode is these values over 32768.
    const std::vector<float> reference = ddtest::FfmpegDecodeF32(path);
    // 16 frames of 2 channels are 32 samples. A 16-bit integer over 32768 is exact in a float, so
    // equality needs no tolerance.
    for (int i = 0; i < 32; ++i) EXPECT_EQ(samples[i] / 32768.0f, reference[size_t(i)]);
}

TEST(FileGlobalInfo, ReadableTypesAndNames) {
    UInt32 size = 0;
    ASSERT_EQ(AudioFileGetGlobalInfoSize(kAudioFileGlobalInfo_ReadableTypes, 0, nullptr, &size),
              noErr);
    // The size is in bytes and each type is a 4-byte UInt32.
    std::vector<UInt32> types(size / 4);
    ASSERT_EQ(
        AudioFileGetGlobalInfo(kAudioFileGlobalInfo_ReadableTypes, 0, nullptr, &size, types.data()),
        noErr);
    for (UInt32 t : {kAudioFileWAVEType, kAudioFileAIFFType, kAudioFileAIFCType, kAudioFileCAFType})
        EXPECT_NE(std::find(types.begin(), types.end(), t), types.end());
    // The size of a name is the same for every file type, so it can be asked without naming one.
    ASSERT_EQ(AudioFileGetGlobalInfoSize(kAudioFileGlobalInfo_FileTypeName, 0, nullptr, &size),
              noErr);
    ASSERT_EQ(size, sizeof(CFStringRef));
    for (auto [type, name] : {std::pair{kAudioFileWAVEType, "WAVE"},
                              {kAudioFileAIFFType, "AIFF"},
                              {kAudioFileAIFCType, "AIFC"},
                              {kAudioFileCAFType, "CAF"}}) {
        // The type is passed by address together with its size, 4, so it needs a UInt32 of its
        // own.
        UInt32 t = type;
        CFStringRef s = nullptr;
        ASSERT_EQ(AudioFileGetGlobalInfo(kAudioFileGlobalInfo_FileTypeName, 4, &t, &size, &s),
                  noErr);
        char text[32] = {};
        ASSERT_TRUE(CFStringGetCString(s, text, sizeof text, kCFStringEncodingUTF8));
        EXPECT_STREQ(text, name);
        // The caller owns the returned string and must release it.
        CFRelease(s);
    }
    // An unknown type must give some error; which one is left open.
    UInt32 unknown = 0x7a7a7a7a;
    CFStringRef s = nullptr;
    EXPECT_NE(AudioFileGetGlobalInfo(kAudioFileGlobalInfo_FileTypeName, 4, &unknown, &size, &s),
              noErr);
}

}  // namespace
