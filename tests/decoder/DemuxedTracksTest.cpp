// The audio tracks of the containers a demuxer serves (MPEG-2 transport and program streams,
// AVI): every track listed and readable, the choice of one before or after the open, and where
// each one's first delivered sample plays against the picture, against ffprobe's timestamps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "AvchdTestSupport.h"
#include "DecoderTestSupport.h"
#include "TestSupport.h"
#include "host/moxcore/Debug.h"

namespace {

using namespace dectest;
using namespace DivaradoDudurIzudod;

const std::string kFf = "ffmpeg -nostdin -v error ";
constexpr std::uint32_t kMp2 = 0x2E6D7032;  // '.mp2'
constexpr std::uint32_t kAac = 0x61616320;  // 'aac '
constexpr double kLossy = 1e-5;             // both decode with libavcodec's float decoders

// The first timestamp of each audio stream and the earliest of the pictures' and the sound's,
// in seconds, from ffprobe's packets.
struct Probed {
    std::vector<double> audio;
    double zero = 0;
};

// ffprobe's entries, one line of comma-separated fields each (a TS lists its streams once
// more under its programme, and side data leaves empty fields and lines).
std::vector<std::vector<std::string>> ProbeRows(const std::string& path, const std::string& what) {
    std::istringstream lines(ddtest::RunOutput("ffprobe -v error -show_entries " + what +
                                               " -of csv=p=0 " + ddtest::Quote(path)));
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
        if (fields.size() >= 2) rows.push_back(fields);
    }
    return rows;
}

Probed ProbeStarts(const std::string& path) {
    std::map<int, std::string> types;
    for (const auto& row : ProbeRows(path, "stream=index,codec_type"))
        types[std::stoi(row[0])] = row[1];
    std::map<int, double> first;
    for (const auto& row : ProbeRows(path, "packet=stream_index,pts_time"))
        if (row[1] != "N/A") first.emplace(std::stoi(row[0]), std::stod(row[1]));
    Probed p;
    bool any = false;
    for (const auto& [index, seconds] : first) {
        if (types[index] != "audio" && types[index] != "video") continue;
        if (types[index] == "audio") p.audio.push_back(seconds);
        p.zero = any ? std::min(p.zero, seconds) : seconds;
        any = true;
    }
    return p;
}

// Where ffprobe puts audio track `track`, in frames at rate.
double ProbedStartFrames(const std::string& path, std::size_t track, double rate) {
    const Probed p = ProbeStarts(path);
    EXPECT_LT(track, p.audio.size());
    return track < p.audio.size() ? (p.audio[track] - p.zero) * rate : -1;
}

// One second of picture, the sound made of `audio` inputs, as ffmpeg muxes them.
std::string Made(const std::string& name, const std::string& inputs, const std::string& rest) {
    return ddtest::Fixture(name,
                           kFf + "-f lavfi -i color=s=32x32:d=3 " + inputs + rest + " -y {out}");
}

std::string Sine(int hz, const std::string& offset = "") {
    return (offset.empty() ? "" : "-itsoffset " + offset + " ") +
           "-f lavfi -i sine=f=" + std::to_string(hz) + ":d=2 ";
}

