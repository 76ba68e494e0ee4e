/*
 * Opens real AVI files through FFMPEGAudioDemuxer and compares the bytes it serves with what
 * FfmpegAudioCopy returns for the same file. The first test looks at libavformat alone and pins
 * down how its index entries relate to the bytes on disk. The others open a path, check stream
 * type, size and duration, then read by absolute position in the audio stream, whole or in pieces.
 * Refused names, files without audio, files without an index and reopened or closed demuxers
 * follow the same pattern, and each shows which calls must still succeed.
 */
#include <gtest/gtest.h>

#include <filesystem>

extern "C" {
#include <libavformat/avformat.h>
}

#include "DemuxTestSupport.h"
#include "TestSupport.h"
#include "Utilities/FFMPEGUtils/Src/FFMPEGAudioDemuxer.h"

namespace {

using demuxtest::Container;
using demuxtest::ReadAll;
using demuxtest::U16;

// Clamps the start before the length, so the subtraction cannot wrap: from 1000 bytes, at 999 and
// n 250 give one byte, and any start past the end gives an empty vector.
std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& v, std::size_t at, std::size_t n) {
    at = std::min(at, v.size());
    n = std::min(n, v.size() - at);
    return std::vector<std::uint8_t>(v.begin() + long(at), v.begin() + long(at + n));
}

// Cuts the buffer to the count reported, so a short read at the end compares equal to a clamped
// Slice. Success is expected in here, so reads that must fail call ReadBytes directly.
std::vector<std::uint8_t> ReadAt(FFMPEGAudioDemuxer& d, std::int64_t position, std::uint64_t n) {
    std::vector<std::uint8_t> b(n);
    std::uint64_t got = 0;
    EXPECT_TRUE(d.ReadBytes(position, b.data(), n, &got));
    b.resize(got);
    return b;
}

// What libavformat 5.1 puts in an AVI file's index, read straight from the files: the entry's
// pos is where the chunk starts (its four-character id and length come first) and its size is
// the chunk's length, the payload without the header.
TEST(AviIndex, EntriesPointAtChunkHeadersAndGivePayloadSizes) {
    for (const Container& c : demuxtest::AviContainers()) {
        SCOPED_TRACE(c.name);
        AVFormatContext* fc = nullptr;
        ASSERT_EQ(avformat_open_input(&fc, c.path.c_str(), nullptr, nullptr), 0);
        const int a = av_find_best_stream(fc, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        ASSERT_GE(a, 0);
        const std::vector<std::uint8_t> file = ddtest::ReadFile(c.path);
        const int n = avformat_index_get_entries_count(fc->streams[a]);
        // Guards against a loop that passes because there were hardly any entries to look at.
        ASSERT_GT(n, 10);
        for (int i = 0; i < n; ++i) {
            const AVIndexEntry* e = avformat_index_get_entry(fc->streams[a], i);
            // All eight header bytes must lie inside the file before h is read; the assertion
            // stops the test otherwise.
            ASSERT_LE(std::size_t(e->pos) + 8, file.size());
            const std::uint8_t* h = file.data() + e->pos;
            // An AVI chunk id is two stream digits and a two-letter type, and "wb" marks audio, as
            // in "01wb".
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(h + 2), 2), "wb") << i;
            // The length is little-endian: bytes 00 06 00 00 give 1536. The top byte is widened to
            // unsigned first because a plain uint8_t becomes an int, where a shift by 24 could
            // reach the sign bit.
            const std::uint32_t length = h[4] | h[5] << 8 | h[6] << 16 | std::uint32_t(h[7]) << 24;
            EXPECT_EQ(std::uint32_t(e->size), length) << i;
        }
        avformat_close_input(&fc);
    }
}

TEST(FFMPEGAudioDemuxer, ServesTheConcatenatedPacketPayloads) {
    for (const Container& c : demuxtest::AviContainers()) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> expected = demuxtest::FfmpegAudioCopy(c.path, c.raw);
        ASSERT_GT(expected.size(), 1000u);
        FFMPEGAudioDemuxer d;
        ASSERT_TRUE(d.Open(U16(c.path)));
        EXPECT_EQ(d.GetStreamType(), c.code);
        EXPECT_EQ(d.GetStreamSize(), std::int64_t(expected.size()));
        EXPECT_FALSE(d.IsEndOfStream());
        EXPECT_TRUE(d.Seek(0));
        // One demuxer serves all the passes, so no pass may leave behind state that spoils the
        // next.
        for (std::uint64_t size : {1ull, 100ull, 4096ull, 1000000ull})
            EXPECT_EQ(ReadAll(d, size), expected) << "reads of " << size;
    }
}

