// A FLAC or MP3 file whose header gives its length opens without reading the whole file:
// the open and a read at the start look at a bounded part of a minute-long file, as does a
// seek anywhere in a FLAC, CBR MP3, AC-3 or E-AC-3 of one packet size; the length is still
// the one a whole scan finds. Damaged AC-3 and E-AC-3 are scanned whole: at the open, or at
// the first read across damage the open could not see.
#include <algorithm>
#include <random>

#include "Fixtures.h"
#include "audiofile/ContainerRegistry.h"
#include "formats/EsScanner.h"
#include "MemoryByteSource.h"

using namespace compressedfiles;

namespace {

// Counts the bytes read from a file.

// How the file was made: whole, or damaged so that the open must scan it all; or spliced so
// that the bytes still add up to whole mean packets, which the open cannot see: the first
// read through the splice finds it, and the index becomes a whole scan's.
enum class Damage : uint8_t { kNone, kSpliced, kCut, kSeamless };

struct LazyCase {
    const char* name;
    const char* encode;  // {in}: a minute of stereo noise
    ddat::EsKind kind;
    bool seeksBounded;  // a seek anywhere reads little; VBR MP3 indexes forward to it
    bool exactSeeks;    // bit for bit after a seek (AC-3's dither runs through the stream)
    Damage damage = Damage::kNone;
};

// A minute of AC-3 at 44.1 kHz, each frame a word longer or shorter to keep the mean rate.
#define AC3_44 "ffmpeg -nostdin -v error -i {in} -c:a ac3 -b:a 192k -f ac3 "
// E-AC-3 at 48 kHz: every packet of one size.
#define EAC3_48 "ffmpeg -nostdin -v error -i {in} -ar 48000 -c:a eac3 -b:a 192k -f eac3 "
// A frame of another size between two runs of the stream.
#define SPLICED(enc, other)                         \
    enc "{tmp}/a && " enc "-frames:a 1 -b:a " other \
        " {tmp}/b && "                              \
        "cat {tmp}/a {tmp}/b {tmp}/a > {out}"
// Two packets of half the rate where one would be, after ten seconds (away from the packets
// the open looks at: the first, the middle and the last).
#define SEAMLESS(enc, other)                                             \
    enc "-t 10 {tmp}/s && " enc "-t 0.05 -b:a " other " {tmp}/b && " enc \
        "{tmp}/a && cat {tmp}/s {tmp}/b {tmp}/a > {out}"
// Cut short in the middle of the last frame.
#define CUT(enc) enc "{tmp}/a && head -c -300 {tmp}/a > {out}"

const LazyCase kLazyCases[] = {
    {"lz.flac", "flac -s -f -o {out} {in}", ddat::EsKind::kFlac, true, true},
    {"lz-noseek.flac", "flac -s -f --no-seektable -o {out} {in}", ddat::EsKind::kFlac, true, true},
    {"lz-vbr.mp3", "lame --quiet -V 2 {in} {out}", ddat::EsKind::kMpegAudio, false, true},
    {"lz-cbr.mp3", "lame --quiet -b 128 {in} {out}", ddat::EsKind::kMpegAudio, true, true},
    // Constant bit rate without an info frame: located by arithmetic all the same.
    {"lz-cbr-notag.mp3", "lame --quiet -t -b 128 {in} {out}", ddat::EsKind::kMpegAudio, true, true},
    // AC-3 at 48 kHz: every frame of one size.
    {"lz.ac3", "ffmpeg -nostdin -v error -i {in} -ar 48000 -c:a ac3 -f ac3 {out}",
     ddat::EsKind::kAc3, true, false},
    {"lz-44.ac3", AC3_44 "{out}", ddat::EsKind::kAc3, true, false},
    {"lz.eac3", EAC3_48 "{out}", ddat::EsKind::kAc3, true, false},
    {"lz-44-spliced.ac3", SPLICED(AC3_44, "128k"), ddat::EsKind::kAc3, true, false,
     Damage::kSpliced},
    {"lz-44-cut.ac3", CUT(AC3_44), ddat::EsKind::kAc3, true, false, Damage::kCut},
    {"lz-spliced.eac3", SPLICED(EAC3_48, "96k"), ddat::EsKind::kAc3, true, false, Damage::kSpliced},
    {"lz-cut.eac3", CUT(EAC3_48), ddat::EsKind::kAc3, true, false, Damage::kCut},
    {"lz-seamless.eac3", SEAMLESS(EAC3_48, "96k"), ddat::EsKind::kAc3, true, false,
     Damage::kSeamless},
};

constexpr int64_t kFrames = 60 * 44100;

// Reads the packets holding frame `frame` after a seek there; returns their frame count.
uint32_t ReadPacketsAt(ddat::TrackReader& r, int64_t frame) {
    int64_t preroll = 0;
    EXPECT_EQ(r.LocateFrame(frame, &preroll), noErr);
    int64_t within = 0;
    const int64_t packet = r.Index().PacketForFrame(frame, &within);
    EXPECT_GE(packet, 0);
    EXPECT_TRUE(r.Index().Has(packet)) << frame;
    std::vector<uint8_t> bytes(256 << 10);
    AudioStreamPacketDescription d[8];
    uint32_t n = 8;
    uint32_t size = uint32_t(bytes.size());
    EXPECT_EQ(r.ReadPackets(packet, &size, d, &n, bytes.data()), noErr);
    EXPECT_GT(n, 0u);
    return n;
}

// Reads every packet in order, as a linear decode does.
void ReadThrough(ddat::TrackReader& r) {
    std::vector<uint8_t> bytes(256 << 10);
    AudioStreamPacketDescription d[64];
    for (int64_t p = 0; p < r.PacketCount();) {
        uint32_t n = 64;
        uint32_t size = uint32_t(bytes.size());
        ASSERT_EQ(r.ReadPackets(p, &size, d, &n, bytes.data()), noErr) << p;
        ASSERT_GT(n, 0u) << p;
        p += n;
    }
}

std::string LazyFixture(const LazyCase& c) {
    std::string cmd = c.encode;
    const std::string in = ddtest::Quote(SourceWav(44100, 2, kFrames));
    for (size_t at = cmd.find("{in}"); at != std::string::npos; at = cmd.find("{in}"))
        cmd.replace(at, 4, in);
    return ddtest::Fixture(c.name, cmd);
}

class LazyIndex : public ::testing::TestWithParam<LazyCase> {};

TEST_P(LazyIndex, OpenReadsABoundedPartAndFindsTheWholeLength) {
    const LazyCase& c = GetParam();
    const std::string path = LazyFixture(c);
    const std::vector<uint8_t> whole = ddtest::ReadFile(path);
    // The open and a read take the recognition prefix, a window of frames, the file's tail
    // and metadata (about 6% of the FLAC, 14% of the MP3); a seek a window and its packets.
    const int64_t openBound = int64_t(whole.size()) / 5;
    const int64_t seekBound = int64_t(whole.size()) / 10;

    OSStatus st = noErr;
    auto file = ddat::OpenFileSource(path, &st);
    ASSERT_EQ(st, noErr);
    ddtest::CountingByteSource source(std::move(file));
    std::string reason;
    auto reader = ddat::OpenContainer(source, 0, &st, &reason);
    ASSERT_EQ(st, noErr) << reason;
    EXPECT_TRUE(reader->LengthKnown());
    ReadPacketsAt(*reader, 0);
    if (c.damage == Damage::kNone || c.damage == Damage::kSeamless) {
        EXPECT_LT(source.bytes, openBound) << "of " << whole.size();
    } else {
        EXPECT_GE(source.bytes, int64_t(whole.size()) * 9 / 10) << "of " << whole.size();
    }

    if (c.damage == Damage::kSeamless) ReadThrough(*reader);
    // The length a scan of every frame finds.
    ddat::EsScanner scanner(c.kind);
    const std::vector<ddat::EsPacket> packets =
        ddat::ScanElementaryStream(c.kind, whole.data(), whole.size(), &scanner);
    EXPECT_EQ(reader->PacketCount(), int64_t(packets.size()));
    if (c.kind == ddat::EsKind::kFlac) {
        EXPECT_EQ(reader->FrameCount(), kFrames);
    }
    if (c.kind == ddat::EsKind::kAc3) {
        EXPECT_EQ(reader->FrameCount(), int64_t(scanner.TotalFrames()));
    }

    // Seeks here and there land in the packet a whole index gives.
    const uint32_t fpp = reader->Info().format.mFramesPerPacket;
    for (int64_t frame : {kFrames - 1, kFrames / 2, int64_t(12345), kFrames * 3 / 4, int64_t(0)}) {
        SCOPED_TRACE(frame);
        const int64_t before = source.bytes;
        ReadPacketsAt(*reader, frame);
        int64_t within = 0;
        const int64_t packet = reader->Index().PacketForFrame(frame, &within);
        ASSERT_LT(packet, int64_t(packets.size()));
        EXPECT_EQ(reader->Index().At(packet).offset, packets[size_t(packet)].offset);
        EXPECT_EQ(packet, std::min<int64_t>(frame / fpp, int64_t(packets.size()) - 1));
        if (c.seeksBounded && c.damage == Damage::kNone) {
            EXPECT_LT(source.bytes - before, seekBound);
        }
    }
}

// Through ExtAudioFile: the samples ffmpeg decodes, and random seeks that read what the
// linear decode has there (AC-3: close to it, at the right frame, as in the seek tests).
TEST_P(LazyIndex, DecodesLikeFfmpegAndSeeksLikeALinearRead) {
    const LazyCase& c = GetParam();
    const std::string path = LazyFixture(c);
    uint32_t ch = 0;
    int64_t frames = 0;
    const std::vector<float> linear = DecodeFile(path, &ch, &frames);
    std::vector<float> ffmpeg = FfmpegFloat(path, "");
    // Cut short: ffmpeg decodes what is left of the last frame; we leave it out.
    if (c.damage == Damage::kCut && ffmpeg.size() > linear.size()) ffmpeg.resize(linear.size());
    EXPECT_TRUE(audiofiles::SameSamples(ffmpeg, linear));
    audiofiles::OpenFile f;
    ASSERT_EQ(audiofiles::OpenPath(path, &f.file), noErr);
    ASSERT_EQ(audiofiles::WrapFloat(f.file, &f.ext), noErr);
    if (c.damage == Damage::kSeamless) {
        // The length the open gave is a packet short of the one the read through finds.
        frames = int64_t(linear.size() / ch);
        ReadAt(f.ext, ch, 0, UInt32(frames));
    }
    std::mt19937 rng(3);
    std::uniform_int_distribution<int64_t> anywhere(0, frames - 1);
    std::uniform_int_distribution<UInt32> length(c.exactSeeks ? 1 : 2048, 5000);
    std::vector<int64_t> starts = {frames - 1, 0, frames / 2, frames - 4096, 1};
    for (int i = 0; i < 40; ++i) starts.push_back(anywhere(rng));
    for (int64_t start : starts) {
        const UInt32 want = length(rng);
        const std::vector<float> got = ReadAt(f.ext, ch, start, want);
        ASSERT_EQ(int64_t(got.size()), std::min<int64_t>(want, frames - start) * ch) << start;
        const std::vector<float> slice(linear.begin() + start * ch,
                                       linear.begin() + start * ch + int64_t(got.size()));
        if (c.exactSeeks) {
            ASSERT_TRUE(audiofiles::SameSamples(slice, got)) << "seek to " << start << ", " << want;
        } else if (got.size() >= 2048 * ch) {
            EXPECT_GE(SnrDb(slice.data(), got.data(), got.size()), 18.0) << "seek to " << start;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, LazyIndex, ::testing::ValuesIn(kLazyCases),
                         [](const ::testing::TestParamInfo<LazyCase>& info) {
                             return ParamName(info.param.name);
                         });

}  // namespace