// The start against the offset the fixture was made with: the first delivered sample is the
// encoder's first, which it puts before the sound by its delay (MP2 481 samples, AC-3 256,
// AAC 1024), and which no reader trims from these streams.
TEST(DemuxedStart, TheAudiosPlaceAgainstThePicture) {
    const struct Case {
        const char* name;
        std::string inputs, rest;
        std::int64_t expected;  // frames at 44.1 kHz
    } cases[] = {
        {"demuxed_start.ts", Sine(440, "1"), "-c:v mpeg2video -c:a mp2", 44100 - 481},
        {"demuxed_start_aac.ts", Sine(440, "1"), "-c:v mpeg2video -c:a aac", 44100 - 1024},
        {"demuxed_start.m2ts", Sine(440, "0.5"),
         "-c:v mpeg2video -c:a ac3 -f mpegts -mpegts_m2ts_mode 1", 22050 - 256},
        {"demuxed_start.mpg", Sine(440, "1"), "-c:v mpeg2video -c:a mp2 -f vob", 44100 - 481},
        // The picture's timestamps just short of 2^33 ticks, the sound's after the count wrapped.
        {"demuxed_start_wrap.ts", Sine(440, "1"),
         "-c:v mpeg2video -c:a mp2 -output_ts_offset 95441.7", 44100 - 481},
        // The picture starts late: the sound starts the timeline.
        {"demuxed_start_early.ts", Sine(440), "-c:v mpeg2video -c:a mp2 -itsoffset 1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // (-itsoffset after the inputs moves the picture, which is the output's first stream)
        const std::string path =
            c.expected == 0
                ? ddtest::Fixture(c.name, kFf + "-itsoffset 1 -f lavfi -i color=s=32x32:d=3 " +
                                              c.inputs + "-c:v mpeg2video -c:a mp2 -y {out}")
                : Made(c.name, c.inputs, c.rest);
        Decoder decoder;
        ASSERT_EQ(OpenByPath(decoder, path), kResultSuccess);
        // Within a frame: the 90 kHz clock's ticks are half a frame at 44.1 kHz.
        EXPECT_NEAR(double(decoder.GetStartFrame()), double(c.expected), 1.0);
        EXPECT_NEAR(double(decoder.GetStartFrame()), ProbedStartFrames(path, 0, 44100), 1.0);
        const moxcore::Vector<AudioTrackInfo> tracks = decoder.GetAudioTracks();
        ASSERT_EQ(tracks.size(), 1u);
        EXPECT_EQ(tracks[0].startFrame, decoder.GetStartFrame());
    }
}

struct Container {
    const char* name;
    std::string command;
    std::size_t tracks;
};

// The audio streams as ffprobe lists them, in its order (which -map 0:a:N follows): codec as
// a four-character code, language and title.
struct ProbedTrack {
    std::string codec, language, title;
};

std::vector<ProbedTrack> ProbeTracks(const std::string& path) {
    const std::map<std::string, std::string> codes = {
        {"mp2", ".mp2"}, {"ac3", "ac-3"}, {"eac3", "ec-3"}, {"aac", "aac "}};
    std::map<int, ProbedTrack> byIndex;
    for (const auto& row :
         ProbeRows(path, "stream=index,codec_name,codec_type:stream_tags=language")) {
        if (row.size() < 3 || row[2] != "audio") continue;
        const auto code = codes.find(row[1]);
        byIndex[std::stoi(row[0])] = {code == codes.end() ? "" : code->second,
                                      row.size() > 3 ? row[3] : "", ""};
    }
    for (const auto& row : ProbeRows(path, "stream=index:stream_tags=title"))
        if (const auto it = byIndex.find(std::stoi(row[0])); it != byIndex.end())
            it->second.title = row[1];
    std::vector<ProbedTrack> tracks;
    for (const auto& [index, track] : byIndex) tracks.push_back(track);
    return tracks;
}

// ffmpeg's decoders to compare with: its float one for MPEG audio, as the platform decodes.
std::string Decoders(const std::vector<ProbedTrack>& tracks) {
    std::string args;
    for (std::size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].codec == ".mp2") args += "-c:a:" + std::to_string(i) + " mp2float ";
    return args;
}

// A picture and two or three tracks, each its own tone and start, as each container holds them.
std::vector<Container> Containers() {
    const std::string three = Sine(440, "0.5") + Sine(660, "1") + Sine(880);
    const std::string two = Sine(440, "0.5") + Sine(660);
    const std::string map3 = "-map 0 -map 1 -map 2 -map 3 ";
    const std::string map2 = "-map 0 -map 1 -map 2 ";
    const std::string languages =
        "-metadata:s:a:0 language=eng -metadata:s:a:1 language=fra -metadata:s:a:2 language=spa ";
    const std::string title = "-metadata:s:a:1 title=Commentary ";
    return {
        {"demuxed_tracks.ts",
         three + map3 + languages + "-c:v mpeg2video -c:a:0 mp2 -c:a:1 ac3 -c:a:2 aac", 3},
        {"demuxed_tracks.m2ts",
         two + map2 + languages + "-c:v mpeg2video -c:a:0 ac3 -c:a:1 eac3 -f mpegts " +
             "-mpegts_m2ts_mode 1",
         2},
        // (a program stream lists its streams as their first packets come: here the AC-3's)
        {"demuxed_tracks.mpg", two + map2 + "-c:v mpeg2video -c:a:0 mp2 -c:a:1 ac3 -f vob", 2},
        {"demuxed_tracks.avi", two + map2 + title + "-c:v mpeg4 -c:a:0 ac3 -c:a:1 aac", 2},
    };
}

