// divarado info: what it prints, its JSON, and the file errors it reports.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ToolSupport.h"

namespace {

using tooltest::Divarado;
using tooltest::StereoWav;
using tooltest::SurroundWav;

TEST(ToolInfo, PrintsTheDescription) {
    const std::string wav = StereoWav();
    const tooltest::Run run = Divarado({"info", wav});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string expected = wav +
                                 "\n"
                                 "  result:         kResultSuccess (0)\n"
                                 "  codec:          'lpcm' WAVE / 16-bit Integer (Little Endian)\n"
                                 "  sample rate:    44100 Hz\n"
                                 "  sample type:    3 (16-bit)\n"
                                 "  bit depth:      16 bits\n"
                                 "  channels:       2\n"
                                 "  channel layout: 100 101 (Stereo)\n"
                                 "  duration:       8820 frames, 0.200000 s\n"
                                 "  bit rate:       1411 kbit/s\n"
                                 "  can seek:       yes\n";
    EXPECT_EQ(run.out, expected);
    EXPECT_TRUE(run.err.empty());
}

TEST(ToolInfo, JsonHasExactlyTheKeysOneObjectPerLine) {
    const std::string stereo = StereoWav();
    const std::string surround = SurroundWav();
    const tooltest::Run run = Divarado({"info", "--json", stereo, surround});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = tooltest::Lines(run.out);
    ASSERT_EQ(lines.size(), 2u);
    // The samples' bit rate, 16 bits of 2 channels at 44100 Hz (not the file's with its header);
    // no start and no timecode; the one track, read. (Its other keys: InfoTracksTest.)
    EXPECT_EQ(lines[0].substr(0, lines[0].find("{\"index\":0,")),
              "{\"schema\":3,\"path\":\"" + stereo +
                  "\",\"result\":0,\"codec_id\":\"lpcm\",\"codec_name\":"
                  "\"PCM 16-bit Integer (Little Endian)\",\"codec_description\":"
                  "\"WAVE / 16-bit Integer (Little Endian)\",\"sample_rate\":44100,"
                  "\"sample_type\":3,\"bits_per_sample\":16,\"channels\":2,"
                  "\"channel_layout\":[100,101],\"channel_layout_name\":\"Stereo\","
                  "\"duration_frames\":8820,\"duration_seconds\":0.2,"
                  "\"start_frames\":0,\"start_seconds\":0.0,\"timecode\":null,"
                  "\"timecode_rate\":null,\"timecode_rate_assumed\":null,"
                  "\"bit_rate\":1411200,\"can_seek\":true,\"track\":0,\"tracks\":[");
    EXPECT_TRUE(lines[0].ends_with("\"selected\":true}],\"error\":null}")) << lines[0];
    EXPECT_NE(lines[1].find("\"sample_rate\":" + ddtest::FfprobeStream(surround, "sample_rate")),
              std::string::npos);
    EXPECT_NE(lines[1].find("\"channels\":" + ddtest::FfprobeStream(surround, "channels")),
              std::string::npos);
    EXPECT_NE(lines[1].find("\"sample_type\":4,\"bits_per_sample\":24"), std::string::npos);
    EXPECT_NE(lines[1].find("\"channel_layout\":[100,101,102,103,104,105],"
                            "\"channel_layout_name\":\"5.1\""),
              std::string::npos);
    EXPECT_NE(lines[1].find("\"duration_frames\":12000,\"duration_seconds\":0.25"),
              std::string::npos);
}

// The source's bits per sample: PCM's, and the lossless codecs' from their format; none for
// lossy coding.
TEST(ToolInfo, BitDepthOfTheSource) {
    struct Case {
        std::string path;
        const char* bits;
        const char* probed;  // the ffprobe entry that agrees, where there is one
    };
    const std::string flac24 =
        ddtest::Fixture("tool_24.flac", "sox -n -r 48000 -c 2 -b 24 {out} synth 0.2 sine 440");
    const std::string alac = ddtest::Fixture(
        "tool_alac.m4a",
        "ffmpeg -nostdin -v error -f lavfi -i sine=d=0.2 -c:a alac -sample_fmt s16p {out}");
    const std::string mp3 = tooltest::ToneMp3();
    for (const Case& c : {Case{StereoWav(), "16", "bits_per_sample"},
                          Case{tooltest::MonoAiff(), "24", "bits_per_sample"},
                          Case{flac24, "24", "bits_per_raw_sample"},
                          Case{alac, "16", "bits_per_raw_sample"}, Case{mp3, "null", nullptr}}) {
        SCOPED_TRACE(c.path);
        const tooltest::Run run = Divarado({"info", "--json", c.path});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(std::string("\"bits_per_sample\":") + c.bits + ","),
                  std::string::npos)
            << run.out;
        if (c.probed) {
            EXPECT_EQ(ddtest::FfprobeStream(c.path, c.probed), c.bits);
        }
    }
}