// AAC and MP3 packets differ in size: a read anywhere finds the packet that holds its
// first byte.
TEST(FFMPEGAudioDemuxer, ReadsAtAnyPositionWithPacketsOfDifferingSizes) {
    for (const Container& c : demuxtest::AviContainers()) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> expected = demuxtest::FfmpegAudioCopy(c.path, c.raw);
        FFMPEGAudioDemuxer d;
        ASSERT_TRUE(d.Open(U16(c.path)));
        if (c.code == 86018 || c.code == 86017) {
            EXPECT_FALSE(d.GetParser()->IsConstantPacketSize());
        }
        const std::size_t size = expected.size();
        // The last two starts test the tail: from size - 300 a request for 250 is met in full and
        // one for 5000 gives 300 bytes; from size - 1 every request gives a single byte.
        for (std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{207}, std::size_t{208},
                               std::size_t{209}, size / 3, size / 2 + 1, size - 300, size - 1}) {
            for (std::uint64_t n : {1ull, 250ull, 5000ull}) {
                EXPECT_EQ(ReadAt(d, std::int64_t(at), n), Slice(expected, at, n))
                    << "at " << at << " for " << n;
            }
        }
        // Past the last packet: true, nothing read. Before the first byte: a failure.
        EXPECT_TRUE(ReadAt(d, std::int64_t(size), 10).empty());
        EXPECT_TRUE(ReadAt(d, std::int64_t(size) + 12345, 10).empty());
        std::uint8_t b[4];
        // Starts non-zero so that the check below proves a failing read writes the count.
        std::uint64_t got = 7;
        EXPECT_FALSE(d.ReadBytes(-1, b, 4, &got));
        EXPECT_EQ(got, 0u);
    }
}

TEST(FFMPEGAudioDemuxer, ConstantPacketSizes) {
    // AC-3 at one bit rate: every packet has the same size; reads split across packets.
    const Container c = demuxtest::AviContainers()[0];
    const std::vector<std::uint8_t> expected = demuxtest::FfmpegAudioCopy(c.path, c.raw);
    FFMPEGAudioDemuxer d;
    ASSERT_TRUE(d.Open(U16(c.path)));
    const FFMPEGParser& p = *d.GetParser();
    ASSERT_TRUE(p.IsConstantPacketSize());
    const std::uint32_t packet = p.GetAudioPacketSize();
    ASSERT_GT(packet, 0u);
    EXPECT_EQ(expected.size() % packet, 0u);
    // Starts a third of the way into the third packet, so three packets' worth of bytes touches
    // four. With 600-byte packets it runs from 1400 to 3200, with a partial packet at both ends.
    const std::int64_t at = 2 * packet + packet / 3;
    EXPECT_EQ(ReadAt(d, at, 3 * packet), Slice(expected, std::size_t(at), 3 * packet));
}

TEST(FFMPEGAudioDemuxer, DurationFromTheStreamOrThePcmBytes) {
    const struct {
        std::string path;
        long long frames;  // whole frames of audio the file holds
        long long rate;
    } cases[] = {
        {demuxtest::AviContainers()[0].path, 0, 48000},  // AC-3: frames of 1536 samples
        {demuxtest::AviContainers()[3].path, 96000, 48000},
        {demuxtest::AviPcmStereo(), 88200, 44100},
    };
    for (const auto& c : cases) {
        FFMPEGAudioDemuxer d;
        ASSERT_TRUE(d.Open(U16(c.path)));
        const FFMPEGParser& p = *d.GetParser();
        long long frames = c.frames;
        // Zero in the table means the count comes from the packets: 60 of them would be 92160
        // frames, or 1.92 seconds at 48000.
        if (frames == 0) frames = 1536 * std::int64_t(p.GetAudioPackets().size());
        EXPECT_EQ(p.GetAudioFrameCount(), frames) << c.path;
        // Rationals compare exactly and in lowest terms, so 96000/48000 equals 2/1 with no
        // rounding allowance.
        EXPECT_EQ(d.GetDuration(), boost::rational<long long>(frames, c.rate)) << c.path;
    }
    // 16-bit stereo PCM with no stream duration: bytes over four per frame, 2 seconds.
    FFMPEGAudioDemuxer pcm;
    ASSERT_TRUE(pcm.Open(U16(demuxtest::AviPcmStereo())));
    EXPECT_EQ(pcm.GetStreamSize(), 352800);
    EXPECT_EQ(pcm.GetParser()->GetChannelCount(), 2u);
    EXPECT_EQ(pcm.GetDuration(), boost::rational<long long>(2, 1));
}