std::string Make(const Container& c) {
    return ddtest::Fixture(c.name,
                           kFf + "-f lavfi -i color=s=32x32:d=3 " + c.command + " -y {out}");
}

// Every track listed as ffprobe sees it, each read after the open equal to ffmpeg's decode of
// it alone, starting where ffprobe's timestamps put it; the track read first is the default.
TEST(DemuxedTracks, EveryTrackIsListedAndReadsAsFfmpegDecodesIt) {
    for (const Container& c : Containers()) {
        SCOPED_TRACE(c.name);
        const std::string path = Make(c);
        Decoder decoder;
        ASSERT_EQ(OpenByPath(decoder, path), kResultSuccess);
        const moxcore::Vector<AudioTrackInfo> tracks = decoder.GetAudioTracks();
        const std::vector<ProbedTrack> probed = ProbeTracks(path);
        ASSERT_EQ(probed.size(), c.tracks);
        ASSERT_EQ(tracks.size(), c.tracks);
        EXPECT_EQ(decoder.GetSelectedAudioTrack(), 0u);
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(FourCC(tracks[i].codecID), probed[i].codec);
            EXPECT_EQ(tracks[i].sampleRate, 44100);
            EXPECT_EQ(tracks[i].channels, 1u);
            EXPECT_EQ(tracks[i].language, U16(probed[i].language));
            EXPECT_EQ(tracks[i].name, U16(probed[i].title));
            EXPECT_EQ(tracks[i].isDefault, i == 0);
            EXPECT_TRUE(tracks[i].enabled);
            EXPECT_NEAR(double(tracks[i].startFrame), ProbedStartFrames(path, i, 44100), 1.0);
        }
        for (std::size_t i = tracks.size(); i-- > 0;) {
            SCOPED_TRACE(i);
            ASSERT_EQ(decoder.SelectAudioTrack(std::uint32_t(i)), kResultSuccess);
            EXPECT_EQ(decoder.GetSelectedAudioTrack(), i);
            EXPECT_EQ(FourCC(decoder.GetCodecID()), probed[i].codec);
            EXPECT_EQ(decoder.GetStartFrame(), tracks[i].startFrame);
            // An AVI's tracks are counted only when read; the others' lengths are listed.
            if (tracks[i].durationFrames >= 0) {
                EXPECT_EQ(tracks[i].durationFrames, decoder.GetDuration());
            }
            const std::vector<float> reference = FfmpegDecodeTrack(path, int(i), Decoders(probed));
            // (the MPEG-2 demuxer's lengths come from 90 kHz timestamps: a frame may be short)
            EXPECT_LE(decoder.GetDuration(), std::int64_t(reference.size()));
            EXPECT_GE(decoder.GetDuration(), std::int64_t(reference.size()) - 1);
            int result = -1;
            const std::vector<float> ours =
                ReadFrames(decoder, 1, 0, decoder.GetDuration(), 4096, &result);
            EXPECT_EQ(result, kResultSuccess);
            EXPECT_TRUE(SamplesMatch(ours, Slice(reference, 1, 0, decoder.GetDuration()), kLossy));
        }
    }
}

// A track chosen before the open is the one opened; an index the file does not have fails the
// open, or, after it, is refused and the track read stays.
TEST(DemuxedTracks, TheChoiceBeforeTheOpenAndBeyondTheTracks) {
    for (const Container& c : Containers()) {
        SCOPED_TRACE(c.name);
        const std::string path = Make(c);
        const std::size_t last = c.tracks - 1;
        const std::vector<ProbedTrack> probed = ProbeTracks(path);
        ASSERT_EQ(probed.size(), c.tracks);
        const std::string codec = probed[last].codec;
        Decoder chosen;
        ASSERT_EQ(chosen.SelectAudioTrack(std::uint32_t(last)), kResultSuccess);
        ASSERT_EQ(OpenByPath(chosen, path), kResultSuccess);
        EXPECT_EQ(chosen.GetSelectedAudioTrack(), last);
        EXPECT_EQ(FourCC(chosen.GetCodecID()), codec);
        int result = -1;
        EXPECT_TRUE(SamplesMatch(
            ReadFrames(chosen, 1, 0, 20000, 4096, &result),
            Slice(FfmpegDecodeTrack(path, int(last), Decoders(probed)), 1, 0, 20000), kLossy));

        EXPECT_EQ(chosen.SelectAudioTrack(std::uint32_t(last + 1)), kResultGeneralError);
        EXPECT_EQ(chosen.GetSelectedAudioTrack(), last);
        EXPECT_EQ(FourCC(chosen.GetCodecID()), codec);

        Decoder beyond;
        ASSERT_EQ(beyond.SelectAudioTrack(std::uint32_t(last + 1)), kResultSuccess);
        EXPECT_EQ(OpenByPath(beyond, path), kResultGeneralError);
        EXPECT_TRUE(beyond.GetAudioTracks().empty());
    }
}

