// divarado decode: the WAV it writes, raw samples, ranges and blocks, and failures that leave
// no output behind.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ToolSupport.h"

namespace {

using tooltest::Divarado;
using tooltest::MonoAiff;
using tooltest::StereoWav;
using tooltest::SurroundWav;

// 7.1 AAC, a tone of its own in each channel; ffmpeg decodes it in WAV's speaker order.
std::string SevenOneAac() {
    return ddtest::Fixture(
        "tool_71.m4a",
        "ffmpeg -nostdin -v error -f lavfi -i \"aevalsrc=0.1*sin(2*PI*200*t)|0.1*sin(2*PI*300*t)"
        "|0.1*sin(2*PI*400*t)|0.1*sin(2*PI*50*t)|0.1*sin(2*PI*600*t)|0.1*sin(2*PI*700*t)"
        "|0.1*sin(2*PI*800*t)|0.1*sin(2*PI*900*t):c=7.1:s=48000:d=0.5\" -c:a aac {out}");
}

std::uint16_t FormatTag(const std::string& path) {
    const std::vector<std::uint8_t> bytes = ddtest::ReadFile(path);
    return bytes.size() < 22 ? 0 : static_cast<std::uint16_t>(bytes[20] | (bytes[21] << 8));
}

// Plain PCM (tag 1) or float (3) for mono and stereo up to 16 bits, as ffmpeg and sox write
// them; WAVE_FORMAT_EXTENSIBLE (0xFFFE) with the speaker mask where the width or the channels
// need it, a decoded 7.1 AAC's included, with its channels in the mask's order.
TEST(ToolDecode, WavHeadersAsFfmpegAndSoxWriteThem) {
    struct Case {
        std::string (*input)();
        const char* format;
        std::uint16_t tag;
        const char* layout;  // what ffprobe reads from the mask; nullptr for a plain header
    };
    for (const Case& c :
         {Case{StereoWav, "s16", 1, nullptr}, Case{StereoWav, "f32", 3, nullptr},
          Case{StereoWav, "s24", 0xFFFE, "stereo"}, Case{MonoAiff, "f32", 3, nullptr},
          Case{SurroundWav, "s16", 0xFFFE, "5.1"}, Case{SurroundWav, "f32", 0xFFFE, "5.1"},
          Case{SevenOneAac, "f32", 0xFFFE, "7.1"}}) {
        const std::string in = c.input();
        SCOPED_TRACE(in + " " + c.format);
        const std::string out = ddtest::TempDir("tool-decode") + "/out.wav";
        const tooltest::Run run = Divarado({"decode", in, "-o", out, "--sample-format", c.format});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(run.err.empty()) << run.err;  // no progress bar off a terminal
        EXPECT_EQ(FormatTag(out), c.tag);
        EXPECT_EQ(ddtest::FfprobeStream(out, "channels"), ddtest::FfprobeStream(in, "channels"));
        EXPECT_EQ(ddtest::FfprobeStream(out, "sample_rate"),
                  ddtest::FfprobeStream(in, "sample_rate"));
        if (c.layout) {
            EXPECT_EQ(ddtest::FfprobeStream(out, "channel_layout"), c.layout);
        }
        if (std::string(c.format) == "f32") {
            // The samples as ffmpeg decodes the source, channel for channel, for the source's
            // true length (ffmpeg's AAC decode runs on to the end of the last frame).
            const std::vector<float> ours = ddtest::FfmpegDecodeF32(out);
            const std::vector<float> theirs = ddtest::FfmpegDecodeF32(in);
            ASSERT_FALSE(ours.empty());
            ASSERT_LE(ours.size(), theirs.size());
            EXPECT_TRUE(std::equal(ours.begin(), ours.end(), theirs.begin()));
        }
    }
    // The module the issue was found with reads the plain 16-bit stereo file.
    const std::string out = ddtest::TempDir("tool-decode-python") + "/out.wav";
    ASSERT_EQ(Divarado({"decode", StereoWav(), "-o", out, "--sample-format", "s16"}).status, 0);
    EXPECT_EQ(ddtest::RunOutput("python3 -c 'import sys, wave; w = wave.open(sys.argv[1]); "
                                "print(w.getnchannels(), w.getsampwidth(), w.getnframes())' " +
                                ddtest::Quote(out)),
              "2 2 8820\n");
}

// OUT's extension says what kind of file it is; each reads back, in ffmpeg and in the Decoder,
// as the source's samples with its speakers.
TEST(ToolDecode, TheKindOfFileComesFromOutsExtension) {
    const std::string in = SurroundWav();  // 5.1, 24-bit
    const std::vector<float> source = ddtest::FfmpegDecodeF32(in);
    struct Case {
        const char* name;
        const char* format;
        const char* magic;
        const char* codec;
        const char* layout;
    };
    for (const Case& c : {Case{"out.wav", "s24", "RIFF", "pcm_s24le", "5.1"},
                          Case{"out.rf64", "f32", "RF64", "pcm_f32le", "5.1"},
                          Case{"out.aif", "s24", "FORM", "pcm_s24be", nullptr},
                          Case{"out.AIFF", "f32", "FORM", "pcm_f32be", nullptr},
                          Case{"out.caf", "s32", "caff", "pcm_s32le", "5.1"},
                          Case{"out.caf", "f32", "caff", "pcm_f32le", "5.1"}}) {
        SCOPED_TRACE(std::string(c.name) + " " + c.format);
        const std::string out = ddtest::TempDir("tool-kinds") + "/" + c.name;
        const tooltest::Run run =
            Divarado({"decode", in, "--output", out, "--sample-format", c.format});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<std::uint8_t> bytes = ddtest::ReadFile(out);
        ASSERT_GT(bytes.size(), 4u);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), c.magic);
        EXPECT_EQ(ddtest::FfprobeStream(out, "codec_name"), c.codec);
        if (c.layout) {
            EXPECT_EQ(ddtest::FfprobeStream(out, "channel_layout"), c.layout);
        }
        EXPECT_EQ(ddtest::FfmpegDecodeF32(out), source);  // 24-bit samples fit every format
        const tooltest::Run info = Divarado({"info", "--json", out});
        EXPECT_EQ(info.status, 0) << info.err;
        EXPECT_NE(info.out.find("\"duration_frames\":12000,"), std::string::npos) << info.out;
    }
    // .raw is --raw's.
    const std::string raw = ddtest::TempDir("tool-kinds") + "/out.raw";
    ASSERT_EQ(Divarado({"decode", in, "-o", raw}).status, 0);
    const std::vector<std::uint8_t> bytes = ddtest::ReadFile(raw);
    EXPECT_EQ(tooltest::Floats(std::string(bytes.begin(), bytes.end())), source);
    // Another extension is refused before anything is made.
    const std::string dir = ddtest::TempDir("tool-kinds-refused");
    const tooltest::Run flac = Divarado({"decode", in, "-o", dir + "/out.flac"});
    EXPECT_EQ(flac.status, 2);
    EXPECT_NE(flac.err.find(".wav, .rf64, .aif, .aiff, .caf or .raw"), std::string::npos)
        << flac.err;
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST(ToolDecode, RawSamplesAndRangesEqualFfmpeg) {
    const std::string in = SurroundWav();
    const std::vector<float> whole = ddtest::FfmpegDecodeF32(in);
    const std::size_t ch = 6;
    const std::int64_t frames = std::int64_t(whole.size() / ch);

    const tooltest::Run raw = Divarado({"decode", in, "-o", "-", "--raw"});
    ASSERT_EQ(raw.status, 0) << raw.err;
    EXPECT_EQ(tooltest::Floats(raw.out), whole);

    struct Range {
        std::int64_t start, count;
        const char* block;
    };
    for (const Range r : {Range{1000, 5000, "4096"}, Range{4095, 2, "1"}, Range{0, 777, "100"},
                          Range{frames - 10, 1000, "333"}}) {
        SCOPED_TRACE(r.start);
        const tooltest::Run run =
            Divarado({"decode", in, "-o", "-", "--raw", "--start", std::to_string(r.start) + "f",
                      "--frames", std::to_string(r.count), "--block", r.block});
        ASSERT_EQ(run.status, 0) << run.err;
        // Ranges end where the stream does.
        const std::int64_t first = std::min(r.start, frames);
        const std::int64_t n = std::min(r.count, frames - first);
        const std::vector<float> want(whole.begin() + first * ch, whole.begin() + (first + n) * ch);
        EXPECT_EQ(tooltest::Floats(run.out), want);
    }
}

