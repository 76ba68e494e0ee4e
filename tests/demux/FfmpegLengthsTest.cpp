// What an AVI's audio is said to hold: its packets decide, not the stream header's claims;
// paths that are not files are refused at once; a file that shrinks fails the read.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "ClaimFixtures.h"
#include "DemuxTestSupport.h"
#include "TestSupport.h"
#include "Utilities/FFMPEGUtils/Src/FFMPEGAudioDemuxer.h"

namespace {

using claimtest::AviField;
using demuxtest::Container;
using demuxtest::U16;

// Frames of one packet of the container's audio, at its own rate.
std::int64_t PacketFrames(const FFMPEGParser& p) {
    switch (p.GetAudioCodecID()) {
        case 86019:  // AC-3
            return 1536;
        case 86018:  // AAC
            return 1024;
        case 86017:  // MP3
            return 1152;
        default: {  // 16-bit PCM: the largest packet's bytes
            std::int64_t largest = 0;
            for (const PacketIndexEntry& e : p.GetAudioPackets())
                largest = std::max<std::int64_t>(largest, e.size);
            return largest / (2 * std::int64_t(p.GetChannelCount()));
        }
    }
}

TEST(FFMPEGParserLengths, TheHeadersClaimsGiveWayToThePackets) {
    const struct {
        const char* name;
        AviField field;
        std::uint32_t value;
    } damages[] = {
        {"length 0xFFFFFFFF", AviField::Length, 0xFFFFFFFF},
        {"length 1e8", AviField::Length, 100000000},
        {"length 0", AviField::Length, 0},
        {"scale 0xFFFFFFFF", AviField::Scale, 0xFFFFFFFF},
        {"scale 0", AviField::Scale, 0},
        {"scale 1", AviField::Scale, 1},
        {"rate 0xFFFFFFFF", AviField::Rate, 0xFFFFFFFF},
        {"rate 0", AviField::Rate, 0},
        {"rate 1", AviField::Rate, 1},
        {"sample rate 0x7FFFFFFF", AviField::SampleRate, 0x7FFFFFFF},
        {"sample rate 1536001", AviField::SampleRate, 1536001},
    };
    const std::string dir = ddtest::TempDir("ffmpeg-lengths");
    for (const Container& c : demuxtest::AviContainers()) {
        const int channels = std::stoi(ddtest::FfprobeStream(c.path, "channels"));
        const int rate = std::stoi(ddtest::FfprobeStream(c.path, "sample_rate"));
        const auto holds = std::int64_t(ddtest::FfmpegDecodeF32(c.path).size() / channels);
        ASSERT_GT(holds, rate);
        const claimtest::Bytes intact = ddtest::ReadFile(c.path);
        std::vector<std::pair<std::string, claimtest::Bytes>> files = {{"as written", intact}};
        for (const auto& damage : damages)
            files.emplace_back(damage.name,
                               claimtest::WithAviField(intact, damage.field, damage.value));
        for (const auto& [name, bytes] : files) {
            SCOPED_TRACE(c.name + ", " + name);
            const std::string path = claimtest::Write(dir + "/damaged.avi", bytes);
            FFMPEGAudioDemuxer d;
            ASSERT_TRUE(d.Open(U16(path)));
            ASSERT_EQ(d.GetStreamType(), c.code);
            const FFMPEGParser& p = *d.GetParser();
            const std::int64_t packet = PacketFrames(p);
            ASSERT_GT(packet, 0);
            // Seconds at the rate ffmpeg decodes at: within a packet of what it decodes.
            const boost::rational<long long> seconds = d.GetDuration();
            const double frames =
                double(seconds.numerator()) * rate / double(seconds.denominator());
            if (p.GetSampleRate() == 0) {
                // A rate no audio has, and no codec header to say better: nothing is claimed.
                EXPECT_EQ(seconds.numerator(), 0);
            } else {
                EXPECT_EQ(p.GetSampleRate(), float(rate));
                EXPECT_LE(frames, double(holds + packet)) << "the data holds " << holds;
                EXPECT_GE(frames, double(holds - packet)) << "the data holds " << holds;
            }
        }
    }
    std::filesystem::remove_all(dir);
}

// Opening a FIFO without a writer blocks for ever; a device reads for ever. Each is refused
// at once, in a child that a stall would kill.
TEST(FFMPEGParserLengths, PathsThatAreNotRegularFilesAreRefusedAtOnce) {
    const std::string dir = ddtest::TempDir("ffmpeg-fifo");
    const std::string fifo = dir + "/x.avi";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string device = dir + "/zero.avi";
    ASSERT_EQ(symlink("/dev/zero", device.c_str()), 0);
    const std::string folder = dir + "/folder.avi";
    std::filesystem::create_directory(folder);
    for (const std::string& path : {fifo, device, folder}) {
        EXPECT_EXIT(
            {
                alarm(30);
                FFMPEGAudioDemuxer d;
                const bool opened = d.Open(U16(path));  // the stream type says the rest
                std::exit(opened && d.GetStreamType() == 0 && d.GetStreamSize() == 0 ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << path;
    }
    std::filesystem::remove_all(dir);
}

// The index says where each packet lies; a file cut short under it fails the read instead of
// ending the stream early, which the reader would take for the end of the audio.
TEST(FFMPEGParserLengths, AFileThatShrinksFailsTheRead) {
    const std::string dir = ddtest::TempDir("ffmpeg-shrink");
    for (const Container& c : demuxtest::AviContainers()) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/shrinks.avi";
        std::filesystem::copy_file(c.path, path, std::filesystem::copy_options::overwrite_existing);
        FFMPEGAudioDemuxer d;
        ASSERT_TRUE(d.Open(U16(path)));
        const std::int64_t size = d.GetStreamSize();
        std::vector<std::uint8_t> buffer(4096);
        std::uint64_t got = 0;
        ASSERT_TRUE(d.ReadBytes(0, buffer.data(), buffer.size(), &got));
        ASSERT_EQ(got, buffer.size());
        ASSERT_EQ(truncate(path.c_str(), std::filesystem::file_size(path) / 2), 0);
        EXPECT_TRUE(d.ReadBytes(0, buffer.data(), buffer.size(), &got));  // still there
        EXPECT_FALSE(d.ReadBytes(size - 100, buffer.data(), 100, &got));
        EXPECT_LT(got, 100u);
        ASSERT_EQ(truncate(path.c_str(), 0), 0);
        EXPECT_FALSE(d.ReadBytes(0, buffer.data(), buffer.size(), &got));
        // At most the ADTS header put before a raw AAC packet's payload.
        EXPECT_LE(got, std::uint64_t(d.GetParser()->GetPacketHeaderBytes()));
        // Past the last packet is still the end, not a failure.
        EXPECT_TRUE(d.ReadBytes(size, buffer.data(), 10, &got));
        EXPECT_EQ(got, 0u);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
