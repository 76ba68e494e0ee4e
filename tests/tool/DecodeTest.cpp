// divarado decode: the WAV it writes, raw samples, ranges and blocks, and failures that leave
// no output behind.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ToolSupport.h"

namespace {

using tooltest::Divarado;
using tooltest::MonoAiff;
using tooltest::StereoWav;
using tooltest::SurroundWav;

struct WavCase {
    std::string (*input)();
    const char* layout;  // what ffprobe reads from the mask
};

TEST(ToolDecode, WritesFloatWavWithTheLayoutsMask) {
    for (const WavCase& c :
         {WavCase{StereoWav, "stereo"}, WavCase{SurroundWav, "5.1"}, WavCase{MonoAiff, "mono"}}) {
        const std::string in = c.input();
        SCOPED_TRACE(in);
        const std::string out = ddtest::TempDir("tool-decode") + "/out.wav";
        const tooltest::Run run = Divarado({"decode", in, "-o", out});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(run.err.empty()) << run.err;  // no progress bar off a terminal
        EXPECT_EQ(ddtest::FfprobeStream(out, "codec_name"), "pcm_f32le");
        EXPECT_EQ(ddtest::FfprobeStream(out, "channel_layout"), c.layout);
        EXPECT_EQ(ddtest::FfprobeStream(out, "sample_rate"),
                  ddtest::FfprobeStream(in, "sample_rate"));
        EXPECT_EQ(ddtest::FfmpegDecodeF32(out), ddtest::FfmpegDecodeF32(in));
        // The header is the extensible one, with its float sub-format.
        const std::vector<std::uint8_t> bytes = ddtest::ReadFile(out);
        ASSERT_GT(bytes.size(), 44u);
        EXPECT_EQ(bytes[20] | (bytes[21] << 8), 0xFFFE);
    }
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
                          Range{frames - 10, 1000, "333"}, Range{frames + 5, 100, "64"}}) {
        SCOPED_TRACE(r.start);
        const tooltest::Run run =
            Divarado({"decode", in, "-o", "-", "--raw", "--start", std::to_string(r.start),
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
    const tooltest::Run run = Divarado({"decode", ts, "-o", "-", "--raw", "--start", "10001",
                                        "--frames", "5000", "--block", "999"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<float> part = tooltest::Floats(run.out);
    const std::vector<float> want(whole.begin() + 2 * 10001, whole.begin() + 2 * 15001);
    ASSERT_EQ(part.size(), want.size());
    for (std::size_t i = 0; i < part.size(); ++i)
        ASSERT_NEAR(part[i], want[i], 1e-5) << "sample " << i;
}

TEST(ToolDecode, WavRangesHoldTheirFrames) {
    const std::string in = StereoWav();
    const std::string out = ddtest::TempDir("tool-range") + "/part.wav";
    const tooltest::Run run = Divarado(
        {"decode", in, "-o", out, "--start", "3000", "--frames", "1234", "--block", "500"});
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
