// A machine without FFmpeg: compressed files are refused with kResultNoDecoder and a trace line
// naming the library that is missing, PCM files still decode, and the Encoder's capability
// queries answer without an encoder. Each case runs in a fresh process whose loader is pointed
// at sonames that do not exist before anything asks for FFmpeg.
#include <cstdio>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "AvLoaderTesting.h"
#include "DecoderTestSupport.h"
#include "DivaradoDudurIzudod/Encoder.h"
#include "DivaradoDudurIzudod/Results.h"
#include "TestSupport.h"
#include "host/moxcore/Debug.h"

namespace {

using dectest::Decoder;
using DivaradoDudurIzudod::Encoder;

constexpr int kAACCode = 0x41414320;  // 'AAC '
constexpr char kMissingCodec[] = "libavcodec-not-here.so.59";

// The errors the library traces, gathered in this process.
std::string gErrors;

// Only libavcodec is missing, as on a machine with a partial FFmpeg; the others may load.
void WithoutTheCodecLibrary() {
    ddav::testing::OverrideSoname(ddav::Library::kCodec, kMissingCodec);
    moxcore::debug::SetTraceLevel("appleaudiotoolbox", 5);
    moxcore::debug::SetTraceSink([](int, std::string_view category, std::string_view text) {
        if (category == "appleaudiotoolbox") gErrors.append(text);
    });
}

// Exits 0 when check holds, else 1 with what was seen on standard error.
[[noreturn]] void Finish(bool check, const std::string& seen) {
    if (!check) std::fprintf(stderr, "%s\n", seen.c_str());
    std::fflush(stderr);
    std::_Exit(check ? 0 : 1);
}

[[noreturn]] void OpenWithoutCodecs(const std::string& path) {
    WithoutTheCodecLibrary();
    Decoder decoder;
    const int result = dectest::OpenByPath(decoder, path);
    Finish(result == DivaradoDudurIzudod::kResultNoDecoder &&
               gErrors.find(std::string("Codec library missing: ") + kMissingCodec) !=
                   std::string::npos,
           "result " + std::to_string(result) + ", trace: " + gErrors);
}

[[noreturn]] void DecodePcmWithoutCodecs(const std::string& path) {
    WithoutTheCodecLibrary();
    Decoder decoder;
    imFileInfoRec8 info{};
    int result = dectest::OpenByPath(decoder, path, &info);
    if (result == 0) dectest::ReadFrames(decoder, 2, 0, 4410, 1024, &result);
    Finish(result == 0 && gErrors.empty(), "result " + std::to_string(result) + ", " + gErrors);
}

[[noreturn]] void AskTheEncoderWithoutCodecs() {
    WithoutTheCodecLibrary();
    // The lists need no encoder; what needs one answers empty, and Initialize refuses.
    const bool extensions = !Encoder::GetSupportedExtensions(kAACCode).empty();
    const bool layout = !Encoder::GetSupportedChannelLayout(kAACCode, 2).empty();
    const bool noBitRates = Encoder::GetSupportedBitRates(kAACCode, 0, 44100, 2).empty();
    Encoder encoder;
    const bool refused = !encoder.Initialize(kAACCode, 0, 2, 44100, 128, 0, 2);
    Finish(extensions && layout && noBitRates && refused,
           "extensions " + std::to_string(extensions) + ", layout " + std::to_string(layout) +
               ", no bit rates " + std::to_string(noBitRates) + ", refused " +
               std::to_string(refused));
}

class CodecLibraryMissing : public testing::Test {
protected:
    // Threadsafe: the child starts afresh, so the loader has not been asked yet.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(CodecLibraryMissing, CompressedFilesHaveNoDecoderAndTheTraceNamesTheLibrary) {
    const struct {
        const char* name;
        const char* recipe;
    } cases[] = {
        {"nolib-aac.m4a", "ffmpeg -nostdin -v error -f lavfi -i sine=d=0.3 -ac 2 -c:a aac {out}"},
        {"nolib.mp3", "ffmpeg -nostdin -v error -f lavfi -i sine=d=0.3 -c:a libmp3lame {out}"},
        // Its decoder is made only with the cookie: the open still says at once.
        {"nolib.flac", "sox -R -n -r 44100 -c 2 -b 16 {out} synth 0.3 sine 440"},
        // Containers only the demuxers read: they need libavformat, which needs libavcodec.
        {"nolib.ts", "ffmpeg -nostdin -v error -f lavfi -i sine=d=0.3 -c:a mp2 -f mpegts {out}"},
        {"nolib.avi", "ffmpeg -nostdin -v error -f lavfi -i sine=d=0.3 -c:a ac3 {out}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = ddtest::Fixture(c.name, c.recipe);
        ASSERT_FALSE(path.empty());
        EXPECT_EXIT(OpenWithoutCodecs(path), testing::ExitedWithCode(0), "");
    }
}

TEST_F(CodecLibraryMissing, PcmStillDecodes) {
    const std::string path =
        ddtest::Fixture("nolib.wav", "sox -R -n -r 44100 -c 2 -b 16 {out} synth 0.3 sine 440");
    ASSERT_FALSE(path.empty());
    EXPECT_EXIT(DecodePcmWithoutCodecs(path), testing::ExitedWithCode(0), "");
}

TEST_F(CodecLibraryMissing, TheEncodersQueriesAnswerAndInitializeRefuses) {
    EXPECT_EXIT(AskTheEncoderWithoutCodecs(), testing::ExitedWithCode(0), "");
}

}  // namespace
