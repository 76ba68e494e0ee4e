// Sound descriptions ffmpeg does not write, made by rewriting the entries and tables of files
// it did write around the same sample data: QuickTime's version 1 with its sound tables of a
// frame a sample, version 2 with the linear PCM flags, the older codes, ISO PCM with 'pcmC',
// PCM in an MP4 file. Each reads as ffmpeg's decode of the file it was made from.
#include "Fixtures.h"
#include "Mp4TestFiles.h"

using namespace audiofiles;
using namespace mp4test;

namespace {

constexpr int64_t kFrames = 24000;
const std::initializer_list<const char*> kStbl = {"moov", "trak", "mdia", "minf", "stbl"};

std::vector<uint8_t> WithTable(const std::vector<uint8_t>& file, const char* box,
                               const std::vector<uint8_t>& body) {
    return WithBody(file, {"moov", "trak", "mdia", "minf", "stbl", box}, body);
}

// A file ffmpeg made from a source of `rate` and `channels` (sox's `encoding`).
struct Original {
    std::string path;
    std::vector<uint8_t> bytes;
};
Original Make(const char* name, int channels, const char* encoding, const char* args) {
    Original o;
    o.path = Made(name, Source(48000, channels, kFrames, encoding), args);
    o.bytes = ddtest::ReadFile(o.path);
    return o;
}

// 'stsz' giving every sample the size 1, as QuickTime's sound tables do, `count` of them.
std::vector<uint8_t> SizeOne(uint32_t count) {
    return Bytes().BE32(0).BE32(1).BE32(count);
}

struct Case {
    const char* name;
    std::vector<uint8_t> (*make)(const Original&);
    AudioFormatID format;
    uint32_t bits;
};

std::vector<uint8_t> V1TwosWithFrameTables(const Original& o) {
    SoundEntry e{"twos", 1, 2, 16};
    return WithTable(WithEntry(o.bytes, SoundEntryBox(e)), "stsz", SizeOne(kFrames));
}
std::vector<uint8_t> V2LpcmBigEndianInts(const Original& o) {
    SoundEntry e{"lpcm", 2};
    e.v2Flags =
        kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked | kAudioFormatFlagIsBigEndian;
    return WithEntry(o.bytes, SoundEntryBox(e));
}
std::vector<uint8_t> V2TwosCode(const Original& o) {
    SoundEntry e{"twos", 2};
    return WithEntry(o.bytes, SoundEntryBox(e));
}
std::vector<uint8_t> NoneCode(const Original& o) {
    return WithEntry(o.bytes, SoundEntryBox(SoundEntry{"NONE", 0, 2, 16}));
}
std::vector<uint8_t> TwosInMp4(const Original& o) {
    return Patched(o.bytes, {"ftyp"}, 0, Bytes().Text("mp42"));
}
std::vector<uint8_t> IpcmBigEndian(const Original& o) {
    SoundEntry e{"ipcm", 0, 2, 16};
    e.children = FullBox("pcmC", 0, 0, Bytes().U8(0).U8(16));
    return Patched(WithEntry(o.bytes, SoundEntryBox(e)), {"ftyp"}, 0, Bytes().Text("isom"));
}
std::vector<uint8_t> V2LpcmLittleFloats(const Original& o) {
    SoundEntry e{"lpcm", 2};
    e.v2Bits = 32;
    e.v2BytesPerPacket = 8;
    e.v2Flags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked;
    return WithEntry(o.bytes, SoundEntryBox(e));
}
std::vector<uint8_t> FpcmLittleEndian(const Original& o) {
    SoundEntry e{"fpcm", 0, 2, 32};
    e.children = FullBox("pcmC", 0, 0, Bytes().U8(1).U8(32));
    return Patched(WithEntry(o.bytes, SoundEntryBox(e)), {"ftyp"}, 0, Bytes().Text("isom"));
}
std::vector<uint8_t> V2LpcmUnsigned8(const Original& o) {
    SoundEntry e{"lpcm", 2};
    e.v2Channels = 1;
    e.v2Bits = 8;
    e.v2BytesPerPacket = 1;
    e.v2Flags = kAudioFormatFlagIsPacked;
    return WithEntry(o.bytes, SoundEntryBox(e));
}
std::vector<uint8_t> V2Lpcm24InFourBytes(const Original& o) {
    SoundEntry e{"lpcm", 2};
    e.v2Bits = 24;
    e.v2BytesPerPacket = 8;
    e.v2Flags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsAlignedHigh |
                kAudioFormatFlagIsBigEndian;
    return WithEntry(o.bytes, SoundEntryBox(e));
}
std::vector<uint8_t> In24WithoutWave(const Original& o) {
    return WithEntry(o.bytes, SoundEntryBox(SoundEntry{"in24", 0, 2, 24}));
}
// 'ima4' as QuickTime writes it: its packet sizes in version 1, a frame a sample.
std::vector<uint8_t> Ima4WithFrameTables(const Original& o) {
    SoundEntry e{"ima4", 1, 2, 16};
    e.v1[0] = 64, e.v1[1] = 34, e.v1[2] = 68, e.v1[3] = 2;
    std::vector<uint8_t> f = WithEntry(o.bytes, SoundEntryBox(e));
    f = WithTable(f, "stsz", SizeOne(kFrames));
    f = WithTable(f, "stts", Bytes().BE32(0).BE32(1).BE32(kFrames).BE32(1));
    return WithTable(f, "stsc", Bytes().BE32(0).BE32(1).BE32(1).BE32(kFrames).BE32(1));
}
// A version 1 entry in an ISO file has no QuickTime fields: its boxes follow at once.
std::vector<uint8_t> IsoVersion1Alac(const Original& o) {
    const auto entry = FindBox(o.bytes, {"moov", "trak", "mdia", "minf", "stbl", "stsd"});
    EXPECT_TRUE(entry);
    return entry ? Patched(o.bytes, {"moov", "trak", "mdia", "minf", "stbl", "stsd"}, 8,
                           Bytes().BE16(1))
                 : o.bytes;
}

struct Family {
    const char* name;
    int channels;
    const char* encoding;
    const char* args;
    std::vector<Case> cases;
};

const Family kFamilies[] = {
    {"m4e-twos.mov",
     2,
     "-b 16",
     "-c:a pcm_s16be",
     {{"version 1 'twos', a frame a sample", V1TwosWithFrameTables, kAudioFormatLinearPCM, 16},
      {"version 2 'lpcm' of big-endian integers", V2LpcmBigEndianInts, kAudioFormatLinearPCM, 16},
      {"version 2 'twos'", V2TwosCode, kAudioFormatLinearPCM, 16},
      {"'NONE'", NoneCode, kAudioFormatLinearPCM, 16},
      {"'twos' in MP4", TwosInMp4, kAudioFormatLinearPCM, 16},
      {"'ipcm' big-endian", IpcmBigEndian, kAudioFormatLinearPCM, 16}}},
    {"m4e-fl32le.mov",
     2,
     "-e floating-point -b 32",
     "-c:a pcm_f32le",
     {{"version 2 'lpcm' of little-endian floats", V2LpcmLittleFloats, kAudioFormatLinearPCM, 32},
      {"'fpcm' little-endian", FpcmLittleEndian, kAudioFormatLinearPCM, 32}}},
    {"m4e-u8.mov",
     1,
     "-b 8",
     "-c:a pcm_u8",
     {{"version 2 'lpcm' of unsigned bytes", V2LpcmUnsigned8, kAudioFormatLinearPCM, 8}}},
    // 24-bit samples in ffmpeg's 32-bit integers: the low byte is zero.
    {"m4e-s24in32.mov",
     2,
     "-b 24",
     "-c:a pcm_s32be",
     {{"version 2 'lpcm' of 24 bits in 4 bytes", V2Lpcm24InFourBytes, kAudioFormatLinearPCM, 24}}},
    {"m4e-in24.mov",
     2,
     "-b 24",
     "-c:a pcm_s24be",
     {{"'in24' without 'wave'", In24WithoutWave, kAudioFormatLinearPCM, 24}}},
    {"m4e-ima4.mov",
     2,
     "-b 16",
     "-c:a adpcm_ima_qt",
     {{"'ima4' of version 1, a frame a sample", Ima4WithFrameTables, kAudioFormatAppleIMA4, 0}}},
    {"m4e-alac.m4a",
     2,
     "-b 16",
     "-c:a alac",
     {{"ISO version 1 'alac'", IsoVersion1Alac, kAudioFormatAppleLossless, 0}}},
};

TEST(Mp4Entries, RewrittenEntriesReadAsFfmpegDecodesTheirOriginal) {
    for (const Family& family : kFamilies) {
        const Original o = Make(family.name, family.channels, family.encoding, family.args);
        ASSERT_FALSE(o.bytes.empty()) << family.name;
        const std::vector<float> want = compressedfiles::FfmpegFloat(o.path, "");
        ASSERT_EQ(int64_t(want.size()), kFrames * family.channels);
        int n = 0;
        for (const Case& c : family.cases) {
            SCOPED_TRACE(c.name);
            const std::string path = ddtest::FixtureBytes(
                std::string(family.name) + "-" + std::to_string(n++) + ".mov", c.make(o));
            OpenFile f;
            ASSERT_EQ(OpenPath(path, &f.file), noErr) << TryOpen(path).reason;
            const AudioStreamBasicDescription d = DataFormat(f.file);
            EXPECT_EQ(d.mFormatID, c.format);
            EXPECT_EQ(d.mBitsPerChannel, c.bits);
            EXPECT_EQ(d.mChannelsPerFrame, uint32_t(family.channels));
            EXPECT_EQ(d.mSampleRate, 48000);
            int64_t frames = 0;
            const std::vector<float> got = Decode(path, nullptr, &frames);
            EXPECT_EQ(frames, kFrames);
            EXPECT_TRUE(Near(want, got, 0));
        }
    }
}

// 64-bit integers, which no ffmpeg muxer writes into a movie: a 32-bit source's samples in
// the top half of each, read as ffmpeg decodes the source.
TEST(Mp4Entries, LpcmOfSixtyFourBitIntegers) {
    const std::string source = Source(48000, 2, kFrames, "-b 32");
    int status = -1;
    const std::string s32 = ddtest::RunOutput(
        "ffmpeg -nostdin -v error -i " + ddtest::Quote(source) + " -f s32be -", &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(int64_t(s32.size()), kFrames * 8);
    Track t;
    SoundEntry e{"lpcm", 2};
    e.v2Bits = 64;
    e.v2BytesPerPacket = 16;
    e.v2Flags =
        kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked | kAudioFormatFlagIsBigEndian;
    t.entry = SoundEntryBox(e);
    t.samples = t.perChunk = uint32_t(kFrames);
    t.sampleSize = 16;
    for (size_t i = 0; i < s32.size(); i += 4) {
        t.data.insert(t.data.end(), s32.begin() + long(i), s32.begin() + long(i) + 4);
        t.data.insert(t.data.end(), 4, 0);
    }
    t.chunkBytes = uint32_t(t.data.size());
    const std::string path = ddtest::FixtureBytes("m4e-s64.mov", Movie(t));
    OpenFile f;
    ASSERT_EQ(OpenPath(path, &f.file), noErr) << TryOpen(path).reason;
    EXPECT_EQ(DataFormat(f.file).mBitsPerChannel, 64u);
    int64_t frames = 0;
    const std::vector<float> got = Decode(path, nullptr, &frames);
    EXPECT_EQ(frames, kFrames);
    EXPECT_TRUE(Near(compressedfiles::FfmpegFloat(source, ""), got, 0));
}

// The layout a file reads with ('cmap'): tag, bitmap and labels; empty when it has none.
std::vector<uint32_t> LayoutOf(const std::string& path) {
    OpenFile f;
    EXPECT_EQ(OpenPath(path, &f.file), noErr) << TryOpen(path).reason;
    UInt32 size = 0, writable = 0;
    if (!f.file || AudioFileGetPropertyInfo(f.file, kAudioFilePropertyChannelLayout, &size,
                                            &writable) != noErr)
        return {};
    std::vector<uint32_t> words(size / 4);
    EXPECT_EQ(AudioFileGetProperty(f.file, kAudioFilePropertyChannelLayout, &size, words.data()),
              noErr);
    return words;
}

// Sample entries whose channels only 'chan' describes, beside the entry's fields or inside its
// 'wave': the layout is the record's; one that names another channel count is left out.
TEST(Mp4Entries, ChannelLayoutsComeFromChan) {
    const Original o = Make("m4e-51.mov", 6, "-b 16", "-c:a pcm_s16be");
    ASSERT_FALSE(o.bytes.empty());
    // ffprobe reads ffmpeg's 'chan' as 5.1: left, right, centre, LFE and the surrounds.
    EXPECT_EQ(ddtest::FfprobeStream(o.path, "channel_layout"), "5.1");
    const std::vector<uint32_t> beside = LayoutOf(o.path);
    ASSERT_GE(beside.size(), 3u);
    EXPECT_EQ(beside[0], kAudioChannelLayoutTag_UseChannelBitmap);
    EXPECT_EQ(beside[1], 0x3Fu);
    const Bytes chan = FullBox(
        "chan", 0, 0, Bytes().BE32(kAudioChannelLayoutTag_UseChannelBitmap).BE32(0x3F).BE32(0));
    SoundEntry inWave{"twos", 1, 6, 16};
    inWave.v1[2] = 12;
    inWave.children = Box("wave", Bytes().Add(Box("frma", Bytes().Text("twos"))).Add(chan));
    const std::string wave =
        ddtest::FixtureBytes("m4e-51-wave.mov", WithEntry(o.bytes, SoundEntryBox(inWave)));
    EXPECT_EQ(LayoutOf(wave), beside);
    EXPECT_TRUE(Near(compressedfiles::FfmpegFloat(o.path, ""), Decode(wave), 0));
    SoundEntry wrong{"twos", 0, 6, 16};
    wrong.children =
        FullBox("chan", 0, 0, Bytes().BE32(kAudioChannelLayoutTag_Stereo).BE32(0).BE32(0));
    const std::string mismatched =
        ddtest::FixtureBytes("m4e-51-stereo-chan.mov", WithEntry(o.bytes, SoundEntryBox(wrong)));
    EXPECT_TRUE(LayoutOf(mismatched).empty());
}

}  // namespace