// A stream that cannot seek is read from its start, and the frames before --start dropped.
TEST(ToolDecode, RangesOfADemuxedStream) {
    const std::string ts = ddtest::Fixture(
        "tool_mp2.ts",
        "ffmpeg -nostdin -v error -f lavfi -i "
        "\"aevalsrc=0.4*sin(2*PI*440*t)|0.3*sin(2*PI*660*t):s=48000:d=0.5\" -c:a mp2 {out}");
    const tooltest::Run info = Divarado({"info", "--json", ts});
    ASSERT_NE(info.out.find("\"can_seek\":false"), std::string::npos) << info.out;
    int status = 0;
    const std::string raw = ddtest::RunOutput(
        "ffmpeg -nostdin -v error -c:a mp2float -i " + ddtest::Quote(ts) + " -f f32le -", &status);
    const std::vector<float> whole = tooltest::Floats(raw);
    ASSERT_GT(whole.size(), 2u * 20000);
    const tooltest::Run run = Divarado({"decode", ts, "-o", "-", "--raw", "--start", "10001f",
                                        "--frames", "5000", "--block", "999"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<float> part = tooltest::Floats(run.out);
    const std::vector<float> want(whole.begin() + 2 * 10001, whole.begin() + 2 * 15001);
    ASSERT_EQ(part.size(), want.size());
    for (std::size_t i = 0; i < part.size(); ++i)
        ASSERT_NEAR(part[i], want[i], 1e-5) << "sample " << i;
}

// A start at or past the end, or a range of no frames, is an error that names the stream's
// length, and makes no OUT; a bare number is seconds. A stream that cannot seek is not read
// through to a start far past its end.
TEST(ToolDecode, RangesThatHoldNothingAreErrors) {
    const std::string ts = ddtest::Fixture(
        "tool_mp2.ts",
        "ffmpeg -nostdin -v error -f lavfi -i "
        "\"aevalsrc=0.4*sin(2*PI*440*t)|0.3*sin(2*PI*660*t):s=48000:d=0.5\" -c:a mp2 {out}");
    struct Case {
        std::string input;
        std::vector<std::string> range;
        std::string says;
    };
    const std::string wavLength = "the stream is 8820 frames (0.200000 s) long";
    const Case cases[] = {
        {StereoWav(),
         {"--start", "1"},
         "--start 1 is frame 44100, at or past the end: " + wavLength},
        {StereoWav(), {"--start", "8820f"}, "at or past the end: " + wavLength},
        {StereoWav(), {"--start", "0.2"}, "--start 0.2 is frame 8820, at or past the end"},
        {StereoWav(), {"--frames", "0"}, "--frames 0 holds no frames at 44100 Hz (" + wavLength},
        {StereoWav(), {"--duration", "10us"}, "--duration 10us holds no frames at 44100 Hz"},
        {ts, {"--start", "9223372036854775807f"}, "at or past the end: the stream is "},
        {ts, {"--start", "10"}, "--start 10 is frame 480000, at or past the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range.back());
        const std::string dir = ddtest::TempDir("tool-empty-range");
        std::vector<std::string> args = {"decode", c.input, "-o", dir + "/out.wav"};
        args.insert(args.end(), c.range.begin(), c.range.end());
        const tooltest::Run run = Divarado(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err.rfind("divarado: " + c.input + ": nothing to decode: ", 0), 0u)
            << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_TRUE(std::filesystem::is_empty(dir));
    }
}

TEST(ToolDecode, WavRangesHoldTheirFrames) {
    const std::string in = StereoWav();
    const std::string out = ddtest::TempDir("tool-range") + "/part.wav";
    const tooltest::Run run = Divarado(
        {"decode", in, "-o", out, "--start", "3000f", "--frames", "1234", "--block", "500"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ddtest::FfprobeStream(out, "duration_ts"), "1234");
    const std::vector<float> whole = ddtest::FfmpegDecodeF32(in);
    EXPECT_EQ(ddtest::FfmpegDecodeF32(out),
              std::vector<float>(whole.begin() + 6000, whole.begin() + 6000 + 2468));
}

TEST(ToolDecode, AFailedDecodeLeavesWhatWasThere) {
    const std::string dir = ddtest::TempDir("tool-fail");
    const std::string broken = dir + "/broken.wav";
    ddtest::WriteFile(broken, "RIFF", 4);
    const std::string out = dir + "/out.wav";
    ddtest::WriteFile(out, "keep", 4);
    const tooltest::Run run = Divarado({"decode", broken, "-o", out});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(
        run.err.rfind("divarado: " + broken + ": cannot open: kResultUnsupportedType (2): ", 0), 0u)
        << run.err;
    const std::vector<std::uint8_t> kept = ddtest::ReadFile(out);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "keep");

    // An output that cannot be written: exit 1, and nothing is left beside it.
    const tooltest::Run unwritable =
        Divarado({"decode", StereoWav(), "-o", dir + "/no/such/dir/out.wav"});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.err.find("cannot write"), std::string::npos) << unwritable.err;
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 2u);  // broken.wav and out.wav
}

// OUT that is not a plain file: a pipe is written in place (and stays a pipe), a link keeps
// pointing at its file, which receives the WAV with its permissions kept.
TEST(ToolDecode, PipesAndLinksAsOutput) {
    const std::string dir = ddtest::TempDir("tool-special");
    const std::string pipe = dir + "/pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string copy = dir + "/copy.wav";
    const std::string command =
        "timeout 30 cat " + ddtest::Quote(pipe) + " > " + ddtest::Quote(copy) + " & reader=$!; " +
        ddtest::Quote(DIVARADO_PATH) + " decode " + ddtest::Quote(StereoWav()) + " -o " +
        ddtest::Quote(pipe) + "; status=$?; wait $reader; exit $status";
    EXPECT_EQ(ddtest::Run(command), 0);
    struct stat st {};
    ASSERT_EQ(stat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(ddtest::FfmpegDecodeF32(copy), ddtest::FfmpegDecodeF32(StereoWav()));

    const std::string target = dir + "/target.wav";
    ddtest::WriteFile(target, "old", 3);
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    const std::string link = dir + "/link.wav";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    const tooltest::Run run = Divarado({"decode", StereoWav(), "-o", link});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(ddtest::FfmpegDecodeF32(target), ddtest::FfmpegDecodeF32(StereoWav()));
}

}  // namespace
