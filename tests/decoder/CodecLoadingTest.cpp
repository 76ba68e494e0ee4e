// The FFmpeg libraries are opened only when a compressed stream needs them: PCM files decode
// without mapping them (start-up and memory stay small for work that uses no codec).
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "DecoderTestSupport.h"
#include "TestSupport.h"

namespace {

using dectest::Decoder;

bool Mapped(const std::string& library) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(library) != std::string::npos) return true;
    return false;
}

// Opens and reads a whole file; exits with 0 on success, 1 when it failed, 2 when any FFmpeg
// library is mapped afterwards, or 3 when libavcodec is not.
[[noreturn]] void DecodeAndReport(const std::string& path, bool expectCodecs) {
    Decoder decoder;
    imFileInfoRec8 info{};
    if (dectest::OpenByPath(decoder, path, &info) != 0) std::_Exit(1);
    int result = 0;
    const auto samples = dectest::ReadFrames(decoder, 2, 0, 20000, 4096, &result);
    if (result != 0 || samples.empty()) std::_Exit(1);
    const bool any = Mapped("libavcodec") || Mapped("libavformat") || Mapped("libavutil");
    if (!expectCodecs && any) std::_Exit(2);
    if (expectCodecs && !Mapped("libavcodec")) std::_Exit(3);
    std::_Exit(0);
}

class CodecLoading : public testing::Test {
protected:
    // Each case runs in a fresh process: another test of this program may have loaded them.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(CodecLoading, PcmFilesNeverMapTheCodecLibraries) {
    const struct {
        const char* name;
        const char* recipe;
    } cases[] = {
        {"load-s16.wav", "sox -R -n -r 44100 -c 2 -b 16 {out} synth 0.5 sine 440"},
        {"load-s24.aiff", "sox -R -n -r 48000 -c 2 -b 24 {out} synth 0.5 sine 440"},
        {"load-f32.caf", "ffmpeg -nostdin -v error -f lavfi -i sine=d=0.5 -ac 2 -c:a pcm_f32le {out}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = ddtest::Fixture(c.name, c.recipe);
        ASSERT_FALSE(path.empty());
        EXPECT_EXIT(DecodeAndReport(path, false), testing::ExitedWithCode(0), "");
    }
}

// The check itself sees a library that is mapped.
TEST_F(CodecLoading, CompressedFilesMapThemOnFirstUse) {
    const std::string path = ddtest::Fixture(
        "load-aac.m4a", "ffmpeg -nostdin -v error -f lavfi -i sine=d=0.5 -ac 2 -c:a aac {out}");
    ASSERT_FALSE(path.empty());
    EXPECT_EXIT(DecodeAndReport(path, true), testing::ExitedWithCode(0), "");
}

}  // namespace
