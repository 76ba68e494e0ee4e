// The platform on a machine whose libavcodec cannot be loaded: every path that needs it
// refuses with kAudio_DD_CodecLibraryMissingError, 'ddlf' says which library and why, and PCM
// conversion goes on. Each case runs in a fresh process whose loader is pointed at a soname
// that does not exist.
#include <AudioToolbox/AudioToolbox.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>
#include <mcdemux/mcdemux.h>

#include "AvLoaderTesting.h"
#include "TestSupport.h"

namespace {

constexpr char kMissingCodec[] = "libavcodec-not-here.so.59";

AudioStreamBasicDescription Aac() {
    AudioStreamBasicDescription d{};
    d.mSampleRate = 44100;
    d.mFormatID = kAudioFormatMPEG4AAC;
    d.mFramesPerPacket = 1024;
    d.mChannelsPerFrame = 2;
    return d;
}

AudioStreamBasicDescription Float(UInt32 channels) {
    AudioStreamBasicDescription d{};
    d.mSampleRate = 44100;
    d.mFormatID = kAudioFormatLinearPCM;
    d.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked;
    d.mBitsPerChannel = 32;
    d.mChannelsPerFrame = channels;
    d.mFramesPerPacket = 1;
    d.mBytesPerFrame = d.mBytesPerPacket = 4 * channels;
    return d;
}

// 'ddlf' as text; empty when it gives none.
std::string Failure() {
    CFStringRef reason = nullptr;
    UInt32 size = sizeof reason;
    if (AudioFormatGetProperty(kAudioFormatProperty_DD_CodecLibraryFailure, 0, nullptr, &size,
                               &reason) != noErr)
        return {};
    char text[512] = {};
    CFStringGetCString(reason, text, sizeof text, kCFStringEncodingUTF8);
    CFRelease(reason);
    return text;
}

[[noreturn]] void Exit(bool ok, const std::string& seen) {
    if (!ok) std::fprintf(stderr, "%s\n", seen.c_str());
    std::fflush(stderr);
    std::_Exit(ok ? 0 : 1);
}

[[noreturn]] void ConvertWithoutCodecs() {
    ddav::testing::OverrideSoname(ddav::Library::kCodec, kMissingCodec);
    const AudioStreamBasicDescription aac = Aac(), pcm = Float(2);
    AudioConverterRef decoder = nullptr, encoder = nullptr, plain = nullptr;
    const OSStatus decode = AudioConverterNew(&aac, &pcm, &decoder);
    const OSStatus encode = AudioConverterNew(&pcm, &aac, &encoder);
    const OSStatus copy = AudioConverterNew(&pcm, &pcm, &plain);
    if (plain) AudioConverterDispose(plain);
    const std::string why = Failure();
    Exit(decode == kAudio_DD_CodecLibraryMissingError && !decoder &&
             encode == kAudio_DD_CodecLibraryMissingError && !encoder && copy == noErr &&
             why.find(kMissingCodec) != std::string::npos,
         "decode " + std::to_string(decode) + ", encode " + std::to_string(encode) + ", copy " +
             std::to_string(copy) + ", 'ddlf' " + why);
}

[[noreturn]] void DemuxWithoutCodecs(const std::string& ts, const std::string& other) {
    ddav::testing::OverrideSoname(ddav::Library::kCodec, kMissingCodec);
    mp2dmux_handle h = mp2DemuxNew(nullptr, nullptr, nullptr);
    const int32_t container = mp2DemuxOpen(h, 0, ts.c_str());
    const int32_t notOne = mp2DemuxOpen(h, 0, other.c_str());
    mp2DemuxClose(h);
    Exit(container == MP2DMUX_ERR_LIBRARY && notOne == MP2DMUX_ERR_NOT_MPEG,
         "ts " + std::to_string(container) + ", other " + std::to_string(notOne));
}

class PlatformWithoutCodecs : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(PlatformWithoutCodecs, ConvertersThatNeedTheLibrarySayItIsMissing) {
    EXPECT_EXIT(ConvertWithoutCodecs(), testing::ExitedWithCode(0), "");
}

// A file that is no MPEG-2 container is refused as before: only a container needs the library.
TEST_F(PlatformWithoutCodecs, TheDemuxerSaysItsLibraryIsMissing) {
    const std::string ts =
        ddtest::Fixture("nolib-demux.ts",
                        "ffmpeg -nostdin -v error -f lavfi -i sine=d=0.3 -c:a mp2 -f mpegts {out}");
    const std::string wav = ddtest::Fixture(
        "nolib-demux.wav", "sox -R -n -r 44100 -c 1 -b 16 {out} synth 0.1 sine 440");
    ASSERT_FALSE(ts.empty());
    ASSERT_FALSE(wav.empty());
    EXPECT_EXIT(DemuxWithoutCodecs(ts, wav), testing::ExitedWithCode(0), "");
}

// Where the library loads, 'ddlf' has nothing to say.
TEST(PlatformWithCodecs, NoFailureToReport) {
    CFStringRef reason = nullptr;
    UInt32 size = sizeof reason;
    EXPECT_EQ(AudioFormatGetProperty(kAudioFormatProperty_DD_CodecLibraryFailure, 0, nullptr, &size,
                                     &reason),
              kAudioFormatUnsupportedPropertyError);
}

}  // namespace
