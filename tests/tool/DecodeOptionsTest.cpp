// divarado decode's sample formats, dither, positions as times, standard input and output, and
// RF64 headers beyond 4 GiB.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "TestSupport.h"
#include "ToolSupport.h"
#include "WavWriter.h"

namespace {

using tooltest::Divarado;
using tooltest::StereoWav;
using tooltest::SurroundWav;

// Integer output is the float decode rounded to the nearest step and clipped; ffmpeg reads
// each format back as we meant it.
TEST(ToolDecodeOptions, SampleFormatsRoundAndClipAsFfmpegReadsThem) {
    // A tone that reaches past full scale in the float domain.
    const std::string loud = ddtest::Fixture(
        "tool_loud_f32.wav",
        "ffmpeg -nostdin -v error -f lavfi -i \"aevalsrc=1.5*sin(2*PI*440*t)|0.3*sin(2*PI*660*t)"
        ":s=48000:d=0.1\" -c:a pcm_f32le {out}");
    const std::vector<float> source = ddtest::FfmpegDecodeF32(loud);
    ASSERT_FALSE(source.empty());
    struct Case {
        const char* format;
        const char* codec;  // as ffprobe names it
        int bits;
    };
    for (const Case& c : {Case{"s16", "pcm_s16le", 16}, Case{"s24", "pcm_s24le", 24},
                          Case{"s32", "pcm_s32le", 32}, Case{"f32", "pcm_f32le", 0}}) {
        SCOPED_TRACE(c.format);
        const std::string out = ddtest::TempDir("tool-format") + "/out.wav";
        const tooltest::Run run =
            Divarado({"decode", loud, "-o", out, "--sample-format", c.format});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ddtest::FfprobeStream(out, "codec_name"), c.codec);
        EXPECT_EQ(ddtest::FfprobeStream(out, "channels"), "2");
        const std::vector<float> back = ddtest::FfmpegDecodeF32(out);
        ASSERT_EQ(back.size(), source.size());
        if (c.bits == 0) {
            EXPECT_EQ(back, source);
            continue;
        }
        const double scale = std::ldexp(1.0, c.bits - 1);
        for (std::size_t i = 0; i < source.size(); ++i) {
            const double want =
                std::clamp(std::round(double(source[i]) * scale), -scale, scale - 1) / scale;
            ASSERT_NEAR(back[i], want, 1e-7) << "sample " << i;
        }
    }
}