// The programme the demuxer reads from comes first, the default first in it; then the others.
// A stream it cannot hand on is listed, without a data format, and choosing it is refused.
TEST(DemuxedTracks, ThePlayedProgrammeFirstThenTheOthers) {
    const std::string path = ddtest::Fixture(
        "demuxed_programmes.ts",
        kFf + "-f lavfi -i color=s=32x32:d=2 -f lavfi -i sine=f=440:r=48000:d=2 " + Sine(550) +
            Sine(660) + "-map 0 -map 1 -map 2 -map 3 -c:v mpeg2video -c:a:0 libopus " +
            "-c:a:1 aac -c:a:2 mp2 -program title=A:st=0:st=1 -program title=B:st=2:st=3 " +
            "-y {out}");
    Decoder decoder;
    ASSERT_EQ(OpenByPath(decoder, path), kResultSuccess);
    const moxcore::Vector<AudioTrackInfo> tracks = decoder.GetAudioTracks();
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_EQ(FourCC(tracks[0].codecID), FourCC(kAac));
    EXPECT_EQ(FourCC(tracks[1].codecID), FourCC(kMp2));
    EXPECT_EQ(tracks[2].codecID, 0u);  // Opus
    EXPECT_TRUE(tracks[0].isDefault);
    EXPECT_FALSE(tracks[1].isDefault || tracks[2].isDefault);
    // ffmpeg numbers the tracks in the file's order: the Opus of programme A first.
    ASSERT_EQ(decoder.SelectAudioTrack(1), kResultSuccess);
    int result = -1;
    EXPECT_TRUE(SamplesMatch(ReadFrames(decoder, 1, 0, 40000, 4096, &result),
                             Slice(FfmpegDecodeTrack(path, 2, "-c:a:2 mp2float"), 1, 0, 40000),
                             kLossy));
    EXPECT_EQ(decoder.SelectAudioTrack(2), kResultUnsupportedFormat);
    EXPECT_EQ(decoder.GetSelectedAudioTrack(), 1u);
    EXPECT_EQ(FourCC(decoder.GetCodecID()), FourCC(kMp2));
}