// Each broken or hostile file: its result code by name and number on standard error with the
// file's name and the cause in the system's or the platform's words, null fields in the JSON,
// exit status 1; the good files around it still print.
TEST(ToolInfo, FileErrorsNameTheFileAndTheResultCode) {
    const std::string dir = ddtest::TempDir("tool-info");
    const std::string empty = dir + "/empty.wav";
    ddtest::WriteFile(empty, "", 0);
    const std::string noise = dir + "/noise.ts";
    std::string bytes(100000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 2654435761u) >> 13);
    ddtest::WriteFile(noise, bytes.data(), bytes.size());
    const std::string pcmAvi = ddtest::Fixture(
        "tool_pcm.avi", "ffmpeg -nostdin -v error -f lavfi -i sine=d=0.2 -c:a pcm_s16le {out}");
    // An Ogg page of zeros: no CRC holds.
    const std::string ogg = dir + "/damaged.ogg";
    const std::string page = "OggS" + std::string(60, '\0');
    ddtest::WriteFile(ogg, page.data(), page.size());
    const std::string videoTs = ddtest::Fixture(
        "tool_video.ts", "ffmpeg -nostdin -v error -f lavfi -i testsrc=d=0.2 -an {out}");
    const std::string missing = dir + "/missing.wav";
    struct Case {
        std::string path;
        const char* code;
        const char* cause;  // what the message goes on to say
    };
    const std::vector<Case> cases = {
        {empty, "kResultUnsupportedType (2)", "recognition: the file is empty"},
        {noise, "kResultUnsupportedType (2)", "recognition: the first "},
        {dir, "kResultFileOpenFailed (31)", "could not be opened: Is a directory"},
        {missing, "kResultFileOpenFailed (31)", "could not be opened: No such file or directory"},
        {pcmAvi, "kResultUnsupportedFormat (34)", "the audio format is not supported"},
        {ogg, "kResultInvalidChunk (29)", "the file is damaged (invalid chunk)"},
        {videoTs, "kResultUnsupportedType (2)",
         "recognition: an MPEG-2 transport stream, with no audio stream that the demuxer reads"},
    };
    std::vector<std::string> args = {"info", "--json", StereoWav()};
    for (const Case& c : cases) args.push_back(c.path);
    const tooltest::Run run = Divarado(args);
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> lines = tooltest::Lines(run.out);
    ASSERT_EQ(lines.size(), cases.size() + 1);
    EXPECT_NE(lines[0].find("\"result\":0"), std::string::npos);
    const std::vector<std::string> errors = tooltest::Lines(run.err);
    ASSERT_EQ(errors.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].path);
        EXPECT_EQ(errors[i].rfind(
                      "divarado: " + cases[i].path + ": cannot open: " + cases[i].code + ": ", 0),
                  0u)
            << errors[i];
        EXPECT_NE(errors[i].find(cases[i].cause), std::string::npos) << errors[i];
        EXPECT_NE(lines[i + 1].find("\"codec_id\":null"), std::string::npos);
        EXPECT_NE(lines[i + 1].find("\"can_seek\":null"), std::string::npos);
        // The message standard error gives, without the file's name.
        const std::string message = errors[i].substr(("divarado: " + cases[i].path + ": ").size());
        EXPECT_NE(lines[i + 1].find("\"error\":\"" + message + "\"}"), std::string::npos)
            << lines[i + 1];
    }
}

