// AVI audio through the Decoder: chunks of several AC-3 frames decode as ffmpeg decodes them,
// and a file cut short ends with its last whole frame, wherever the cut falls.
#include <gtest/gtest.h>

#include <sstream>

#include "AviBuilder.h"
#include "DecoderTestSupport.h"
#include "TestSupport.h"
#include "WholeDecode.h"

namespace {

using avitest::Bytes;
using avitest::StreamHeader;
using timelinetest::Decoded;
using timelinetest::DecodeWhole;

constexpr std::int64_t kFrame = 1536;
// AC-3 decodes alike in both; the bridge's own test holds the same bound.
constexpr double kTolerance = 1e-4;

const std::string kFf = "ffmpeg -nostdin -v error -y ";
const std::string kTone = "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=3 ";

TEST(AviTimeline, SeveralFramesAChunkDecodeAsFfmpegDecodesThem) {
    const std::string source =
        ddtest::Fixture("avitimeline.ac3", kFf + kTone + "-ac 2 -c:a ac3 -b:a 192k -f ac3 {out}");
    const std::vector<Bytes> frames = avitest::FramesOf(source);
    ASSERT_GT(frames.size(), 80u);
    const struct {
        const char* name;
        std::vector<Bytes> chunks;
        StreamHeader header;
        bool indexed;
    } cases[] = {
        {"2 frames a chunk", avitest::Grouped(frames, 2), StreamHeader::kConstant, true},
        {"3 frames a chunk", avitest::Grouped(frames, 3), StreamHeader::kVariable, true},
        {"frames split across chunks", avitest::Cut(frames, 1000), StreamHeader::kConstant, true},
        {"split, no index", avitest::Cut(frames, 1000), StreamHeader::kVariable, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = ddtest::FixtureBytes(
            "avitimeline_" + std::to_string(&c - cases) + ".avi",
            avitest::AudioAvi(c.chunks, {0x2000, 2, 48000, 24000}, c.header, c.indexed));
        const Decoded got = DecodeWhole(path);
        ASSERT_EQ(got.channels, 2u);
        const std::vector<float> reference = ddtest::FfmpegDecodeF32(path);
        EXPECT_EQ(got.duration, std::int64_t(frames.size()) * kFrame);
        EXPECT_EQ(got.duration, std::int64_t(reference.size() / 2));
        EXPECT_TRUE(dectest::SamplesMatch(got.samples, reference, kTolerance, 2));
    }
}

// The audio packets of a file as ffprobe lists them: where each chunk's payload lies.
struct Packet {
    std::int64_t pos = 0, size = 0;
    bool audio = false;
};

std::vector<Packet> Packets(const std::string& path) {
    std::istringstream lines(ddtest::RunOutput(
        "ffprobe -v error -show_packets -show_entries packet=codec_type,pos,size -of compact=p=0 " +
        ddtest::Quote(path)));
    std::vector<Packet> packets;
    for (std::string line; std::getline(lines, line);) {
        Packet p;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, '|');) {
            if (field == "codec_type=audio") p.audio = true;
            if (field.rfind("pos=", 0) == 0) p.pos = std::stoll(field.substr(4));
            if (field.rfind("size=", 0) == 0) p.size = std::stoll(field.substr(5));
        }
        packets.push_back(p);
    }
    return packets;
}

// libavformat's AVI demuxer hands on a cut last chunk as it is, and ffmpeg conceals the
// incomplete frame in it; like the platform's own AC-3 reader, the Decoder leaves that frame
// out, and ends with the frames before it, never with silence.
TEST(AviTimeline, AFileCutShortEndsWithItsLastWholeFrame) {
    const std::string whole = ddtest::Fixture(
        "avitimeline_video.avi", kFf + "-f lavfi -i testsrc=size=128x96:rate=25 " + kTone +
                                     "-t 3 -c:v mjpeg -ac 2 -c:a ac3 -b:a 192k {out}");
    const Bytes bytes = ddtest::ReadFile(whole);
    const std::vector<Packet> packets = Packets(whole);
    ASSERT_GT(packets.size(), 100u);
    std::vector<Packet> audio, video;
    for (const Packet& p : packets) (p.audio ? audio : video).push_back(p);
    ASSERT_GT(audio.size(), 80u);
    const std::int64_t frameBytes = audio[0].size;
    // The index comes last: a cut there leaves the chunks it lists whole.
    std::int64_t index = std::int64_t(bytes.size());
    for (std::size_t at = bytes.size() - 4; at > bytes.size() / 2; --at)
        if (std::equal(bytes.begin() + long(at), bytes.begin() + long(at) + 4, "idx1")) {
            index = std::int64_t(at);
            break;
        }
    ASSERT_LT(index, std::int64_t(bytes.size()));
    const struct {
        const char* name;
        std::int64_t at;
    } cuts[] = {
        {"in an audio chunk", audio[audio.size() / 3].pos + frameBytes / 2},
        {"a few bytes into an audio chunk", audio[audio.size() / 2].pos + 10},
        {"in an audio chunk near the end", audio[audio.size() - 5].pos + frameBytes - 100},
        {"in a video chunk", video[video.size() / 2].pos + video[video.size() / 2].size / 2},
        {"before the index", index},
        {"in the index", index + 100},
        {"in the index's last entry", std::int64_t(bytes.size()) - 5},
    };
    const std::string dir = ddtest::TempDir("avi-cut");
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.name);
        const std::string path = dir + "/" + std::to_string(&cut - cuts) + ".avi";
        ddtest::WriteFile(path, bytes.data(), std::size_t(cut.at));
        const std::vector<float> reference = ddtest::FfmpegDecodeF32(path);
        const std::vector<Packet> left = Packets(path);
        std::int64_t lastAudio = 0;
        for (const Packet& p : left)
            if (p.audio) lastAudio = p.size;
        const std::int64_t expected =
            std::int64_t(reference.size() / 2) - (lastAudio < frameBytes ? kFrame : 0);
        ASSERT_GT(expected, 0);
        const Decoded got = DecodeWhole(path);
        ASSERT_EQ(got.channels, 2u);
        EXPECT_EQ(got.duration, expected) << "ffmpeg decodes " << reference.size() / 2;
        EXPECT_TRUE(dectest::SamplesMatch(got.samples, dectest::Slice(reference, 2, 0, expected),
                                          kTolerance, 2));
    }
}

}  // namespace
