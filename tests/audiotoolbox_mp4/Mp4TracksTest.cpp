// A movie of a video track and three sound tracks, as a camera with a microphone or an editing
// tool writes them: each sound track is described from its own boxes (ID, format, start on the
// movie's timeline, duration, language, name, enabled) as ffprobe reads them, and each opens
// through the registry to the packets ffmpeg copies out of it.
#include <sstream>

#include "Fixtures.h"
#include "Mp4TestFiles.h"
#include "audiofile/ContainerRegistry.h"
#include "core/ByteSource.h"

using namespace audiofiles;

namespace {

std::string ThreeTracks() {
    const std::string stereo = mp4test::Source(48000, 2, 24000, "-b 16");
    const std::string mono = mp4test::Source(44100, 1, 22050, "-b 24");
    return ddtest::Fixture(
        "m4t-three.mov",
        "ffmpeg -nostdin -v error -f lavfi -i testsrc=d=1:s=64x48:r=25 -i " +
            ddtest::Quote(stereo) + " -i " + ddtest::Quote(mono) + " -itsoffset 0.25 -i " +
            ddtest::Quote(stereo) +
            " -map 0 -map 1 -map 2 -map 3 -c:v mpeg4 -c:a:0 pcm_s16le -c:a:1 pcm_s24be "
            "-c:a:2 alac -metadata:s:a:0 title=Boom -metadata:s:a:0 language=fra "
            "-disposition:a:1 0 {out}");
}

// ffprobe's fields of the file's sound streams, in order, by name.
std::vector<std::map<std::string, std::string>> Probe(const std::string& path) {
    const std::string out = ddtest::RunOutput(
        "ffprobe -v error -select_streams a -show_entries "
        "stream=id,start_time,duration,duration_ts,sample_rate,channels:"
        "stream_disposition=default:"
        "stream_tags=language -of flat=s=_ " +
        ddtest::Quote(path));
    std::vector<std::map<std::string, std::string>> streams;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // streams_stream_0_start_time="0.250000"
        const size_t index = line.find('_', 15);
        const size_t eq = line.find('=');
        if (line.rfind("streams_stream_", 0) != 0 || index == std::string::npos ||
            eq == std::string::npos)
            continue;
        const size_t n = std::stoul(line.substr(15, index - 15));
        if (streams.size() <= n) streams.resize(n + 1);
        std::string value = line.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
        streams[n][line.substr(index + 1, eq - index - 1)] = value;
    }
    return streams;
}

// The bytes of all packets of a track, in order.
std::vector<uint8_t> AllPackets(ddat::TrackReader& track) {
    std::vector<uint8_t> all, buffer(1 << 16);
    std::vector<AudioStreamPacketDescription> d(4096);
    for (int64_t next = 0;;) {
        uint32_t bytes = uint32_t(buffer.size()), packets = uint32_t(d.size());
        EXPECT_EQ(track.ReadPackets(next, &bytes, d.data(), &packets, buffer.data()), noErr);
        if (packets == 0) break;
        all.insert(all.end(), buffer.begin(), buffer.begin() + bytes);
        next += packets;
    }
    return all;
}

TEST(Mp4Tracks, EachSoundTrackIsDescribedAndOpensThroughTheRegistry) {
    const std::string path = ThreeTracks();
    ASSERT_FALSE(path.empty());
    const auto probed = Probe(path);
    ASSERT_EQ(probed.size(), 3u);
    OSStatus st = -1;
    std::unique_ptr<ddat::ByteSource> source = ddat::OpenFileSource(path, &st);
    ASSERT_EQ(st, noErr);
    std::string reason;
    const ddat::OpenedContainer opened = ddat::RecogniseContainer(*source, 0, &st, &reason);
    ASSERT_TRUE(opened.container) << reason;
    const auto& tracks = opened.container->Tracks();
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_EQ(opened.container->DefaultTrack(), 0u);  // the first enabled
    struct Want {
        AudioFormatID format;
        uint32_t bits;
        const char* name;
        const char* copy;  // ffmpeg's muxer for the packets, copied
    };
    const Want want[] = {{kAudioFormatLinearPCM, 16, "Boom", "s16le"},
                         {kAudioFormatLinearPCM, 24, "", "s24be"},
                         {kAudioFormatAppleLossless, 0, "", "data"}};
    for (size_t i = 0; i < tracks.size(); ++i) {
        SCOPED_TRACE(i);
        const ddat::TrackDescription& d = tracks[i];
        auto p = probed[i];
        EXPECT_EQ(d.id, std::stoul(p["id"], nullptr, 16));
        EXPECT_EQ(d.format.mFormatID, want[i].format);
        EXPECT_EQ(d.format.mSampleRate, std::stod(p["sample_rate"]));
        EXPECT_EQ(d.format.mChannelsPerFrame, std::stoul(p["channels"]));
        ASSERT_GT(d.start.scale, 0u);
        EXPECT_DOUBLE_EQ(double(d.start.value) / d.start.scale, std::stod(p["start_time"]));
        // What the edits show, in the movie's timescale.
        ASSERT_GT(d.duration.scale, 0u);
        EXPECT_DOUBLE_EQ(double(d.duration.value) / d.duration.scale, std::stod(p["duration"]));
        EXPECT_EQ(d.language, p["tags_language"]);
        EXPECT_EQ(d.enabled, p["disposition_default"] == "1");
        EXPECT_EQ(d.name, want[i].name);

        std::unique_ptr<ddat::TrackReader> track =
            ddat::OpenContainerTrack(opened, i, &st, &reason);
        ASSERT_TRUE(track) << reason;
        EXPECT_EQ(track->Info().format.mFormatID, want[i].format);
        EXPECT_EQ(track->Info().format.mBitsPerChannel, want[i].bits);
        EXPECT_EQ(track->FrameCount(), std::stoll(p["duration_ts"]));
        int status = -1;
        const std::string copied = ddtest::RunOutput(
            "ffmpeg -nostdin -v error -i " + ddtest::Quote(path) +
                " -map 0:a:" + std::to_string(i) + " -c copy -f " + want[i].copy + " -",
            &status);
        ASSERT_EQ(status, 0);
        const std::vector<uint8_t> ours = AllPackets(*track);
        EXPECT_EQ(std::string(ours.begin(), ours.end()), copied);
    }
}

// Through AudioFile, the file says how many sound tracks it holds and reads the first.
TEST(Mp4Tracks, TheFileReadsItsFirstSoundTrack) {
    const std::string path = ThreeTracks();
    ASSERT_FALSE(path.empty());
    OpenFile f;
    ASSERT_EQ(OpenPath(path, &f.file), noErr);
    UInt32 count = 0, size = sizeof count;
    ASSERT_EQ(AudioFileGetProperty(f.file, kAudioFilePropertyDD_AudioTrackCount, &size, &count),
              noErr);
    EXPECT_EQ(count, 3u);
    const std::vector<float> ours = mp4test::Decode(path);
    EXPECT_TRUE(SameSamples(ddtest::FfmpegDecodeF32(path, "-map 0:a:0"), ours));
}

}  // namespace
