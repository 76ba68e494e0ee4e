// divarado and a file's audio tracks: info's list beside ffprobe's, the track decode reads with
// --track beside ffmpeg's -map 0:a:N, and a track the file does not have.
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "TestSupport.h"
#include "ToolSupport.h"

namespace {

using nlohmann::json;
using tooltest::Divarado;
using tooltest::InfoJson;

// A picture and three ALAC tracks in three languages, the last at another rate and in stereo.
// ALAC has no priming, so each track decodes to ffmpeg's samples frame for frame.
std::string ThreeTracks() {
    return ddtest::Fixture(
        "tool_tracks_three.mov",
        "ffmpeg -nostdin -v error -f lavfi -i color=s=32x32:d=0.5 -f lavfi -i sine=f=440:d=0.5 "
        "-f lavfi -i sine=f=660:d=0.5 -f lavfi -i "
        "\"aevalsrc=0.3*sin(2*PI*880*t)|0.2*sin(2*PI*990*t):s=48000:d=0.5\" "
        "-map 0 -map 1 -map 2 -map 3 -c:v mpeg4 -c:a alac -metadata:s:a:0 language=eng "
        "-metadata:s:a:1 language=fra -metadata:s:a:2 language=spa {out}");
}

// Two tracks of which the second is the default: the one read unless another is chosen.
std::string SecondIsDefault() {
    return ddtest::Fixture(
        "tool_tracks_default_second.mp4",
        "ffmpeg -nostdin -v error -f lavfi -i sine=f=440:d=0.3 -f lavfi -i sine=f=880:d=0.3 "
        "-map 0 -map 1 -c:a alac -disposition:a:0 0 -disposition:a:1 default {out}");
}

// ffprobe's audio streams, with their dispositions and tags.
json ProbedAudio(const std::string& path) {
    const std::string out = ddtest::RunOutput(
        "ffprobe -v error -select_streams a -show_entries "
        "stream=codec_name,sample_rate,channels,duration_ts:stream_disposition=default:"
        "stream_tags=language -of json " +
        ddtest::Quote(path));
    return json::parse(out, nullptr, false).value("streams", json::array());
}

// ffmpeg's decode of one audio track, as raw floats.
std::string FfmpegTrack(const std::string& path, int track) {
    return ddtest::RunOutput("ffmpeg -nostdin -v error -i " + ddtest::Quote(path) +
                             " -map 0:a:" + std::to_string(track) + " -f f32le -");
}

TEST(ToolTracks, InfoListsEveryTrackAsFfprobeDoesAndMarksTheOneRead) {
    for (const std::string& path : {ThreeTracks(), SecondIsDefault()}) {
        SCOPED_TRACE(path);
        const json info = InfoJson(path);
        const json probed = ProbedAudio(path);
        ASSERT_TRUE(info.contains("tracks")) << info;
        ASSERT_GE(probed.size(), 2u);
        ASSERT_EQ(info["tracks"].size(), probed.size()) << info;
        int defaults = 0;
        for (std::size_t i = 0; i < probed.size(); ++i) {
            SCOPED_TRACE(i);
            const json& ours = info["tracks"][i];
            const json& theirs = probed[i];
            EXPECT_EQ(ours["index"], i);
            EXPECT_EQ(ours["codec_id"], theirs["codec_name"]);
            EXPECT_EQ(std::to_string(ours["sample_rate"].get<int>()), theirs["sample_rate"]);
            EXPECT_EQ(ours["channels"], theirs["channels"]);
            EXPECT_EQ(ours["duration_frames"], theirs["duration_ts"]);
            // ISO 639-2's "und" (undetermined) says no language.
            const json language = theirs["tags"].value("language", json(nullptr));
            EXPECT_EQ(ours["language"], language == "und" ? json(nullptr) : language);
            EXPECT_EQ(ours["default"], theirs["disposition"]["default"] == 1);
            // The default is the one read when none is chosen, and the description is its.
            EXPECT_EQ(ours["selected"], ours["default"]);
            if (ours["default"] == true) {
                ++defaults;
                EXPECT_EQ(info["track"], i);
                EXPECT_EQ(info["sample_rate"], ours["sample_rate"]);
                EXPECT_EQ(info["duration_frames"], ours["duration_frames"]);
            }
        }
        EXPECT_EQ(defaults, 1);
    }
    // The text form, every track on a line and the one read marked.
    const tooltest::Run text = Divarado({"info", ThreeTracks()});
    EXPECT_NE(
        text.out.find("  audio tracks:   3 (* is the one read)\n"
                      "    * 0           'alac' 44100 Hz, 1 channel, 0.500000 s, language eng, "
                      "default\n"
                      "      1           'alac' 44100 Hz, 1 channel, 0.500000 s, language fra, "
                      "disabled\n"
                      "      2           'alac' 48000 Hz, 2 channels, 0.500000 s, language spa, "
                      "disabled\n"),
        std::string::npos)
        << text.out;
}

// Each track, and the default when none is chosen, decodes to ffmpeg's decode of that track.
TEST(ToolTracks, DecodeReadsTheChosenTrackAsFfmpegMapsIt) {
    struct Case {
        std::string path;
        const char* track;  // nullptr: none chosen
        int mapped;         // ffmpeg's -map 0:a:N
    };
    for (const Case& c :
         {Case{ThreeTracks(), "0", 0}, Case{ThreeTracks(), "1", 1}, Case{ThreeTracks(), "2", 2},
          Case{SecondIsDefault(), nullptr, 1}, Case{SecondIsDefault(), "0", 0}}) {
        SCOPED_TRACE(c.path + " " + (c.track ? c.track : "default"));
        std::vector<std::string> args = {"decode", c.path, "-o", "-", "--raw"};
        if (c.track) args.insert(args.end(), {"--track", c.track});
        const tooltest::Run run = Divarado(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string want = FfmpegTrack(c.path, c.mapped);
        ASSERT_FALSE(want.empty());
        EXPECT_TRUE(run.out == want) << run.out.size() << " bytes, ffmpeg's " << want.size();
    }
    // A transport stream's second audio stream, read in order, as ffmpeg decodes it.
    const std::string ts = ddtest::Fixture(
        "tool_tracks_two.ts",
        "ffmpeg -nostdin -v error -f lavfi -i sine=f=440:d=0.5 -f lavfi -i sine=f=880:d=0.5 "
        "-map 0 -map 1 -c:a mp2 {out}");
    const tooltest::Run second = Divarado({"decode", ts, "-o", "-", "--raw", "--track", "1"});
    ASSERT_EQ(second.status, 0) << second.err;
    const std::vector<float> ours = tooltest::Floats(second.out);
    const std::vector<float> theirs =
        tooltest::Floats(ddtest::RunOutput("ffmpeg -nostdin -v error -c:a mp2float -i " +
                                           ddtest::Quote(ts) + " -map 0:a:1 -f f32le -"));
    ASSERT_GT(ours.size(), 20000u);
    ASSERT_LE(ours.size(), theirs.size());
    for (std::size_t i = 0; i < ours.size(); ++i) ASSERT_NEAR(ours[i], theirs[i], 1e-5) << i;
    EXPECT_GT(ddtest::ToneAmplitude(ours, 1, 0, 880, 44100, 4410, 17640), 0.1);
    // A track chosen for standard input too: the copy is opened on it.
    const std::string out = ddtest::TempDir("tool-tracks-stdin") + "/out.raw";
    EXPECT_EQ(ddtest::Run(ddtest::Quote(DIVARADO_PATH) + " decode - --track 2 -o " +
                          ddtest::Quote(out) + " < " + ddtest::Quote(ThreeTracks())),
              0);
    const std::vector<std::uint8_t> bytes = ddtest::ReadFile(out);
    EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == FfmpegTrack(ThreeTracks(), 2));
}

// A track the file does not have is a usage error that says how many it has, and makes nothing.
TEST(ToolTracks, ATrackTheFileDoesNotHaveIsAUsageError) {
    const std::string ts = ddtest::Fixture(
        "tool_tracks.ts", "ffmpeg -nostdin -v error -f lavfi -i sine=d=0.3 -c:a mp2 {out}");
    struct Case {
        const char* command;
        std::string path;
        const char* track;
        std::string says;
    };
    const std::string three = ThreeTracks();
    const std::string wav = tooltest::StereoWav();
    const std::vector<Case> cases = {
        {"decode", three, "3", "--track 3: " + three + " has 3 audio tracks (--track 0 to 2)"},
        {"decode", three, "4294967295", "--track 4294967295: " + three + " has 3 audio tracks"},
        {"encode", three, "9", "--track 9: " + three + " has 3 audio tracks (--track 0 to 2)"},
        {"decode", wav, "1", "--track 1: " + wav + " has 1 audio track (--track 0)"},
        // A demuxed stream lists the streams of its program.
        {"decode", ts, "1", "--track 1: " + ts + " has 1 audio track (--track 0)"},
        {"decode", three, "-1", "--track"},
        {"decode", three, "two", "--track"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.path + " " + c.track);
        const std::string dir = ddtest::TempDir("tool-tracks-missing");
        const std::string out = dir + (c.command == std::string("encode") ? "/o.aac" : "/o.wav");
        const tooltest::Run run = Divarado({c.command, c.path, "-o", out, "--track", c.track});
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Try 'divarado " + std::string(c.command) + " --help'"),
                  std::string::npos)
            << run.err;
        EXPECT_TRUE(std::filesystem::is_empty(dir));
    }
}

// A file of one track (WAVE, FLAC, MP3 ...) lists it as the one read when none is chosen, with
// the stream's length.
TEST(ToolTracks, TheOneTrackOfAOneTrackFileIsItsDefault) {
    for (const std::string& path : {tooltest::StereoWav(), tooltest::ToneMp3()}) {
        SCOPED_TRACE(path);
        const json info = InfoJson(path);
        ASSERT_EQ(info["tracks"].size(), 1u) << info;
        const json& track = info["tracks"][0];
        EXPECT_EQ(track["selected"], true);
        EXPECT_EQ(track["default"], true);
        EXPECT_EQ(track["duration_frames"], info["duration_frames"]);
    }
}

}  // namespace
