// Files as they come from the world: streams cut short, last frames cut short or damaged.
// Each fixture is made from a generated one (cut, prefixed, concatenated, or patched by a
// few lines of python) and decodes to the samples ffmpeg decodes from the same file.
#include "Fixtures.h"

using namespace audiofiles;
using namespace compressedfiles;

namespace {

struct Derived {
    const char* name;
    const char* base;    // the generated case it is made from
    const char* recipe;  // {base}: that file, {out}: this one
};

// Flips a byte at a distance from the end: python3 - FILE DISTANCE < OUT.
constexpr const char* kFlip =
    "python3 -c \"import sys; d = bytearray(open(sys.argv[1], 'rb').read()); "
    "d[-int(sys.argv[2])] ^= 0x10; sys.stdout.buffer.write(d)\"";

void PrintTo(const Derived& d, std::ostream* os) {
    *os << d.name;
}

std::string MakeDerived(const Derived& d) {
    const std::string base = MakeFixture(FindCase(d.base));
    if (base.empty()) return "";
    std::string cmd = d.recipe;
    for (size_t at; (at = cmd.find("{base}")) != std::string::npos;)
        cmd.replace(at, 6, ddtest::Quote(base));
    for (size_t at; (at = cmd.find("{flip}")) != std::string::npos;) cmd.replace(at, 6, kFlip);
    return ddtest::Fixture(d.name, cmd);
}

std::string Name(const ::testing::TestParamInfo<Derived>& info) {
    std::string s = info.param.name;
    for (char& ch : s)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return s;
}

// ffmpeg decodes a last MPEG audio frame that lacks a few bytes (often before a tag) from
// what is there; a FLAC frame at the end that does not decode is no part of the stream.
const Derived kLastFrames[] = {
    {"rw-last6.mp3", "cx-cbr.mp3", "head -c -6 {base} > {out}"},
    {"rw-last169.mp3", "cx-cbr.mp3", "head -c -169 {base} > {out}"},
    {"rw-last-id3v1.mp3", "cx-vbr.mp3",
     "head -c -60 {base} > {out} && printf 'TAG%125s' t >> {out}"},
    {"rw-last-lsf.mp3", "cx-lsf.mp3", "head -c -20 {base} > {out}"},
    {"rw-last1.flac", "cx.flac", "head -c -1 {base} > {out}"},
    {"rw-last3000.flac", "cx.flac", "head -c -3000 {base} > {out}"},
    {"rw-last24.flac", "cx-24.flac", "head -c -77 {base} > {out}"},
};

class LastFrame : public ::testing::TestWithParam<Derived> {};

TEST_P(LastFrame, SamplesEqualFfmpegs) {
    const std::string path = MakeDerived(GetParam());
    ASSERT_FALSE(path.empty());
    uint32_t ch = 0;
    int64_t frames = 0;
    const std::vector<float> ours = DecodeFile(path, &ch, &frames);
    ASSERT_GT(ch, 0u);
    EXPECT_EQ(int64_t(ours.size()), frames * ch);
    EXPECT_TRUE(SameSamples(FfmpegFloat(path, ""), ours));
}

INSTANTIATE_TEST_SUITE_P(Cut, LastFrame, ::testing::ValuesIn(kLastFrames), Name);

// An MP3 whose LAME tag counts more frames than the file holds keeps every frame there (the
// encoder's delay still goes); a FLAC frame at the end that fails its CRC but decodes is
// kept, as ffmpeg keeps it.
const Derived kCutStreams[] = {
    {"rw-cut-cbr.mp3", "cx-cbr.mp3", "head -c 20000 {base} > {out}"},
    {"rw-cut-vbr.mp3", "cx-vbr.mp3", "head -c 30000 {base} > {out}"},
    {"rw-cut-few.mp3", "cx-cbr.mp3", "head -c 3000 {base} > {out}"},
    {"rw-cut-lsf.mp3", "cx-lsf.mp3", "head -c 9000 {base} > {out}"},
    {"rw-lastcrc.flac", "cx.flac", "{flip} {base} 40 > {out}"},
};

INSTANTIATE_TEST_SUITE_P(Streams, LastFrame, ::testing::ValuesIn(kCutStreams), Name);

// In the middle of a FLAC stream a frame that does not decode keeps its place as silence:
// the length stays the source's.
TEST(LastFrame, DamagedFlacFrameInTheMiddleIsConcealed) {
    const Case& c = FindCase("cx.flac");
    const std::string path =
        MakeDerived({"rw-midcrc.flac", "cx.flac", "{flip} {base} 150000 > {out}"});
    ASSERT_FALSE(path.empty());
    int64_t frames = 0;
    uint32_t ch = 0;
    const std::vector<float> ours = DecodeFile(path, &ch, &frames);
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(int64_t(ours.size()), c.frames * ch);
}

}  // namespace