// Each case is a copy of the same good AVI, so the name alone decides. Letter case is ignored, the
// last extension counts, and a bare ".avi" is a name without one.
TEST(FFMPEGAudioDemuxer, OnlyAviExtensionsOpen) {
    const std::string dir = ddtest::TempDir("ffmpeg-ext");
    const std::string avi = demuxtest::AviContainers()[0].path;
    const struct {
        std::string name;
        bool opens;
    } cases[] = {{"a.avi", true}, {"a.AVI", true},      {"a.Avi", true},   {"a.mp4", false},
                 {"a", false},    {"a.avi.mp4", false}, {"a.avix", false}, {".avi", false}};
    for (const auto& c : cases) {
        const std::string path = dir + "/" + c.name;
        // Overwriting matters where the file system ignores case: "a.avi" and "a.AVI" are then one
        // file, and the second copy would otherwise fail.
        std::filesystem::copy_file(avi, path, std::filesystem::copy_options::overwrite_existing);
        FFMPEGAudioDemuxer d;
        EXPECT_EQ(d.Open(U16(path)), c.opens) << c.name;
        EXPECT_EQ(d.GetParser() != nullptr, c.opens) << c.name;
        EXPECT_EQ(d.GetStreamType(), c.opens ? 86019u : 0u) << c.name;
    }
}

TEST(FFMPEGAudioDemuxer, AviFilesWithoutUsableAudio) {
    const std::string dir = ddtest::TempDir("ffmpeg-bad");
    const std::string text = dir + "/text.avi";
    ddtest::WriteFile(text, "RIFF but not really", 19);
    // An MP4 that only carries the extension must not be read as AVI chunks.
    const std::string mp4 = dir + "/really-mp4.avi";
    ASSERT_EQ(
        ddtest::Run("ffmpeg -nostdin -v error -y -f lavfi -i sine=duration=1 -c:a aac -f mp4 " +
                    ddtest::Quote(mp4)),
        0);
    for (const std::string& path : {text, mp4, demuxtest::AviVideoOnly(), dir + "/missing.avi"}) {
        FFMPEGAudioDemuxer d;
        // Unlike a wrong extension, unusable content or even a missing file does not make Open
        // fail, so a caller has to look at the stream type too.
        EXPECT_TRUE(d.Open(U16(path))) << path;  // the stream type says the rest
        EXPECT_EQ(d.GetStreamType(), 0u) << path;
        EXPECT_EQ(d.GetStreamSize(), 0) << path;
        EXPECT_EQ(d.GetDuration(), boost::rational<long long>(0)) << path;
        EXPECT_TRUE(ReadAt(d, 0, 100).empty()) << path;
    }
}

TEST(FFMPEGAudioDemuxer, AviWithoutAnIndex) {
    // The index (idx1) cut off the end, as when a recording stops short.
    for (const Container& c : demuxtest::AviContainers()) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes = ddtest::ReadFile(c.path);
        const std::string idx1 = "idx1";
        // Searches backwards so that the last "idx1" is found, not the same four bytes occurring
        // by chance in earlier data.
        auto at = std::search(bytes.rbegin(), bytes.rend(), idx1.rbegin(), idx1.rend());
        ASSERT_NE(at, bytes.rend());
        // The distance from the match to rend() is the offset just past the tag. For a tag at 1000
        // it is 1004, and taking 4 off keeps exactly the bytes before it.
        bytes.resize(std::size_t(bytes.rend() - at) - 4);
        const std::string path = ddtest::TempDir("ffmpeg-noindex") + "/cut.avi";
        ddtest::WriteFile(path, bytes.data(), bytes.size());
        // The reference comes from the cut file, since that is the file the demuxer opens.
        const std::vector<std::uint8_t> expected = demuxtest::FfmpegAudioCopy(path, c.raw);
        ASSERT_FALSE(expected.empty());
        FFMPEGAudioDemuxer d;
        ASSERT_TRUE(d.Open(U16(path)));
        EXPECT_EQ(d.GetStreamType(), c.code);
        EXPECT_EQ(d.GetStreamSize(), std::int64_t(expected.size()));
        EXPECT_EQ(ReadAll(d, 3000), expected);
        EXPECT_EQ(ReadAt(d, 1000, 777), Slice(expected, 1000, 777));
    }
}

TEST(FFMPEGAudioDemuxer, OpenAgainAndClose) {
    const Container c = demuxtest::AviContainers()[1];
    const std::vector<std::uint8_t> expected = demuxtest::FfmpegAudioCopy(c.path, c.raw);
    FFMPEGAudioDemuxer d;
    ASSERT_TRUE(d.Open(U16(c.path)));
    ASSERT_TRUE(d.Open(U16(c.path)));  // initialises the same parser again
    EXPECT_EQ(d.GetStreamSize(), std::int64_t(expected.size()));
    EXPECT_EQ(ReadAll(d, 5000), expected);
    d.Close();
    d.Close();
    EXPECT_EQ(d.GetParser(), nullptr);
    EXPECT_EQ(d.GetStreamType(), 0u);
    EXPECT_EQ(d.GetStreamSize(), 0);
    std::uint8_t b[8];
    std::uint64_t got = 3;
    // After Close a read fails, whereas an open file without audio answers true with nothing read.
    EXPECT_FALSE(d.ReadBytes(0, b, 8, &got));
    EXPECT_EQ(got, 0u);
}

}  // namespace
