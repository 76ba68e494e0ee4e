// Damaged files never crash: a truncated file reads up to where it stops, damaged packets
// are concealed (silence of their length) and the stream goes on; only failing I/O fails a
// read. Files whose packets a container indexes keep their full length.
#include <random>

#include "Fixtures.h"

using namespace audiofiles;
using namespace compressedfiles;

namespace {

struct Damaged {
    OSStatus open = noErr;
    OSStatus read = noErr;
    int64_t frames = 0;  // read
};

Damaged ReadDamaged(const std::string& path) {
    Damaged d;
    OpenFile f;
    d.open = OpenPath(path, &f.file);
    if (d.open != noErr) return d;
    if ((d.open = WrapFloat(f.file, &f.ext)) != noErr) return d;
    const uint32_t ch = DataFormat(f.file).mChannelsPerFrame;
    AudioStreamBasicDescription client{};
    UInt32 size = sizeof client;
    ExtAudioFileGetProperty(f.ext, kExtAudioFileProperty_ClientDataFormat, &size, &client);
    std::vector<float> buffer(4096 *
                              size_t(client.mChannelsPerFrame ? client.mChannelsPerFrame : ch));
    while (true) {
        AudioBufferList list{
            1, {{client.mChannelsPerFrame, UInt32(buffer.size() * 4), buffer.data()}}};
        UInt32 n = 4096;
        d.read = ExtAudioFileRead(f.ext, &n, &list);
        if (d.read != noErr || n == 0) break;
        d.frames += n;
    }
    return d;
}

std::string Write(const std::string& tag, const std::vector<uint8_t>& bytes,
                  const std::string& name) {
    const std::string path = ddtest::TempDir(tag) + "/" + name;
    ddtest::WriteFile(path, bytes.data(), bytes.size());
    return path;
}

// Files whose packets are indexed by their container, not found by scanning.
bool Indexed(const Case& c) {
    return c.fileType == kAudioFileM4AType || c.fileType == kAudioFileMPEG4Type ||
           c.fileType == kAudioFileCAFType || c.fileType == kAudioFile3GPType;
}

class Damage : public ::testing::TestWithParam<Case> {};

TEST_P(Damage, TruncatedFilesReadUpToTheCut) {
    const Case& c = GetParam();
    const std::string path = MakeFixture(c);
    ASSERT_FALSE(path.empty());
    const Damaged whole = ReadDamaged(path);
    ASSERT_EQ(whole.open, noErr);
    const auto bytes = ddtest::ReadFile(path);
    for (double part : {0.6, 0.97}) {
        SCOPED_TRACE(part);
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(bytes.size() * part));
        const Damaged d = ReadDamaged(Write("cx-cut", cut, c.name));
        // A container whose index comes after the audio loses it: the open fails cleanly.
        if (d.open != noErr) {
            EXPECT_TRUE(Indexed(c)) << StatusText(d.open);
            continue;
        }
        EXPECT_EQ(d.read, noErr) << StatusText(d.read);
        EXPECT_LE(d.frames, whole.frames);
        EXPECT_GE(d.frames, int64_t(whole.frames * (part - 0.1)));
    }
}

TEST_P(Damage, FlippedBytesAreConcealed) {
    const Case& c = GetParam();
    const std::string path = MakeFixture(c);
    ASSERT_FALSE(path.empty());
    const Damaged whole = ReadDamaged(path);
    auto bytes = ddtest::ReadFile(path);
    // The audio lies in the middle of every fixture: headers and indexes stay intact.
    std::mt19937 rng(5);
    std::uniform_int_distribution<size_t> at(bytes.size() * 3 / 10, bytes.size() * 6 / 10);
    for (int i = 0; i < 40; ++i) bytes[at(rng)] ^= uint8_t(1 + rng() % 255);
    // And a run of zeros over several whole packets.
    std::fill_n(bytes.begin() + long(bytes.size() / 2), std::min<size_t>(3000, bytes.size() / 20),
                0);
    const Damaged d = ReadDamaged(Write("cx-flip", bytes, c.name));
    ASSERT_EQ(d.open, noErr);
    EXPECT_EQ(d.read, noErr) << StatusText(d.read);
    if (Indexed(c)) {
        EXPECT_EQ(d.frames, whole.frames);
    } else if (c.format == kAudioFormatAMR || c.format == kAudioFormatAMR_WB) {
        // AMR frames carry no sync word: after a damaged frame header the frames that follow
        // may be cut differently, into more or fewer.
        EXPECT_GT(d.frames, 0);
    } else {
        // Frames whose header was hit are lost from an elementary stream, no more.
        EXPECT_GE(d.frames, whole.frames * 8 / 10);
        EXPECT_LE(d.frames, whole.frames);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, Damage, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string s = info.param.name;
                             for (char& ch : s)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return s;
                         });

// Garbage anywhere after a valid start: whatever opens reads to an end without failing.
TEST(DamageFuzz, GarbageAfterValidHeaders) {
    std::mt19937 rng(9);
    for (const char* name : {"cx-cbr.mp3", "cx.aac", "cx.ac3", "cx.flac", "cx-nopns.m4a",
                             "cx-alac.caf", "cx.amr", "cx-alac.m4a"}) {
        SCOPED_TRACE(name);
        const std::string path = MakeFixture(FindCase(name));
        ASSERT_FALSE(path.empty());
        const auto bytes = ddtest::ReadFile(path);
        for (int round = 0; round < 6; ++round) {
            std::vector<uint8_t> b = bytes;
            const size_t from = 16 + rng() % (b.size() / 3);
            for (size_t i = from; i < b.size(); i += 1 + rng() % 64) b[i] = uint8_t(rng());
            const Damaged d = ReadDamaged(Write("cx-fuzz", b, name));
            if (d.open == noErr) {
                EXPECT_EQ(d.read, noErr) << StatusText(d.read);
            }
        }
    }
}

}  // namespace
