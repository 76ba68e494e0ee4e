// Standard input: recognised from its first bytes before it is copied, so that bytes no reader
// knows are refused at once and a container that needs its name gets it, and copied only up to
// a limit. The copy lives in the temporary directory (a private one here, through TMPDIR) and
// is gone afterwards, whatever happened.
#include <filesystem>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ToolSupport.h"

namespace {

struct Piped {
    int status = -1;
    std::string out;
    std::string err;
    bool copyLeft = true;  // something was left in the temporary directory
};

// Runs "SOURCE | divarado ARGS" (SOURCE a shell command) with a private TMPDIR, for at most
// 30 seconds; status 124 says it was still running.
Piped PipeInto(const std::string& source, const std::string& args) {
    const std::string dir = ddtest::TempDir("tool-stdin-pipe");
    const std::string tmp = dir + "/tmp";
    std::filesystem::create_directory(tmp);
    Piped p;
    p.out = ddtest::RunOutput("(" + source + ") | TMPDIR=" + ddtest::Quote(tmp) + " timeout 30 " +
                                  ddtest::Quote(DIVARADO_PATH) + " " + args + " 2>" +
                                  ddtest::Quote(dir + "/err"),
                              &p.status);
    const std::vector<std::uint8_t> err = ddtest::ReadFile(dir + "/err");
    p.err.assign(err.begin(), err.end());
    p.copyLeft = !std::filesystem::is_empty(tmp);
    return p;
}

std::string Cat(const std::string& path) {
    return "cat " + ddtest::Quote(path);
}

// Endless zeros are no file: refused from their first MiB, with the platform's reason, before
// anything more is copied.
TEST(ToolStdin, BytesNoReaderKnowsAreRefusedFromTheirStart) {
    const Piped zeros = PipeInto("cat /dev/zero", "info -");
    EXPECT_EQ(zeros.status, 1) << zeros.err;
    EXPECT_EQ(zeros.err,
              "divarado: -: standard input is not recognised from its first 1048576 bytes "
              "(recognition: the first 65536 bytes are no container or stream this platform "
              "reads); give --type EXT if it is a kind of file this reads\n");
    EXPECT_FALSE(zeros.copyLeft);
}

// A stream that looks like a file but never ends stops at the limit.
TEST(ToolStdin, TheCopyStopsAtTheLimit) {
    const std::string header = "head -c 44 " + ddtest::Quote(tooltest::StereoWav());
    const Piped endless =
        PipeInto(header + "; cat /dev/zero", "decode - -o - --raw --stdin-limit 2M");
    EXPECT_EQ(endless.status, 1) << endless.err;
    EXPECT_EQ(endless.err,
              "divarado: -: standard input is longer than --stdin-limit 2M; give a larger limit, "
              "or the file itself\n");
    EXPECT_TRUE(endless.out.empty());
    EXPECT_FALSE(endless.copyLeft);
    // Within the limit it is read as a file.
    const Piped whole =
        PipeInto(Cat(tooltest::StereoWav()), "decode - -o - --raw --stdin-limit 1M");
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(whole.out.size(), 8820u * 2 * 4);
}

// AVI, TS and MP4 on standard input decode without --type exactly as the same files by path;
// so does MPEG audio behind 4 KiB of zeros, which only the Decoder recognises (more than the
// first MiB of it, so that it is asked before the rest is copied).
TEST(ToolStdin, KindsAreRecognisedFromTheirContent) {
    const std::string avi = ddtest::Fixture(
        "tool_ac3.avi", "ffmpeg -nostdin -v error -f lavfi -i sine=d=0.5 -c:a ac3 {out}");
    const std::string ts = ddtest::Fixture(
        "tool_stdin_mp2.ts", "ffmpeg -nostdin -v error -f lavfi -i sine=d=0.5 -c:a mp2 {out}");
    const std::string mp4 = ddtest::Fixture(
        "tool_stdin_aac.mp4", "ffmpeg -nostdin -v error -f lavfi -i sine=d=0.5 -c:a aac {out}");
    const std::string junkMp3 = ddtest::Fixture(
        "tool_junk_then_mp3.bin",
        "ffmpeg -nostdin -v error -f lavfi -i sine=d=27 -ac 2 -c:a libmp3lame -b:a 320k "
        "{tmp}/a.mp3 && (head -c 4096 /dev/zero; cat {tmp}/a.mp3) > {out}");
    for (const std::string& file : {avi, ts, mp4, junkMp3}) {
        SCOPED_TRACE(file);
        ASSERT_FALSE(file.empty());
        const tooltest::Run byPath = tooltest::Divarado({"decode", file, "-o", "-", "--raw"});
        ASSERT_EQ(byPath.status, 0) << byPath.err;
        const Piped piped = PipeInto(Cat(file), "decode - -o - --raw");
        EXPECT_EQ(piped.status, 0) << piped.err;
        EXPECT_TRUE(piped.out == byPath.out) << piped.out.size() << " vs " << byPath.out.size();
        EXPECT_FALSE(piped.copyLeft);
    }
}

}  // namespace