// The AVI stream headers' start (dwStart, in the stream's scale and rate), which ffmpeg's own
// writer leaves at 0, set in the file ffmpeg wrote; the headers' initial frames say how the
// chunks are stored, not when they play. ffprobe's first timestamps say the same.
TEST(DemuxedStart, TheAviStreamHeadersStart) {
    const std::string source =
        ddtest::Fixture("demuxed_start_source.avi",
                        kFf + "-f lavfi -i color=s=32x32:d=3 -f lavfi -i sine=f=440:d=2 " +
                            "-c:v mpeg4 -c:a ac3 -y {out}");
    const std::vector<std::uint8_t> bytes = ddtest::ReadFile(source);
    // The stream headers' fields after their chunk header: initial frames at 16, start at 28.
    std::vector<std::size_t> headers;
    for (std::size_t at = 0; at + 64 < bytes.size() && headers.size() < 2; ++at)
        if (std::equal(bytes.begin() + long(at), bytes.begin() + long(at) + 4, "strh"))
            headers.push_back(at + 8);
    ASSERT_EQ(headers.size(), 2u);
    const struct Case {
        const char* name;
        std::uint32_t videoStart, audioStart, audioInitial;  // in each stream's own units
        std::int64_t expected;
    } cases[] = {
        // AC-3 at 44.1 kHz counts chunks of one frame: 1536 samples each.
        {"demuxed_start_audio.avi", 0, 29, 0, 29 * 1536},
        {"demuxed_start_both.avi", 25, 29, 0, 29 * 1536 - 44100},
        {"demuxed_start_video.avi", 25, 0, 0, 0},
        {"demuxed_start_initial.avi", 0, 0, 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> patched = bytes;
        auto put = [&](std::size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i) patched[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
        };
        put(headers[0] + 28, c.videoStart);
        put(headers[1] + 28, c.audioStart);
        put(headers[1] + 16, c.audioInitial);
        const std::string path = ddtest::FixtureBytes(c.name, patched);
        Decoder decoder;
        ASSERT_EQ(OpenByPath(decoder, path), kResultSuccess);
        EXPECT_EQ(decoder.GetStartFrame(), c.expected);
        EXPECT_NEAR(double(decoder.GetStartFrame()), ProbedStartFrames(path, 0, 44100), 1.0);
    }
}

// An AVCHD recording starts where its first clip does, whichever of its clips it is opened
// from; a clip read on its own starts where it does itself.
TEST(DemuxedStart, AnAvchdRecordingStartsWithItsFirstClip) {
    const std::vector<std::string> clips = avchdtest::RecordingLateSound();
    ASSERT_EQ(clips.size(), 3u);
    const avchdtest::Tree tree = avchdtest::MakeTree("demuxed-start-avchd");
    const char* names[] = {"00001", "00002", "00003"};
    for (int i = 0; i < 3; ++i) {
        avchdtest::CopyFile(clips[i], tree.stream + "/" + names[i] + ".MTS");
        avchdtest::Touch(tree.clipinf + "/" + names[i] + ".CPI", 64);
    }
    avchdtest::WriteBytes(tree.playlist + "/00001.MPL",
                          avchdtest::MakePlaylist({{"00001", 1}, {"00002", 6}, {"00003", 6}}));
    const double first = ProbedStartFrames(clips[0], 0, 48000);
    // Half a second, less the AC-3 encoder's delay.
    EXPECT_NEAR(first, 24000 - 256, 1.0);
    for (const char* name : names) {
        SCOPED_TRACE(name);
        Decoder decoder;
        ASSERT_EQ(OpenByPath(decoder, tree.stream + "/" + name + ".MTS"), kResultSuccess);
        EXPECT_NEAR(double(decoder.GetStartFrame()), first, 1.0);
    }
    Decoder alone;
    ASSERT_EQ(OpenByPath(alone, clips[1]), kResultSuccess);
    const double own = ProbedStartFrames(clips[1], 0, 48000);
    EXPECT_NEAR(double(alone.GetStartFrame()), own, 1.0);
    EXPECT_GT(std::fabs(own - first), 1000);
}

// Timestamps that no wrap of the clock explains: a programme whose three streams lie a third
// of the clock's range apart, so that no one of them comes first. The start is 0, and why is
// traced.
TEST(DemuxedStart, TimestampsThatNoWrapExplains) {
    const std::string path = ddtest::Fixture(
        "demuxed_start_apart.ts",
        kFf + "-f lavfi -i color=s=32x32:d=1 -itsoffset 32000 -f lavfi -i sine=d=1 " +
            "-itsoffset 64000 -f lavfi -i sine=f=660:d=1 -map 0 -map 1 -map 2 " +
            "-c:v mpeg2video -c:a mp2 -y {out}");
    std::vector<std::string> lines;
    moxcore::debug::SetTraceSink([&](int level, std::string_view category, std::string_view t) {
        if (level == moxcore::debug::kTraceLevel_Info && category == "appleaudiotoolbox")
            lines.emplace_back(t);
    });
    moxcore::debug::SetTraceLevel("appleaudiotoolbox", moxcore::debug::kTraceLevel_Info);
    Decoder decoder;
    const int result = OpenByPath(decoder, path);
    moxcore::debug::SetTraceSink(nullptr);
    moxcore::debug::ClearTraceLevels();
    ASSERT_EQ(result, kResultSuccess);
    EXPECT_EQ(decoder.GetStartFrame(), 0);
    const bool said = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("start against the file's other tracks is left out") != std::string::npos;
    });
    EXPECT_TRUE(said);
    // The sound itself is still read.
    int read = -1;
    EXPECT_TRUE(SamplesMatch(ReadFrames(decoder, 1, 0, 20000, 4096, &read),
                             Slice(FfmpegDecodeTrack(path, 0, "-c:a mp2float"), 1, 0, 20000),
                             kLossy));
}

}  // namespace