// Dither moves each sample by at most one step, and moves some.
TEST(ToolDecodeOptions, DitherStaysWithinOneStep) {
    const std::string in = SurroundWav();  // 24-bit samples: not on the 16-bit grid
    const tooltest::Run plain =
        Divarado({"decode", in, "-o", "-", "--raw", "--sample-format", "s16"});
    const tooltest::Run dithered =
        Divarado({"decode", in, "-o", "-", "--raw", "--sample-format=s16", "--dither"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(dithered.status, 0) << dithered.err;
    ASSERT_EQ(plain.out.size(), dithered.out.size());
    std::size_t moved = 0;
    for (std::size_t i = 0; i + 1 < plain.out.size(); i += 2) {
        std::int16_t a, b;
        std::memcpy(&a, plain.out.data() + i, 2);
        std::memcpy(&b, dithered.out.data() + i, 2);
        ASSERT_LE(std::abs(a - b), 1) << "sample " << i / 2;
        moved += a != b;
    }
    EXPECT_GT(moved, plain.out.size() / 2 / 10);
}

// Times as ffmpeg and sox spell them convert at the stream's rate; frames say so with 'f', and
// --frames is a count of frames.
TEST(ToolDecodeOptions, PositionsAsTimesAndFrames) {
    const std::string in = StereoWav();  // 44100 Hz, 8820 frames
    const std::vector<float> whole = ddtest::FfmpegDecodeF32(in);
    struct Case {
        std::vector<std::string> range;
        std::int64_t first, count;
    };
    for (const Case& c : {
             Case{{"--start", "4410f"}, 4410, 4410},
             Case{{"--start", "0.1"}, 4410, 4410},
             Case{{"--start", "0"}, 0, 8820},
             Case{{"--start=0.1s", "--frames=100"}, 4410, 100},
             Case{{"--start", "100ms", "--frames", "100f"}, 4410, 100},
             Case{{"--start", "50000us", "--duration", "441f"}, 2205, 441},
             Case{{"--start", "00:00.05", "--duration", "0.01"}, 2205, 441},
             Case{{"--start", "0:00:00.000023", "--duration", "1"}, 1, 8819},  // 1.01 frames
             Case{{"--duration", "0.1s"}, 0, 4410},
             Case{{"--duration", "0.5ms"}, 0, 22},  // 22.05 frames
             Case{{"--frames", "2205"}, 0, 2205},
         }) {
        SCOPED_TRACE(c.range.front() + " " + c.range.back());
        std::vector<std::string> args = {"decode", in, "-o", "-", "--raw"};
        args.insert(args.end(), c.range.begin(), c.range.end());
        const tooltest::Run run = Divarado(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(tooltest::Floats(run.out),
                  std::vector<float>(whole.begin() + 2 * c.first,
                                     whole.begin() + 2 * (c.first + c.count)));
    }
}

// Standard input goes through a temporary file that is gone afterwards; --type gives it its
// extension, which recognition needs for headerless data.
TEST(ToolDecodeOptions, StandardInputThroughATemporaryFile) {
    const std::string dir = ddtest::TempDir("tool-stdin");
    const std::string tmp = dir + "/tmp";
    std::filesystem::create_directory(tmp);
    const std::string mp3 = tooltest::ToneMp3();
    const std::string tool = "TMPDIR=" + ddtest::Quote(tmp) + " " + ddtest::Quote(DIVARADO_PATH);
    int status = -1;
    const std::string wav = ddtest::RunOutput(
        tool + " decode - -o - < " + ddtest::Quote(StereoWav()) + " 2>/dev/null", &status);
    EXPECT_EQ(status, 0);
    ddtest::WriteFile(dir + "/from-stdin.wav", wav.data(), wav.size());
    EXPECT_EQ(ddtest::FfmpegDecodeF32(dir + "/from-stdin.wav"),
              ddtest::FfmpegDecodeF32(StereoWav()));

    const std::string info = ddtest::RunOutput(
        tool + " info --json --type mp3 - < " + ddtest::Quote(mp3) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << info;
    EXPECT_NE(info.find("\"path\":\"-\",\"result\":0,\"codec_id\":\".mp3\""), std::string::npos)
        << info;
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "the copy of standard input was left behind";
}

// Samples and AAC are not for a terminal: such an OUT '-' is refused with a hint, before any
// work; nor is a terminal read as a file's bytes.
TEST(ToolDecodeOptions, StandardOutputThatIsATerminalIsRefused) {
    const std::string dir = ddtest::TempDir("tool-tty");
    const std::string script =
        "import os, pty, subprocess, sys\n"
        "master, slave = pty.openpty()\n"
        "p = subprocess.run([sys.argv[1], 'info', '-'], stdin=slave, stderr=subprocess.PIPE)\n"
        "sys.stderr.write(p.stderr.decode())\n"
        "if p.returncode != 1: sys.exit(p.returncode)\n"
        "for command in (['decode'], ['encode', '--stream']):\n"
        "    p = subprocess.run([sys.argv[1]] + command + [sys.argv[2], '-o', '-'],\n"
        "                       stdout=slave, stderr=subprocess.PIPE)\n"
        "    sys.stderr.write(p.stderr.decode())\n"
        "    if p.returncode != 2: sys.exit(p.returncode)\n"
        "sys.exit(2)\n";
    ddtest::WriteFile(dir + "/terminal.py", script.data(), script.size());
    int status = -1;
    const std::string err = ddtest::RunOutput("python3 " + ddtest::Quote(dir + "/terminal.py") +
                                                  " " + ddtest::Quote(DIVARADO_PATH) + " " +
                                                  ddtest::Quote(StereoWav()) + " 2>&1",
                                              &status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(err.find("divarado: -: standard input is a terminal; redirect a file into it"),
              std::string::npos)
        << err;
    for (const char* command : {"divarado decode: ", "divarado encode: "})
        EXPECT_NE(err.find(std::string(command) + "standard output is a terminal; redirect it"),
                  std::string::npos)
            << err;
}

// Beyond the 32-bit sizes the header is RF64's, with the true sizes in 'ds64'; ffprobe reads the
// length from it. The file is sparse: only the header is ever written.
TEST(ToolDecodeOptions, RF64BeyondFourGigabytes) {
    struct Case {
        std::uint64_t frames;
        bool rf64;
    };
    const std::uint64_t limit = (std::uint64_t{1} << 32) / 8;  // stereo float frames in 4 GiB
    for (const Case& c : {Case{limit - 100, false}, Case{limit + 100, true}}) {
        SCOPED_TRACE(c.frames);
        const auto header =
            divarado::WavHeader(divarado::WavSampleFormat::kFloat32, 2, 48000, c.frames, 0x3);
        ASSERT_TRUE(header);
        const std::string id(header->begin(), header->begin() + 4);
        EXPECT_EQ(id, c.rf64 ? "RF64" : "RIFF");
        const std::string path = ddtest::TempDir("tool-rf64") + "/big.wav";
        ddtest::WriteFile(path, header->data(), header->size());
        std::filesystem::resize_file(path, header->size() + c.frames * 8);
        EXPECT_EQ(ddtest::FfprobeStream(path, "duration_ts"), std::to_string(c.frames));
        EXPECT_EQ(ddtest::FfprobeStream(path, "codec_name"), "pcm_f32le");
        std::filesystem::remove(path);
    }
}

}  // namespace
