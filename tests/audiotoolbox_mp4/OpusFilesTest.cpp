// Opus in MP4 and in CAF: the pre-skip is priming (the edit list trims it where there is one),
// the CAF packet table's priming is honoured, and a CAF of more than two channels takes its
// identification header from 'kuki'. Against ffmpeg's decodes of the same packets.
#include <random>
#include <sstream>

#include "Fixtures.h"
#include "Mp4TestFiles.h"

using namespace audiofiles;
using namespace mp4test;

namespace {

constexpr int64_t kFrames = 24000;
constexpr int kPreSkip = 312;  // what libopus asks for at 48 kHz

std::string Encoded(const char* name, int channels, const char* muxer) {
    return Made(name, Source(48000, channels, kFrames, "-b 16"),
                std::string("-c:a libopus -f ") + muxer);
}

// The offset of a CAF chunk's body, or 0.
size_t CafChunk(const std::vector<uint8_t>& f, const char* type) {
    for (size_t at = 8; at + 12 <= f.size();) {
        uint64_t size = 0;
        for (int i = 0; i < 8; ++i) size = size << 8 | f[at + 4 + i];
        if (std::memcmp(&f[at], type, 4) == 0) return at + 12;
        at += 12 + size;
    }
    return 0;
}

// The CAF's packet table with `priming` frames and `valid` ones.
std::vector<uint8_t> WithPriming(std::vector<uint8_t> caf, uint32_t priming, int64_t valid) {
    const size_t pakt = CafChunk(caf, "pakt");
    EXPECT_NE(pakt, 0u);
    Bytes fields;
    fields.BE64(uint64_t(valid)).BE32(priming);
    std::copy(fields.begin(), fields.end(), caf.begin() + pakt + 8);
    return caf;
}

TEST(OpusFiles, WithoutAnEditListThePreSkipIsPriming) {
    const std::string path = Encoded("m4o-stereo.mp4", 2, "mp4");
    const std::vector<uint8_t> bytes = ddtest::ReadFile(path);
    const std::string bare = ddtest::FixtureBytes(
        "m4o-stereo-noedits.mp4", WithBox(bytes, {"moov", "trak", "edts"}, Box("free", {})));
    int64_t frames = 0;
    const std::vector<float> ours = Decode(bare, nullptr, &frames);
    // The sample table's durations end where the source did; ffmpeg decodes the last packet
    // whole, past them.
    EXPECT_EQ(frames, kFrames);
    std::vector<float> ref = compressedfiles::FfmpegFloat(bare, "");
    ASSERT_GE(ref.size(), ours.size());
    ref.resize(ours.size());
    EXPECT_TRUE(Near(ref, ours, 1e-6f));
}

TEST(OpusFiles, CafReadsAsFfmpegAndHonoursItsPacketTable) {
    const std::string path = Encoded("m4o-stereo.caf", 2, "caf");
    int64_t frames = 0;
    const std::vector<float> plain = Decode(path, nullptr, &frames);
    const std::vector<float> ref = compressedfiles::FfmpegFloat(path, "");
    EXPECT_TRUE(Near(ref, plain, 1e-6f));  // ffmpeg's CAF gives no priming
    EXPECT_EQ(int64_t(ref.size()), frames * 2);
    // With the pre-skip as the packet table's priming, and the source's length as valid.
    const std::string primed = ddtest::FixtureBytes(
        "m4o-stereo-primed.caf", WithPriming(ddtest::ReadFile(path), kPreSkip, kFrames));
    int64_t primedFrames = 0;
    const std::vector<float> ours = Decode(primed, nullptr, &primedFrames);
    EXPECT_EQ(primedFrames, kFrames);
    ASSERT_GE(ref.size(), size_t(kPreSkip + kFrames) * 2);
    EXPECT_TRUE(
        Near(std::vector<float>(ref.begin() + kPreSkip * 2, ref.begin() + (kPreSkip + kFrames) * 2),
             ours, 1e-6f));
    // Seeks land on the same samples.
    OpenFile f;
    ASSERT_EQ(OpenPath(primed, &f.file), noErr);
    ASSERT_EQ(WrapFloat(f.file, &f.ext), noErr);
    std::mt19937 rng(5);
    for (int i = 0; i < 10; ++i) {
        const int64_t start = rng() % (kFrames - 2000);
        const std::vector<float> got = compressedfiles::ReadAt(f.ext, 2, start, 2000);
        EXPECT_TRUE(
            Near(std::vector<float>(ours.begin() + start * 2, ours.begin() + (start + 2000) * 2),
                 got, 1e-6f))
            << start;
    }
}

// ffmpeg writes no CAF of more than two Opus channels: this one is made of its packets of a
// 5.1 Ogg stream, with the stream's OpusHead as 'kuki'.
TEST(OpusFiles, CafOfSixChannelsTakesItsHeaderFromKuki) {
    const std::string ogg = Encoded("m4o-51.opus", 6, "ogg");
    const std::vector<uint8_t> page = ddtest::ReadFile(ogg);
    // The first page holds the identification header alone: 19 bytes and the mapping table.
    const size_t head = 28;
    ASSERT_GT(page.size(), head + 27);
    ASSERT_EQ(std::memcmp(&page[head], "OpusHead", 8), 0);
    const std::vector<uint8_t> opusHead(page.begin() + head, page.begin() + head + 21 + 6);
    int status = -1;
    const std::string data = ddtest::RunOutput(
        "ffmpeg -nostdin -v error -i " + ddtest::Quote(ogg) + " -map 0:a -c copy -f data -",
        &status);
    ASSERT_EQ(status, 0);
    std::istringstream sizes(ddtest::RunOutput(
        "ffprobe -v error -select_streams a -show_entries packet=size -of csv=p=0 " +
        ddtest::Quote(ogg)));
    Bytes pakt;
    uint64_t packets = 0;
    for (std::string line; std::getline(sizes, line);) {
        if (line.empty() || !isdigit(static_cast<unsigned char>(line[0]))) continue;  // side data
        ++packets;
        uint32_t size = uint32_t(std::stoul(line));
        // A big-endian base-128 number.
        uint8_t digits[5];
        int n = 0;
        do digits[n++] = uint8_t(size & 0x7F);
        while ((size >>= 7) != 0);
        while (n-- > 0) pakt.U8(uint8_t(digits[n] | (n ? 0x80 : 0)));
    }
    Bytes desc;
    desc.F64(48000).Text("opus").BE32(0).BE32(0).BE32(960).BE32(6).BE32(0);
    Bytes table;
    table.BE64(packets).BE64(kFrames).BE32(kPreSkip).BE32(
        uint32_t(packets * 960 - kPreSkip - kFrames));
    table.Add(pakt);
    auto chunk = [](const char* type, const std::vector<uint8_t>& body) {
        Bytes c;
        c.Text(type).BE64(body.size()).Add(body);
        return c;
    };
    Bytes caf;
    caf.Text("caff").BE16(1).BE16(0);
    caf.Add(chunk("desc", desc)).Add(chunk("kuki", opusHead));
    caf.Add(chunk("data", Bytes().BE32(0).Add(std::vector<uint8_t>(data.begin(), data.end()))));
    caf.Add(chunk("pakt", table));
    const std::string path = ddtest::FixtureBytes("m4o-51-kuki.caf", caf);
    uint32_t ch = 0;
    int64_t frames = 0;
    const std::vector<float> ours = Decode(path, &ch, &frames);
    EXPECT_EQ(ch, 6u);
    EXPECT_EQ(frames, kFrames);
    // ffmpeg's decode of the Ogg stream drops the same pre-skip and ends at its last granule.
    EXPECT_TRUE(Near(compressedfiles::FfmpegFloat(ogg, ""), ours, 1e-6f));
}

}  // namespace
