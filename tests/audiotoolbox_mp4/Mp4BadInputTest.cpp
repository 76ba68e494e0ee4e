// Damaged sound descriptions and sample tables: each is refused with its reason (the line the
// system traces), or read no further than the bytes the file holds. Claimed counts are never
// allocated from (the sanitizer build runs these too).
#include <cmath>
#include <fstream>

#include <gmock/gmock.h>

#include "Fixtures.h"
#include "Mp4TestFiles.h"

using namespace audiofiles;
using namespace mp4test;
using ::testing::HasSubstr;

namespace {

// Half a second at the base's 48000 Hz. At 4 bytes a 16-bit stereo frame that is 96000 bytes of
// audio, the figure the table cases below work against.
constexpr int64_t kFrames = 24000;

// ffmpeg's 16-bit stereo QuickTime movie, the base every case damages.
const std::vector<uint8_t>& Base() {
    // Made on the first call and kept, so the cases share one ffmpeg run. They get a const
    // reference and damage a copy.
    static const std::vector<uint8_t> bytes = ddtest::ReadFile(
        Made("m4b-base.mov", Source(48000, 2, kFrames, "-b 16"), "-c:a pcm_s16be"));
    return bytes;
}

// Swaps the sample entry and leaves the audio data as it was: 4 bytes a frame, big-endian. An
// entry that describes something else therefore disagrees with the data too.
std::vector<uint8_t> With(const SoundEntry& e) {
    return WithEntry(Base(), SoundEntryBox(e));
}
// The body replaces the whole of the box's, so for these tables it has to start with the 4 bytes
// of version and flags, the leading BE32(0) in the calls below.
std::vector<uint8_t> WithTable(const std::vector<uint8_t>& file, const char* box,
                               const std::vector<uint8_t>& body) {
    return WithBody(file, {"moov", "trak", "mdia", "minf", "stbl", box}, body);
}

// The bytes a packet are passed in rather than worked out from channels and bits, so that a case
// can make them disagree: 2 channels of 16 bits need 4, and one case gives 5.
SoundEntry V2(uint32_t channels, uint32_t bits, uint32_t bytes, double rate = 48000) {
    SoundEntry e{"lpcm", 2};
    e.rate = rate;
    e.v2Channels = channels;
    e.v2Bits = bits;
    e.v2BytesPerPacket = bytes;
    e.v2Flags =
        kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked | kAudioFormatFlagIsBigEndian;
    return e;
}

SoundEntry V1(const char* type, uint32_t frames, uint32_t bytes, uint32_t frameBytes) {
    SoundEntry e{type, 1, 2, 16};
    // In order: frames a packet, bytes a packet of one channel, bytes a frame of all channels,
    // bytes a sample. The last stays 2 whatever the others claim.
    e.v1[0] = frames, e.v1[1] = bytes, e.v1[2] = frameBytes, e.v1[3] = 2;
    return e;
}

// An 'in24' entry with children as given.
std::vector<uint8_t> In24(const std::vector<uint8_t>& children) {
    SoundEntry e{"in24", 0, 2, 24};
    e.children = children;
    return With(e);
}

const Bytes kFrma = Box("frma", Bytes().Text("in24"));
const Bytes kEnda = Box("enda", Bytes().BE16(1));

struct Refused {
    const char* name;
    // A function rather than the bytes themselves: the tables are set up before main, and the base
    // movie should be made by ffmpeg only once a test runs.
    std::vector<uint8_t> (*make)();
    OSStatus status;
    const char* reason;  // a part of the line
};

const Refused kRefused[] = {
    {"version 1 sizes disagree with the channels", [] { return With(V1("twos", 1, 2, 6)); },
     kAudioFileUnsupportedDataFormatError,
     "version 1 sample entry 'twos' gives packets of 1 frames in 6 bytes for 2 channels"},
    {"version 1 'ima4' of 30-byte blocks", [] { return With(V1("ima4", 64, 30, 60)); },
     kAudioFileUnsupportedDataFormatError, "where its coding has 64 in 68"},
    {"version 2 bytes no whole samples", [] { return With(V2(2, 16, 5)); },
     kAudioFileUnsupportedDataFormatError, "gives packets of 1 frames in 5 bytes for 2 channels"},
    {"version 2 of two frames a packet",
     [] {
         // 4 bytes are right for one stereo frame of 16 bits, so the frame count alone is what is
         // wrong here.
         SoundEntry e = V2(2, 16, 4);
         e.v2FramesPerPacket = 2;
         return With(e);
     },
     kAudioFileUnsupportedDataFormatError, "gives packets of 2 frames in 4 bytes"},
    {"0 bits per channel", [] { return With(V2(2, 0, 4)); }, kAudioFileUnsupportedDataFormatError,
     "'lpcm' of 0 bits per channel"},
    {"65 bits per channel", [] { return With(V2(2, 65, 18)); },
     kAudioFileUnsupportedDataFormatError, "'lpcm' of 65 bits per channel"},
    {"a rate of 0", [] { return With(V2(2, 16, 4, 0)); }, kAudioFileUnsupportedDataFormatError,
     "gives a rate of 0 Hz"},
    {"a negative rate", [] { return With(V2(2, 16, 4, -48000)); },
     kAudioFileUnsupportedDataFormatError, "gives a rate of -48000 Hz"},
    {"a rate that is no number", [] { return With(V2(2, 16, 4, std::nan(""))); },
     kAudioFileUnsupportedDataFormatError, "gives a rate of nan Hz"},
    {"a rate above 1536000", [] { return With(V2(2, 16, 4, 1536001)); },
     kAudioFileUnsupportedDataFormatError, "gives a rate of 1.536e+06 Hz"},
    {"no channels and no layout",
     [] {
         return With(SoundEntry{"twos", 0, 0, 16});
     },
     kAudioFileUnsupportedDataFormatError, "sample entry 'twos' of 0 channels"},
    {"65 channels without a layout", [] { return With(V2(65, 16, 130)); },
     kAudioFileUnsupportedDataFormatError, "sample entry 'lpcm' of 65 channels"},
    {"'lpcm' in a version 0 entry",
     [] {
         return With(SoundEntry{"lpcm", 0, 2, 16});
     },
     kAudioFileUnsupportedDataFormatError, "in a version 0 entry, which cannot describe it"},
    {"'ipcm' without 'pcmC'",
     [] {
         return With(SoundEntry{"ipcm", 0, 2, 16});
     },
     kAudioFileUnsupportedDataFormatError, "without a readable 'pcmC' box"},
    {"'Opus' without 'dOps'",
     [] {
         return With(SoundEntry{"Opus", 0, 2, 16});
     },
     kAudioFileUnsupportedDataFormatError, "sample entry 'Opus' without a readable 'dOps' box"},
    {"a 'wave' atom in itself",
     [] { return In24(Box("wave", Box("wave", Bytes().Add(kFrma).Add(kEnda)))); },
     kAudioFileInvalidChunkError, "a 'wave' atom nested in itself"},
    {"a 'wave' atom cut short",
     [] {
         Bytes wave = Box("wave", Bytes().Add(kFrma).Add(kEnda));
         // Byte 3 is the low byte of the big-endian box size. The atom is 8 + 12 + 10 = 30 bytes,
         // so the claim becomes 130 and nothing carries into byte 2.
         wave[3] += 100;  // claims more than the entry holds
         return In24(wave);
     },
     kAudioFileInvalidChunkError, "sample entry 'in24' is cut short"},
    {"chunks past the end of the file",
     [] {
         // One chunk, whose offset is counted from the start of the file and lies 9 bytes beyond
         // the base's length.
         return WithTable(Base(), "stco",
                          Bytes().BE32(0).BE32(1).BE32(uint32_t(Base().size() + 9)));
     },
     kAudioFileInvalidChunkError, "lie past the end of the file"},
    {"'stts' claiming entries it does not hold",
     [] { return WithTable(Base(), "stts", Bytes().BE32(0).BE32(0xFFFFFFF0).BE32(1).BE32(1)); },
     kAudioFileInvalidChunkError, "'stts' box claims 4294967280 entries in 8 bytes"},
    {"'stsz' sizes that are no whole frames",
     [] {
         Bytes sizes;
         // A common size of 0 means that a size for each sample follows. Sample 7 gets 3 bytes
         // where a frame takes 4, and the count still matches the movie's, so the odd size is the
         // one thing out of place.
         sizes.BE32(0).BE32(0).BE32(kFrames);
         for (int i = 0; i < kFrames; ++i) sizes.BE32(i == 7 ? 3 : 4);
         return WithTable(Base(), "stsz", sizes);
     },
     kAudioFileInvalidChunkError, "no whole packets of 4"},
    {"a coding we do not read",
     [] {
         return With(SoundEntry{"dtsc", 0, 2, 16});
     },
     kAudioFileUnsupportedDataFormatError, "'dtsc' does not describe a format this reader reads"},
};

TEST(Mp4BadInput, RefusedWithTheirReason) {
    ASSERT_FALSE(Base().empty());
    int n = 0;
    for (const Refused& c : kRefused) {
        SCOPED_TRACE(c.name);
        // The running number gives each case a file of its own, so one case's bytes do not replace
        // another's.
        const std::string path =
            ddtest::FixtureBytes("m4b-refused-" + std::to_string(n++) + ".mov", c.make());
        const OpenResult r = TryOpen(path);
        EXPECT_EQ(r.status, c.status) << StatusText(r.status) << ": " << r.reason;
        EXPECT_THAT(r.reason, HasSubstr(c.reason));
        // rfind from position 0 can match only at the very start, so this checks that the reason
        // begins with the prefix, which HasSubstr would not.
        EXPECT_EQ(r.reason.rfind("MPEG-4: ", 0), 0u) << r.reason;
    }
}

// Claims the file cannot back are read as far as its bytes go; fields a writer leaves 0 that
// something else says are taken from that.
struct Bounded {
    const char* name;
    std::vector<uint8_t> (*make)();
    int64_t frames;  // -1: as many as the bytes from the one chunk to the end of the file hold
    uint32_t channels;
};

const Bounded kBounded[] = {
    // The data runs into the movie box, which the file holds: read, to its end.
    {"a chunk claiming 4 billion samples",
     [] {
         // One run from chunk 1, with 0xFFFFFFFF samples a chunk, of description 1. 'stsz' and
         // 'stts' are untouched and still count the movie's own frames, which is the length
         // expected.
         return WithTable(Base(), "stsc", Bytes().BE32(0).BE32(1).BE32(1).BE32(0xFFFFFFFF).BE32(1));
     },
     kFrames, 2},
    // Without the edit list, which would end it where the movie does.
    {"'stsz' and 'stts' claiming 4 billion samples",
     [] {
         // With the edit list gone and the three tables agreeing on 0xFFFFFFFF samples of 4 bytes,
         // about 16 GiB, nothing but the end of the file is left to bound the read.
         auto f = WithBox(Base(), {"moov", "trak", "edts"}, Box("free", {}));
         f = WithTable(f, "stsz", Bytes().BE32(0).BE32(4).BE32(0xFFFFFFFF));
         f = WithTable(f, "stts", Bytes().BE32(0).BE32(1).BE32(0xFFFFFFFF).BE32(1));
         return WithTable(f, "stsc", Bytes().BE32(0).BE32(1).BE32(1).BE32(0xFFFFFFFF).BE32(1));
     },
     -1, 2},
    {"a file cut in its data",
     [] {
         // The movie box first, then half the data.
         const auto moov = FindBox(Base(), {"moov"});
         const auto mdat = FindBox(Base(), {"mdat"});
         // This relies on ffmpeg's order, with the movie box after the data: what precedes 'mdat'
         // is copied first, then 'moov', so the data moves back by exactly the size of 'moov'.
         std::vector<uint8_t> f(Base().begin(), Base().begin() + mdat->offset);
         f.insert(f.end(), Base().begin() + moov->offset,
                  Base().begin() + moov->offset + moov->size);
         const size_t shift = moov->size;
         // With an 8-byte header the box is 96008 bytes and 48005 are kept, 47997 of them audio:
         // 11999 whole frames and one stray byte, so the cut falls inside a frame. The box's size
         // field still claims the full length.
         std::vector<uint8_t> data(Base().begin() + mdat->offset,
                                   Base().begin() + mdat->offset + mdat->size / 2 + 1);
         f.insert(f.end(), data.begin(), data.end());
         // The chunk now lies after the movie box.
         const auto stco = FindBox(f, {"moov", "trak", "mdia", "minf", "stbl", "stco"});
         const uint32_t at = uint32_t(mdat->Body() + shift);
         // Past the version and flags and the entry count, 4 bytes each, comes the first chunk
         // offset, written high byte first.
         for (int i = 0; i < 4; ++i) f[stco->Body() + 8 + i] = uint8_t(at >> (24 - 8 * i));
         return f;
     },
     -1, 2},
    {"a version 0 rate of 0: the track's timescale",
     [] {
         return With(SoundEntry{"twos", 0, 2, 16, 0});
     },
     kFrames, 2},
    {"no channels, the layout's two",
     [] {
         SoundEntry e{"twos", 0, 0, 16};
         // The low 16 bits of a layout tag are its channel count, here 2. The channel bitmap and
         // the number of descriptions follow, both 0.
         e.children = FullBox("chan", 0, 0, Bytes().BE32(0x00650002).BE32(0).BE32(0));
         return With(e);
     },
     kFrames, 2},
};

TEST(Mp4BadInput, ClaimsAreHeldToTheBytesPresent) {
    int n = 0;
    for (const Bounded& c : kBounded) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = c.make();
        const std::string path =
            ddtest::FixtureBytes("m4b-bounded-" + std::to_string(n++) + ".mov", bytes);
        uint32_t ch = 0;
        int64_t frames = 0;
        const std::vector<float> got = Decode(path, &ch, &frames);
        int64_t want = c.frames;
        if (want < 0) {
            // The offset is read back from the damaged bytes, since a case may have moved the
            // chunk.
            const auto stco = FindBox(bytes, {"moov", "trak", "mdia", "minf", "stbl", "stco"});
            const size_t chunk = size_t(bytes[stco->Body() + 8]) << 24 |
                                 bytes[stco->Body() + 9] << 16 | bytes[stco->Body() + 10] << 8 |
                                 bytes[stco->Body() + 11];
            // 4 is the size of a 16-bit stereo frame, and the division drops a frame cut short. A
            // case with -1 has to keep that frame size.
            want = int64_t(bytes.size() - chunk) / 4;
        }
        EXPECT_EQ(ch, c.channels);
        EXPECT_EQ(frames, want);
        // The samples delivered must match the length reported, so a length taken from a false
        // claim would fail here.
        EXPECT_EQ(int64_t(got.size()), want * ch);
    }
}