// The audio stream's own bit rate, from its packets, as ffprobe reads it (not the file's size
// over its length, which a video track swells); the codec as its unpadded four characters (or
// their number when they are not all printable) and a name that tells the ADPCMs apart.
TEST(ToolInfo, TheAudioStreamsBitRateAndItsCodecsName) {
    const std::string mov = ddtest::Fixture(
        "tool_video_audio.mov",
        "ffmpeg -nostdin -v error -f lavfi -i testsrc=d=1 -f lavfi -i sine=d=1 -c:v mpeg4 "
        "-b:v 2M -c:a aac -b:a 128k {out}");
    const std::string ima = ddtest::Fixture(
        "tool_ima.wav", "ffmpeg -nostdin -v error -f lavfi -i sine=d=0.5 -c:a adpcm_ima_wav {out}");
    const std::string ms = ddtest::Fixture(
        "tool_msadpcm.wav", "ffmpeg -nostdin -v error -f lavfi -i sine=d=0.5 -c:a adpcm_ms {out}");
    struct Case {
        std::string path;
        const char* id;
        const char* name;
        bool bySize;  // ffmpeg's ADPCM headers state no true rate: a file of only audio's size
    };
    for (const Case& c :
         {Case{mov, "aac", "AAC", false}, Case{ima, "0x6D730011", "IMA ADPCM", true},
          Case{ms, "0x6D730002", "Microsoft ADPCM", true},
          Case{StereoWav(), "lpcm", "PCM 16-bit Integer (Little Endian)", false}}) {
        SCOPED_TRACE(c.path);
        const tooltest::Run run = Divarado({"info", "--json", c.path});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(std::string("\"codec_id\":\"") + c.id + "\",\"codec_name\":\"" +
                               c.name + "\""),
                  std::string::npos)
            << run.out;
        const std::size_t at = run.out.find("\"bit_rate\":");
        ASSERT_NE(at, std::string::npos);
        const double ours = std::atof(run.out.c_str() + at + 11);
        const double probed = c.bySize
                                  ? 8.0 * double(ddtest::ReadFile(c.path).size()) /
                                        std::atof(ddtest::FfprobeStream(c.path, "duration").c_str())
                                  : std::atof(ddtest::FfprobeStream(c.path, "bit_rate").c_str());
        EXPECT_NEAR(ours, probed, 0.05 * probed);
    }
    // The file's size over its length is nothing like the audio's.
    const std::int64_t fileBits = 8 * static_cast<std::int64_t>(ddtest::ReadFile(mov).size());
    const tooltest::Run text = Divarado({"info", mov});
    const std::size_t at = text.out.find("  bit rate:       ");
    ASSERT_NE(at, std::string::npos) << text.out;
    EXPECT_LT(std::atoi(text.out.c_str() + at + 18) * 1000, fileBits / 4) << text.out;
}

// A path must be a regular file: a pipe says so, and that '-' reads one.
TEST(ToolInfo, APipeIsNoFile) {
    const std::string dir = ddtest::TempDir("tool-info-pipe");
    const std::string fifo = dir + "/fifo.wav";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Nothing writes the pipe: opening it to read would wait for ever.
    const tooltest::Run run = Divarado({"info", fifo});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "divarado: " + fifo +
                           ": cannot open: it is a pipe (FIFO), and a path must name a regular "
                           "file; '-' reads a pipe (- < " +
                           fifo + ")\n");
}

// A file the user may not read says so. Root reads any file: as root the tool runs as nobody.
TEST(ToolInfo, AFileWithoutReadPermission) {
    std::string asUser;
    if (geteuid() == 0) {
        if (!ddtest::HaveTool("setpriv")) GTEST_SKIP() << "root reads any file, and no setpriv";
        asUser = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    }
    const std::string dir = ddtest::TempDir("tool-info-locked");
    const std::string locked = dir + "/locked.wav";
    ASSERT_EQ(ddtest::Run("cp " + ddtest::Quote(StereoWav()) + " " + ddtest::Quote(locked)), 0);
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    const tooltest::Run denied = Divarado(asUser, {"info", locked});
    EXPECT_EQ(denied.status, 1);
    EXPECT_EQ(denied.err, "divarado: " + locked +
                              ": cannot open: kResultPermissionDenied (23): permission denied\n");
}

