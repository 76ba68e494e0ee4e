// Broken and hostile files: each gives its result code, none crashes or hangs, and a Decoder
// whose open failed reads nothing.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "DecoderTestSupport.h"
#include "TestSupport.h"

namespace {

using namespace dectest;
using namespace DivaradoDudurIzudod;

std::string RandomBytes(const std::string& name, std::size_t size) {
    std::mt19937 random(1234);
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) b = std::uint8_t(random());
    const std::string path = ddtest::TempDir("dec-hostile") + "/" + name;
    ddtest::WriteFile(path, bytes.data(), bytes.size());
    return path;
}

std::string Empty(const std::string& name) {
    const std::string path = ddtest::TempDir("dec-hostile") + "/" + name;
    ddtest::WriteFile(path, "", 0);
    return path;
}

// Half a second of a tone at 48 kHz, encoded by ffmpeg into `name` with `codec` options.
std::string Refused(const std::string& name, const std::string& codec) {
    return ddtest::Fixture(
        name, "ffmpeg -nostdin -v error -f lavfi -i sine=d=0.5:r=48000 " + codec + " {out}");
}

// AAC in ADTS or MP4 whose every packet's payload is random: ADTS frames keep their headers,
// an MP4 its boxes ("mdat" scrambles that box's body).
std::string Scrambled(const std::string& name, const std::string& muxer, const std::string& what) {
    const std::string good = ddtest::Fixture(
        "good_" + name,
        "ffmpeg -nostdin -v error -f lavfi -i sine=d=1:r=44100 -c:a aac " + muxer + " {out}");
    std::vector<std::uint8_t> b = ddtest::ReadFile(good);
    std::mt19937 random(77);
    if (what == "ADTS") {
        for (std::size_t at = 0; at + 7 <= b.size();) {
            const std::size_t n =
                std::size_t((b[at + 3] & 3) << 11 | b[at + 4] << 3 | b[at + 5] >> 5);
            if (n < 7) break;
            for (std::size_t i = at + 7; i < std::min(at + n, b.size()); ++i)
                b[i] = std::uint8_t(random());
            at += n;
        }
    } else {
        for (std::size_t at = 0; at + 8 <= b.size();) {
            const std::size_t n =
                std::size_t(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
            if (n < 8) break;
            if (std::memcmp(&b[at + 4], "mdat", 4) == 0)
                for (std::size_t i = at + 8; i < std::min(at + n, b.size()); ++i)
                    b[i] = std::uint8_t(random());
            at += n;
        }
    }
    return ddtest::FixtureBytes(name, b);
}

struct Hostile {
    const char* name;
    std::function<std::string()> make;
    int result;
};
void PrintTo(const Hostile& h, std::ostream* os) {
    *os << h.name;
}

const Hostile kHostile[] = {
    {"EmptyWav", [] { return Empty("empty.wav"); }, kResultUnsupportedType},
    {"EmptyTs", [] { return Empty("empty.ts"); }, kResultUnsupportedType},
    // The AVI demuxer takes every ".avi" and then finds no audio stream in it.
    {"EmptyAvi", [] { return Empty("empty.avi"); }, kResultUnsupportedFormat},
    {"RandomBytes", [] { return RandomBytes("noise.bin", 50000); }, kResultUnsupportedType},
    {"RandomWav", [] { return RandomBytes("noise.wav", 50000); }, kResultUnsupportedType},
    {"RandomTs", [] { return RandomBytes("noise.ts", 200000); }, kResultUnsupportedType},
    {"RandomMpg", [] { return RandomBytes("noise.mpg", 200000); }, kResultUnsupportedType},
    {"RandomAvi", [] { return RandomBytes("noise.avi", 50000); }, kResultUnsupportedFormat},
    {"Directory", [] { return ddtest::TempDir("dec-hostile-dir"); }, kResultFileOpenFailed},
    {"Missing", [] { return ddtest::TempDir("dec-hostile") + "/missing.wav"; },
     kResultFileOpenFailed},
    {"TsWithoutAudio",
     [] {
         return ddtest::Fixture("dec_noaudio.ts",
                                "ffmpeg -nostdin -v error -f lavfi -i testsrc=d=0.5:s=64x48 "
                                "-c:v mpeg2video {out}");
     },
     kResultUnsupportedType},
    // Layer III and LPCM audio are not codes the MPEG-2 demuxer's table lists.
    {"TsWithMp3",
     [] {
         return ddtest::Fixture(
             "dec_mp3.ts", "ffmpeg -nostdin -v error -f lavfi -i sine=d=0.3 -c:a libmp3lame {out}");
     },
     kResultUnsupportedFormat},
    {"M2tsWithLpcm",
     [] {
         return ddtest::Fixture("dec_lpcm.m2ts",
                                "ffmpeg -nostdin -v error -f lavfi -i sine=d=0.3:r=48000 "
                                "-c:a pcm_bluray -f mpegts {out}");
     },
     kResultUnsupportedFormat},
    // PCM and MP3 are not codes the AVI demuxer's table lists.
    {"AviWithPcm",
     [] {
         return ddtest::Fixture(
             "dec_pcm.avi", "ffmpeg -nostdin -v error -f lavfi -i sine=d=0.3 -c:a pcm_s16le {out}");
     },
     kResultUnsupportedFormat},
    {"AviWithMp3",
     [] {
         return ddtest::Fixture(
             "dec_mp3.avi",
             "ffmpeg -nostdin -v error -f lavfi -i sine=d=0.3 -c:a libmp3lame {out}");
     },
     kResultUnsupportedFormat},
    // Every packet damaged: nothing to decode, however well the container is formed.
    {"AdtsEveryPacketBad", [] { return Scrambled("dec_bad.aac", "-f adts", "ADTS"); },
     kResultDecodeFailed},
    {"M4aEveryPacketBad", [] { return Scrambled("dec_bad.m4a", "-f mp4", "mdat"); },
     kResultDecodeFailed},
    // Formats the platform does not read stay refused, however their frames look. (Ogg,
    // Matroska and WebM, refused here once, are read: tests/audiotoolbox_mkv_ogg.)
    {"Dts", [] { return Refused("dec.dts", "-c:a dca -strict -2"); }, kResultUnsupportedType},
    {"DtsInMp4", [] { return Refused("dec_dts.mp4", "-c:a dca -strict -2 -f mp4"); },
     kResultUnsupportedFormat},
    {"Asf", [] { return Refused("dec_wma.wma", "-c:a wmav2"); }, kResultUnsupportedType},
    {"AsfWithMp3", [] { return Refused("dec_mp3.asf", "-c:a libmp3lame -f asf"); },
     kResultUnsupportedType},
    {"WavPack", [] { return Refused("dec.wv", "-c:a wavpack"); }, kResultUnsupportedType},
};

class HostileFiles : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileFiles, GiveTheirResultCodeAndReadNothing) {
    const std::string path = GetParam().make();
    ASSERT_FALSE(path.empty());
    Decoder decoder;
    imFileInfoRec8 info{};
    EXPECT_EQ(OpenByPath(decoder, path, &info), GetParam().result);
    EXPECT_EQ(+info.numChannels, 0u);  // not written
    EXPECT_EQ(decoder.GetDuration(), 0);
    imGetAudioChannelLayoutRec layout{};
    EXPECT_EQ(decoder.OnGetAudioChannelLayout(&layout), kResultNoChannelLayout);
    int result = 0;
    ReadFrames(decoder, 2, 0, 100, 100, &result);
    EXPECT_EQ(result, kResultUnspecifiedError);
    // The record form agrees.
    Decoder again;
    const moxcore::UTF16String path16 = U16(path);
    imFileOpenRec8 rec{};
    rec.filepath = path16.c_str();
    EXPECT_EQ(again.Open(&rec), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Files, HostileFiles, ::testing::ValuesIn(kHostile),
                         [](const ::testing::TestParamInfo<Hostile>& p) {
                             return std::string(p.param.name);
                         });

// Files cut short decode what is there, as ffmpeg does.
TEST(HostileFiles, TruncatedFilesDecodeWhatIsThere) {
    const std::string whole = ddtest::Fixture(
        "dec_trunc_source.wav", "sox -n -r 44100 -c 2 -b 24 {out} synth 0.5 sine 440 sine 880");
    ASSERT_FALSE(whole.empty());
    const std::vector<std::uint8_t> bytes = ddtest::ReadFile(whole);
    const std::string dir = ddtest::TempDir("dec-trunc");
    for (std::size_t keep : {std::size_t(100), std::size_t(50001), bytes.size() / 2}) {
        SCOPED_TRACE(keep);
        const std::string path = dir + "/cut" + std::to_string(keep) + ".wav";
        ddtest::WriteFile(path, bytes.data(), keep);
        Decoder decoder;
        imFileInfoRec8 info{};
        ASSERT_EQ(OpenByPath(decoder, path, &info), kResultSuccess);
        const std::vector<float> reference = ddtest::FfmpegDecodeF32(path);
        EXPECT_EQ(+info.audDuration, std::int64_t(reference.size() / 2));
        int result = -1;
        const std::vector<float> samples =
            ReadFrames(decoder, 2, 0, info.audDuration + 10, 4096, &result);
        ASSERT_EQ(result, kResultSuccess);
        std::vector<float> want = reference;
        want.resize(samples.size(), 0.0f);
        EXPECT_TRUE(SamplesMatch(samples, want, 0.0, 2));
    }
}

// Tests run as root, who may read anything: the open runs as an ordinary user in a child.
TEST(HostileFiles, AFileWithoutReadPermissionIsPermissionDenied) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to another user";
    // Under /tmp, which every user can reach.
    char pattern[] = "/tmp/dec-noperm-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    const std::string path = dir + "/secret.wav";
    ASSERT_EQ(
        ddtest::Run("sox -n -r 8000 -c 1 -b 16 " + ddtest::Quote(path) + " synth 0.1 sine 300"), 0);
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(200);
        Decoder decoder;
        _exit(OpenByPath(decoder, path));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kResultPermissionDenied);
    std::filesystem::remove_all(dir);
}

}  // namespace
