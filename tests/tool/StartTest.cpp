// Where the audio sits: info's start against ffprobe's start times, the recording's timecode
// against ffprobe's tag and bext time reference, and decode --align-start against ffmpeg's own
// padding of the audio to the file's zero.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "TestSupport.h"
#include "Timeline.h"
#include "ToolSupport.h"

namespace {

using nlohmann::json;
using tooltest::Divarado;
using tooltest::InfoJson;

// The picture from 0 and the audio `offset` seconds after it, in ALAC (FLAC in Matroska): no
// priming, so the first decoded sample is the first the offset delayed.
std::string LateAudio(const std::string& name, const char* offset) {
    const char* codec = name.ends_with(".mkv") ? "flac" : "alac";
    return ddtest::Fixture(name, std::string("ffmpeg -nostdin -v error -f lavfi -i "
                                             "color=s=32x32:d=3 -itsoffset ") +
                                     offset + " -f lavfi -i sine=d=2 -c:v mpeg4 -c:a " + codec +
                                     " {out}");
}

// The audio from 0 and the picture a second after it: the audio starts the timeline.
std::string EarlyAudio() {
    return ddtest::Fixture("tool_start_early.mov",
                           "ffmpeg -nostdin -v error -itsoffset 1 -f lavfi -i color=s=32x32:d=3 "
                           "-f lavfi -i sine=d=2 -c:v mpeg4 -c:a alac {out}");
}

// The audio's start after the earliest stream's, in seconds, as ffprobe reads them.
double ProbedStart(const std::string& path) {
    const json streams = json::parse(ddtest::RunOutput("ffprobe -v error -show_entries "
                                                       "stream=codec_type,start_time -of json " +
                                                       ddtest::Quote(path)),
                                     nullptr, false)["streams"];
    double earliest = 1e9, audio = -1;
    for (const json& s : streams) {
        const double t = std::atof(s["start_time"].get<std::string>().c_str());
        earliest = std::min(earliest, t);
        if (s["codec_type"] == "audio" && audio < 0) audio = t;
    }
    return audio - earliest;
}

// ffmpeg's decode of the audio padded with silence to the file's zero (its first timestamp
// taken as 0), as raw floats.
std::string FfmpegAligned(const std::string& path) {
    return ddtest::RunOutput("ffmpeg -nostdin -v error -i " + ddtest::Quote(path) +
                             " -map 0:a -af aresample=async=1:first_pts=0 -f f32le -");
}

TEST(ToolStart, InfoGivesTheAudiosStartAsFfprobeDoes) {
    struct Case {
        std::string path;
        const char* line;  // the text form's, where there is a start
    };
    for (const Case& c :
         {Case{LateAudio("tool_start_late.mp4", "1"),
               "  start:          44100 frames, 1.000000 s on the file's timeline\n"},
          Case{LateAudio("tool_start_odd.mov", "0.0123"), "  start:          529 frames, "},
          Case{LateAudio("tool_start_late.mkv", "0.75"),
               "  start:          33075 frames, 0.750000 s on the file's timeline\n"},
          Case{EarlyAudio(), nullptr}, Case{tooltest::StereoWav(), nullptr}}) {
        SCOPED_TRACE(c.path);
        const json info = InfoJson(c.path);
        const double rate = info["sample_rate"].get<double>();
        const double probed = c.path.ends_with(".wav") ? 0.0 : ProbedStart(c.path);
        // Within a tick of the movie's millisecond timescale (and Matroska's default one).
        EXPECT_NEAR(info["start_seconds"].get<double>(), probed, 0.001) << info;
        EXPECT_EQ(info["start_seconds"].get<double>(), info["start_frames"].get<double>() / rate);
        tooltest::ExpectInfoLine(c.path, c.line, "start:");
    }
}

// A demuxed stream's start is its first audio timestamp against the earliest of its program;
// --align-start puts that much silence before the stream read in order. (ffmpeg's padding
// to the first timestamp does not measure from the picture here, so the stream's own decode
// stands beside the silence.)
TEST(ToolStart, ATransportStreamsAudioAfterItsPicture) {
    const std::string ts = ddtest::Fixture(
        "tool_start_late.ts",
        "ffmpeg -nostdin -v error -f lavfi -i color=s=32x32:d=3 -itsoffset 1 -f lavfi -i "
        "sine=d=2 -c:v mpeg2video -c:a mp2 {out}");
    const json info = InfoJson(ts);
    // Within a 90 kHz tick and a frame's rounding.
    EXPECT_NEAR(info["start_seconds"].get<double>(), ProbedStart(ts), 0.0001) << info;
    const std::size_t start = info["start_frames"].get<std::size_t>();
    const std::vector<float> plain =
        tooltest::Floats(Divarado({"decode", ts, "-o", "-", "--raw"}).out);
    const std::vector<float> aligned =
        tooltest::Floats(Divarado({"decode", ts, "-o", "-", "--raw", "--align-start"}).out);
    ASSERT_EQ(aligned.size(), start + plain.size());
    EXPECT_EQ(std::vector<float>(aligned.begin(), aligned.begin() + std::ptrdiff_t(start)),
              std::vector<float>(start, 0.0f));
    EXPECT_EQ(std::vector<float>(aligned.begin() + std::ptrdiff_t(start), aligned.end()), plain);
}

// The recording's timecode: a 'tmcd' track's as ffprobe's timecode tag gives it, at the
// picture's rate; a broadcast WAVE's time reference (samples since midnight) at 25 frames a
// second, said to be assumed, as the file names no rate.
TEST(ToolTimecode, InfoGivesTheTimecodeAsFfprobeDoes) {
    const std::string drop = ddtest::Fixture(
        "tool_timecode_drop.mov",
        "ffmpeg -nostdin -v error -f lavfi -i sine=d=1 -f lavfi -i "
        "color=s=32x32:d=1:r=30000/1001 -c:v mpeg4 -c:a alac -timecode '01:02:03;04' {out}");
    const std::string whole = ddtest::Fixture(
        "tool_timecode_25.mov",
        "ffmpeg -nostdin -v error -f lavfi -i color=s=32x32:d=1:r=25 -f lavfi -i sine=d=1 "
        "-c:v mpeg4 -c:a alac -timecode 10:00:00:00 {out}");
    // 10:20:30 and 30000 samples (0.68 s, frame 17 at 25 a second) after midnight.
    const std::string bwf = ddtest::Fixture(
        "tool_timecode_bext.wav",
        "ffmpeg -nostdin -v error -f lavfi -i sine=d=0.5 -c:a pcm_s16le -write_bext 1 "
        "-metadata time_reference=1641873000 {out}");
    for (const std::string& path : {drop, whole}) {
        SCOPED_TRACE(path);
        const json info = InfoJson(path);
        const std::string tag =
            ddtest::RunOutput("ffprobe -v error -show_entries stream_tags=timecode -of csv=p=0 " +
                              ddtest::Quote(path) + " | grep -m1 .");
        const std::string rate = ddtest::RunOutput(
            "ffprobe -v error -select_streams v -show_entries stream=r_frame_rate -of csv=p=0 " +
            ddtest::Quote(path));
        ASSERT_FALSE(tag.empty());
        EXPECT_EQ(info["timecode"].get<std::string>() + "\n", tag);
        EXPECT_EQ(info["timecode_rate"].get<std::string>() + "\n", rate);
        EXPECT_EQ(info["timecode_rate_assumed"], false);
    }
    const std::string reference =
        ddtest::RunOutput("ffprobe -v error -show_entries format_tags=time_reference -of csv=p=0 " +
                          ddtest::Quote(bwf));
    const long long samples = std::atoll(reference.c_str());
    ASSERT_GT(samples, 0) << reference;
    const long long s = samples / 44100;
    char want[32];
    std::snprintf(want, sizeof want, "%02lld:%02lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60,
                  samples % 44100 * 25 / 44100);
    const json info = InfoJson(bwf);
    EXPECT_EQ(info["timecode"], want);
    EXPECT_EQ(info["timecode_rate"], "25/1");
    EXPECT_EQ(info["timecode_rate_assumed"], true);
    // None where the file carries none: every key null, no line.
    const json none = InfoJson(tooltest::StereoWav());
    for (const char* key : {"timecode", "timecode_rate", "timecode_rate_assumed"})
        EXPECT_TRUE(none[key].is_null()) << key;

    struct Line {
        std::string path;
        const char* text;
    };
    for (const Line& l :
         {Line{drop, "  timecode:       01:02:03;04 at 29.97 frames a second, drop frame\n"},
          Line{whole, "  timecode:       10:00:00:00 at 25 frames a second\n"},
          Line{bwf,
               "  timecode:       10:20:30:17 at 25 frames a second (assumed: the file states no "
               "rate)\n"},
          Line{tooltest::StereoWav(), nullptr}}) {
        tooltest::ExpectInfoLine(l.path, l.text, "timecode:");
    }
}

// --align-start writes the start's worth of silence first: the output is ffmpeg's decode padded
// to the file's zero, sample for sample, and a range counts on that timeline.
TEST(ToolAlignStart, LinesUpAsFfmpegPadsTheAudioToTheFilesZero) {
    for (const std::string& path :
         {LateAudio("tool_start_late.mp4", "1"), LateAudio("tool_start_odd.mov", "0.0123"),
          LateAudio("tool_start_late.mkv", "0.75")}) {
        SCOPED_TRACE(path);
        const tooltest::Run run = Divarado({"decode", path, "-o", "-", "--raw", "--align-start"});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string want = FfmpegAligned(path);
        ASSERT_GT(want.size(), 88200u * 4);
        EXPECT_TRUE(run.out == want) << run.out.size() << " bytes, ffmpeg's " << want.size();
    }
    const std::string late = LateAudio("tool_start_late.mp4", "1");
    const std::vector<float> aligned = tooltest::Floats(FfmpegAligned(late));
    struct Range {
        const char* start;
        const char* duration;
        std::size_t first, frames;
    };
    // Across the audio's start, wholly in the silence, and to the end.
    for (const Range& r : {Range{"0.9", "0.2", 39690, 8820}, Range{"0.1", "0.1", 4410, 4410},
                           Range{"2.5", "9", 110250, 22050}}) {
        SCOPED_TRACE(r.start);
        const tooltest::Run run = Divarado({"decode", late, "-o", "-", "--raw", "--align-start",
                                            "--start", r.start, "--duration", r.duration});
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_LE(r.first + r.frames, aligned.size());
        EXPECT_EQ(tooltest::Floats(run.out),
                  std::vector<float>(aligned.begin() + std::ptrdiff_t(r.first),
                                     aligned.begin() + std::ptrdiff_t(r.first + r.frames)));
    }
    // A file's header counts the silence; the integers' silence is zeros too.
    const std::string dir = ddtest::TempDir("tool-align");
    const std::string wav = dir + "/aligned.wav";
    ASSERT_EQ(
        Divarado({"decode", late, "-o", wav, "--align-start", "--sample-format", "s16"}).status, 0);
    EXPECT_EQ(ddtest::FfprobeStream(wav, "duration_ts"), std::to_string(aligned.size()));
    EXPECT_EQ(ddtest::FfmpegDecodeF32(wav, "-t 0.99").size(), 43659u);
    for (float sample : ddtest::FfmpegDecodeF32(wav, "-t 0.99")) ASSERT_EQ(sample, 0.0f);
    // Where the audio starts the timeline, nothing is added.
    const std::string early = EarlyAudio();
    EXPECT_EQ(Divarado({"decode", early, "-o", "-", "--raw", "--align-start"}).out,
              Divarado({"decode", early, "-o", "-", "--raw"}).out);
    // The end is the audio's on that timeline.
    const tooltest::Run past =
        Divarado({"decode", late, "-o", dir + "/past.wav", "--align-start", "--start", "3"});
    EXPECT_EQ(past.status, 1);
    EXPECT_NE(past.err.find("--start 3 is frame 132300, at or past the end: the stream is 88200 "
                            "frames (2.000000 s) long and starts at frame 44100 of the file's "
                            "timeline"),
              std::string::npos)
        << past.err;
}

// The span decode writes of a range on the timeline, for starts the fixtures cannot make: the
// platform's timeline begins at its earliest track, so no audio starts before it, but a start
// that did would be cut at the zero.
TEST(ToolAlignStart, TheSpanOfARangeOnTheTimeline) {
    struct Case {
        std::int64_t audioStart, duration, first;
        std::optional<std::int64_t> count;
        std::int64_t silence, audioFirst, audioCount;
    };
    const Case cases[] = {
        {0, 1000, 0, std::nullopt, 0, 0, 1000},  // the audio's own timeline
        {0, 1000, 200, 300, 0, 200, 300},
        {0, 1000, 900, 300, 0, 900, 100},            // cut at the end
        {500, 1000, 0, std::nullopt, 500, 0, 1000},  // silence, then all of the audio
        {500, 1000, 400, 200, 100, 0, 100},          // across the audio's start
        {500, 1000, 100, 200, 200, 0, 0},            // silence only
        {500, 1000, 600, std::nullopt, 0, 100, 900},
        {500, 1000, 1500, 10, 0, 0, 0},              // at the end
        {-300, 1000, 0, std::nullopt, 0, 300, 700},  // the audio before the zero is cut
        {-300, 1000, 100, 50, 0, 400, 50},
        {-1000, 1000, 0, std::nullopt, 0, 0, 0},  // all of it before the zero
        {500, 1000, 0, 0, 0, 0, 0},               // no frames asked for
        {500, 1000, INT64_MAX, 1, 0, 0, 0},       // far past the end
        {0, 1000, 10, INT64_MAX, 0, 10, 990},     // a count beyond any file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.audioStart) + " " + std::to_string(c.first));
        const divarado::OutputSpan span =
            divarado::SpanOnTimeline(c.audioStart, c.duration, c.first, c.count);
        EXPECT_EQ(span.silence, c.silence);
        EXPECT_EQ(span.audioCount, c.audioCount);
        if (c.audioCount > 0) {
            EXPECT_EQ(span.audioFirst, c.audioFirst);
        }
    }
}

}  // namespace