// A file of several audio tracks lists them and marks the one read; a demuxed stream lists the
// one stream of its container.
TEST(ToolInfo, AudioTracksOfTheFile) {
    const std::string two = ddtest::Fixture(
        "tool-two-tracks.m4a",
        "ffmpeg -nostdin -v error -f lavfi -i sine=f=440:d=0.3 -f lavfi -i sine=f=880:d=0.3 "
        "-map 0:a -map 1:a -c:a aac {out}");
    const std::string ts = ddtest::Fixture(
        "tool-tracks.ts", "ffmpeg -nostdin -v error -f lavfi -i sine=d=0.3 -c:a mp2 {out}");
    ASSERT_FALSE(two.empty());
    ASSERT_FALSE(ts.empty());
    const tooltest::Run text = Divarado({"info", two});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("  audio tracks:   2 (* is the one read)\n"
                            "    * 0           'aac ' 44100 Hz, 1 channel, 0.300000 s, default\n"
                            "      1           'aac ' 44100 Hz, 1 channel, 0.300000 s, disabled\n"),
              std::string::npos)
        << text.out;
    const tooltest::Run single = Divarado({"info", StereoWav()});
    EXPECT_EQ(single.out.find("audio tracks"), std::string::npos);
    const tooltest::Run json = Divarado({"info", "--json", two, ts});
    const std::vector<std::string> lines = tooltest::Lines(json.out);
    ASSERT_EQ(lines.size(), 2u) << json.err;
    EXPECT_NE(lines[0].find("\"track\":0,\"tracks\":[{\"index\":0,"), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[0].find("},{\"index\":1,"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("{\"index\":2,"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("\"track\":0,\"tracks\":[{\"index\":0,\"codec_id\":\".mp2\","),
              std::string::npos)
        << lines[1];
    EXPECT_EQ(lines[1].find("{\"index\":1,"), std::string::npos) << lines[1];
}

TEST(ToolInfo, JsonStaysValidForAwkwardPaths) {
    const std::string dir = ddtest::TempDir("tool-json");
    const std::string odd = dir + "/quote\"back\\slash\ttab \xC3\xA9.wav";
    ASSERT_EQ(ddtest::Run("cp " + ddtest::Quote(StereoWav()) + " " + ddtest::Quote(odd)), 0);
    const std::string bad = dir + "/bad\xFF.wav";
    ddtest::WriteFile(bad, "", 0);
    const tooltest::Run run = Divarado({"info", "--json", odd, bad});
    const std::vector<std::string> lines = tooltest::Lines(run.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("quote\\\"back\\\\slash\\ttab \xC3\xA9.wav"), std::string::npos);
    EXPECT_NE(lines[0].find("\"result\":0"), std::string::npos);
    EXPECT_NE(lines[1].find("bad\xEF\xBF\xBD.wav"), std::string::npos);
    // Python's parser agrees that every line is JSON with exactly these keys.
    const std::string check =
        "import json,sys\n"
        "keys=['schema','path','result','codec_id','codec_name','codec_description',"
        "'sample_rate','sample_type','bits_per_sample','channels','channel_layout',"
        "'channel_layout_name','duration_frames','duration_seconds','start_frames',"
        "'start_seconds','timecode','timecode_rate','timecode_rate_assumed','bit_rate',"
        "'can_seek','track','tracks','error']\n"
        "for l in sys.stdin:\n"
        "    assert list(json.loads(l).keys())==keys, l\n";
    ddtest::WriteFile(dir + "/check.py", check.data(), check.size());
    ddtest::WriteFile(dir + "/out.jsonl", run.out.data(), run.out.size());
    EXPECT_EQ(ddtest::Run("python3 " + ddtest::Quote(dir + "/check.py") + " < " +
                          ddtest::Quote(dir + "/out.jsonl")),
              0);
}

}  // namespace