// An hour of 8-channel 24-bit audio at 48 kHz (4 GB, written sparse): the open holds no entry
// a frame, the length is exact, and the last frames read after a seek there.
TEST(Mp4BadInput, AnHourOfPcmOpensAndSeeksToItsEnd) {
    constexpr uint32_t kRate = 48000, kChannels = 8, kFrameBytes = 24;
    // 172,800,000 frames, which still fits the 32-bit sample counts below; at 24 bytes each the
    // data comes to 4,147,200,000 bytes.
    constexpr uint64_t kHour = uint64_t(kRate) * 3600;
    const std::string dir = ddtest::TempDir("m4-hour");
    const std::string path = dir + "/hour.mov";
    SoundEntry e = V2(kChannels, 24, kFrameBytes);
    e.v2Flags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
    Track t;
    t.entry = SoundEntryBox(e);
    t.samples = uint32_t(kHour);
    t.perChunk = uint32_t(kHour);
    t.sampleSize = kFrameBytes;
    // Movie() lays the data in one 'mdat'; here it is a 64-bit box written sparse instead.
    const uint64_t dataBytes = kHour * kFrameBytes;
    Bytes head = Box("ftyp", Bytes().Text("qt  ").BE32(0).Text("qt  "));
    // Taken before the 'mdat' header is appended: 20 bytes of 'ftyp' and the 16 of that header put
    // the data at 36.
    const uint64_t dataAt = head.size() + 16;
    // A 32-bit size of 1 says that the real size follows the type as 64 bits. That size counts the
    // 16 header bytes as well.
    head.BE32(1).Text("mdat").BE64(16 + dataBytes);
    // One byte stands in for the chunk, so that Movie() does not build 4 GB in memory. The sample
    // tables still describe the full hour.
    t.chunkBytes = 1;
    t.data.assign(1, 0);
    std::vector<uint8_t> movie = Movie(t);
    // Keep only its movie box, pointing its one chunk at the sparse data.
    const auto moov = FindBox(movie, {"moov"});
    const auto stco = FindBox(movie, {"moov", "trak", "mdia", "minf", "stbl", "stco"});
    for (int i = 0; i < 4; ++i) movie[stco->Body() + 8 + i] = uint8_t(dataAt >> (24 - 8 * i));
    {
        // The block closes the stream, so the file is written out before it is opened below.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
        // Seeking past the end and writing there leaves a hole that reads as zeros, and places the
        // movie box right where 'mdat' ends.
        out.seekp(std::streamoff(dataAt + dataBytes));
        out.write(reinterpret_cast<const char*>(movie.data() + moov->offset),
                  std::streamsize(moov->size));
        ASSERT_TRUE(out.good());
    }
    OpenFile f;
    ASSERT_EQ(OpenPath(path, &f.file), noErr) << TryOpen(path).reason;
    ASSERT_EQ(WrapFloat(f.file, &f.ext), noErr);
    EXPECT_EQ(FileFrames(f.ext), int64_t(kHour));
    // 4096 frames are asked for where 100 remain, so the read must stop at the end of the audio
    // and not run on into the movie box.
    const std::vector<float> last =
        compressedfiles::ReadAt(f.ext, kChannels, int64_t(kHour) - 100, 4096);
    EXPECT_EQ(last.size(), 100u * kChannels);
    ddtest::Run("rm -rf " + ddtest::Quote(dir));
}

}  // namespace
