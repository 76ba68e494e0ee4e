// RF64 and BW64 files larger than 4 GiB: 64-bit sizes from 'ds64', reads anywhere in them.
// The files are sparse: only the header and a few frames take space on disk.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "AtTest.h"
#include "ByteBuilder.h"

using namespace audiofiles;

namespace {

// 5368709120 bytes, past the 4294967296 that 32 bits can count. At 4 bytes a frame that is
// 1342177280 frames.
constexpr uint64_t kDataBytes = 5ull << 30;  // 5 GiB of 16-bit stereo
constexpr int64_t kFrames = int64_t(kDataBytes / 4);

// Builds the 80 bytes in front of the samples; `riff` is the four-character tag of the variant.
std::vector<uint8_t> Header(const char* riff) {
    std::vector<uint8_t> h;
    auto tag = [&](const char* t) { ddtest::AppendTag(h, t); };
    auto u32 = [&](uint32_t v) { ddtest::AppendLE(h, v, 4); };
    auto u64 = [&](uint64_t v) { ddtest::AppendLE(h, v, 8); };
    tag(riff);
    // All ones mean that the real size is in the 'ds64' chunk; the same goes for the data chunk
    // below.
    u32(0xFFFFFFFF);
    tag("WAVE");
    tag("ds64");
    // Three 64-bit fields and the 32-bit table length: 3 x 8 + 4. The table itself is empty.
    u32(28);
    // The RIFF size leaves out the first 8 bytes: 80 - 8 = 72 of header, plus the data.
    u64(kDataBytes + 72);
    u64(kDataBytes);
    u64(kFrames);
    u32(0);
    tag("fmt ");
    u32(16);
    // Format 1 (integer PCM) and 2 channels, as little-endian 16-bit values.
    h.insert(h.end(), {1, 0, 2, 0});
    u32(48000);
    u32(48000 * 4);
    // 4 bytes a frame, 16 bits a sample.
    h.insert(h.end(), {4, 0, 16, 0});
    tag("data");
    u32(0xFFFFFFFF);
    return h;
}

TEST(Rf64, BeyondFourGigabytes) {
    const std::string dir = ddtest::TempDir("rf64");
    for (const char* riff : {"RF64", "BW64"}) {
        SCOPED_TRACE(riff);
        const std::string path = dir + "/" + riff + ".wav";
        const std::vector<uint8_t> header = Header(riff);
        const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, header.data(), header.size()), ssize_t(header.size()));
        // Extends the file without writing to it; the gap reads as zeros.
        if (::ftruncate(fd, off_t(header.size() + kDataBytes)) != 0) {
            ::close(fd);
            GTEST_SKIP() << "no room for a sparse 5 GiB file here";
        }
        // Four known frames far past 4 GiB, and the very last frame.
        const int64_t at = kFrames - 1000;
        // They go 1000 frames before the end, 5368705120 bytes into the data, so an offset cut to
        // 32 bits would miss them.
        const int16_t marks[8] = {1, -2, 3, -4, 5, -6, 7, -8};
        ASSERT_EQ(::pwrite(fd, marks, sizeof marks, off_t(header.size() + uint64_t(at) * 4)), 16);
        const int16_t last[2] = {32767, -32768};
        ASSERT_EQ(::pwrite(fd, last, 4, off_t(header.size() + kDataBytes - 4)), 4);
        ::close(fd);

        OpenFile f;
        ASSERT_EQ(OpenPath(path, &f.file), noErr);
        EXPECT_EQ(FileType(f.file),
                  std::string(riff) == "RF64" ? kAudioFileRF64Type : kAudioFileBW64Type);
        UInt64 count = 0;
        UInt32 size = 8;
        ASSERT_EQ(
            AudioFileGetProperty(f.file, kAudioFilePropertyAudioDataPacketCount, &size, &count),
            noErr);
        EXPECT_EQ(count, UInt64(kFrames));
        ASSERT_EQ(AudioFileGetProperty(f.file, kAudioFilePropertyAudioDataByteCount, &size, &count),
                  noErr);
        EXPECT_EQ(count, kDataBytes);
        ASSERT_EQ(ExtAudioFileWrapAudioFileID(f.file, false, &f.ext), noErr);
        EXPECT_EQ(FileFrames(f.ext), kFrames);
        ASSERT_EQ(ExtAudioFileSeek(f.ext, at), noErr);
        // Room for one frame more than is left after `at`, so that a read running past the end
        // would show in the count.
        int16_t got[2 * 1001] = {};
        AudioBufferList list{1, {{2, sizeof got, got}}};
        UInt32 n = 1001;
        ASSERT_EQ(ExtAudioFileRead(f.ext, &n, &list), noErr);
        EXPECT_EQ(n, 1000u);  // to the end, no further
        EXPECT_EQ(std::memcmp(got, marks, sizeof marks), 0);
        // Frame 999 of the read is the file's last one, written separately above.
        EXPECT_EQ(got[2 * 999], 32767);
        EXPECT_EQ(got[2 * 999 + 1], -32768);
    }
}

}  // namespace
