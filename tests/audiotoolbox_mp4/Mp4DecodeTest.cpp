// Every sound sample entry ffmpeg writes into QuickTime movies and MP4 files, as cameras,
// recorders and editing tools write them: each decodes to ffmpeg's decode of the same file bit
// for bit (Opus within float rounding), to the source's exact length, and reads the same after
// 40 random seeks as it does linearly (IMA 4:1 within the bits its block headers drop).
#include <random>

#include "Fixtures.h"
#include "Mp4TestFiles.h"

using namespace audiofiles;

namespace {

struct Case {
    const char* name;
    int rate, channels;
    const char* encoding;  // of the source, for sox
    const char* args;      // ffmpeg's, after the source
    AudioFormatID format;
    uint32_t bits;           // 'dfmt' bits per channel (0: compressed)
    bool ffmpegDecodesMore;  // ffmpeg decodes past the end the edit list cuts (Opus)
    float tolerance;         // 0: bit for bit
    // A seek's from the linear decode. IMA 4:1's block header keeps 9 bits of the predictor;
    // libavcodec (ffmpeg) carries the whole one from the block before, which after a seek no
    // pre-roll recovers (its difference stays until the header and the carry part again).
    float seekTolerance = tolerance;
};

constexpr float kIma4Seek = 128.0f / 32768;

constexpr int64_t kFrames = 24000;  // half a second at 48 kHz
// The same source beside a video track, whose chunks interleave with the sound's.
#define DD_VIDEO "-f lavfi -i testsrc=d=1:s=64x48:r=25 -map 0:a -map 1:v -c:v mpeg4 -shortest "

const Case kCases[] = {
    {"m4-s16be.mov", 48000, 2, "-b 16", "-c:a pcm_s16be", kAudioFormatLinearPCM, 16, false, 0},
    {"m4-s16le-mono.mov", 44100, 1, "-b 16", "-c:a pcm_s16le", kAudioFormatLinearPCM, 16, false, 0},
    {"m4-s24be.mov", 48000, 2, "-b 24", "-c:a pcm_s24be", kAudioFormatLinearPCM, 24, false, 0},
    {"m4-s24le-96k-8ch.mov", 96000, 8, "-b 24", "-c:a pcm_s24le", kAudioFormatLinearPCM, 24, false,
     0},
    {"m4-s32be.mov", 44100, 2, "-b 32", "-c:a pcm_s32be", kAudioFormatLinearPCM, 32, false, 0},
    {"m4-f32be-3ch.mov", 48000, 3, "-e floating-point -b 32", "-c:a pcm_f32be",
     kAudioFormatLinearPCM, 32, false, 0},
    {"m4-f64le.mov", 44100, 2, "-e floating-point -b 64", "-c:a pcm_f64le", kAudioFormatLinearPCM,
     64, false, 0},
    {"m4-u8-mono.mov", 44100, 1, "-b 8", "-c:a pcm_u8", kAudioFormatLinearPCM, 8, false, 0},
    {"m4-mulaw.mov", 48000, 2, "-b 16", "-c:a pcm_mulaw", kAudioFormatULaw, 8, false, 0},
    {"m4-alaw-mono.mov", 44100, 1, "-b 16", "-c:a pcm_alaw", kAudioFormatALaw, 8, false, 0},
    {"m4-ima4.mov", 48000, 2, "-b 16", "-c:a adpcm_ima_qt", kAudioFormatAppleIMA4, 0, false, 0,
     kIma4Seek},
    {"m4-ima4-mono.mov", 44100, 1, "-b 16", "-c:a adpcm_ima_qt", kAudioFormatAppleIMA4, 0, false, 0,
     kIma4Seek},
    {"m4-alac-96k.mov", 96000, 2, "-b 24", "-c:a alac", kAudioFormatAppleLossless, 0, false, 0},
    {"m4-alac-6ch.mp4", 44100, 6, "-b 16", "-c:a alac -f mp4", kAudioFormatAppleLossless, 0, false,
     0},
    {"m4-opus.mp4", 48000, 2, "-b 16", "-c:a libopus", kAudioFormatOpus, 0, true, 1e-6f},
    {"m4-opus-51.mp4", 48000, 6, "-b 16", "-c:a libopus", kAudioFormatOpus, 0, true, 1e-6f},
    {"m4-s24le-video.mov", 48000, 2, "-b 24", DD_VIDEO "-c:a pcm_s24le", kAudioFormatLinearPCM, 24,
     false, 0},
    // Fragmented, as screen recorders write: the samples in 'moof' runs.
    {"m4-s16le-frag.mov", 48000, 2, "-b 16",
     "-c:a pcm_s16le -movflags frag_keyframe+empty_moov -frag_duration 100000",
     kAudioFormatLinearPCM, 16, false, 0},
    {"m4-s16le-16ch.mov", 48000, 16, "-b 16", "-c:a pcm_s16le", kAudioFormatLinearPCM, 16, false,
     0},
};

std::string MakeFile(const Case& c) {
    return mp4test::Made(c.name, mp4test::Source(c.rate, c.channels, kFrames, c.encoding), c.args);
}

class Mp4Decode : public ::testing::TestWithParam<Case> {};

TEST_P(Mp4Decode, SamplesAndLengthAreFfmpegsAndTheSources) {
    const Case& c = GetParam();
    const std::string path = MakeFile(c);
    ASSERT_FALSE(path.empty());
    OpenFile f;
    ASSERT_EQ(OpenPath(path, &f.file), noErr) << mp4test::TryOpen(path).reason;
    const AudioStreamBasicDescription d = DataFormat(f.file);
    EXPECT_EQ(d.mFormatID, c.format) << StatusText(OSStatus(d.mFormatID));
    EXPECT_EQ(d.mChannelsPerFrame, uint32_t(c.channels));
    EXPECT_EQ(d.mSampleRate, c.format == kAudioFormatOpus ? 48000 : c.rate);
    if (c.format == kAudioFormatLinearPCM) {
        EXPECT_EQ(d.mBitsPerChannel, c.bits);
    }
    ASSERT_EQ(WrapFloat(f.file, &f.ext), noErr);
    const int64_t length = FileFrames(f.ext);
    const std::vector<float> ours = ReadAll(f.ext, uint32_t(c.channels));
    // The source's length, which the file's edit list or sample table gives exactly.
    const int64_t sourceFrames = c.format == kAudioFormatOpus ? kFrames * 48000 / c.rate : kFrames;
    EXPECT_EQ(length, sourceFrames);
    EXPECT_EQ(int64_t(ours.size()), length * c.channels);
    std::vector<float> ref = compressedfiles::FfmpegFloat(path, "");
    if (c.ffmpegDecodesMore) {
        ASSERT_GE(ref.size(), ours.size());
        ref.resize(ours.size());
    }
    EXPECT_TRUE(mp4test::Near(ref, ours, c.tolerance));
}

TEST_P(Mp4Decode, RandomSeeksReadAsTheLinearDecode) {
    const Case& c = GetParam();
    const std::string path = MakeFile(c);
    ASSERT_FALSE(path.empty());
    int64_t frames = 0;
    uint32_t ch = 0;
    const std::vector<float> linear = mp4test::Decode(path, &ch, &frames);
    ASSERT_EQ(int64_t(linear.size()), frames * ch);
    ASSERT_GT(frames, 10000);
    OpenFile f;
    ASSERT_EQ(OpenPath(path, &f.file), noErr);
    ASSERT_EQ(WrapFloat(f.file, &f.ext), noErr);
    std::mt19937 rng(32);
    std::uniform_int_distribution<int64_t> anywhere(0, frames - 1);
    std::uniform_int_distribution<UInt32> length(1, 3000);
    std::vector<int64_t> starts = {0, 1, 63, 64, 65, frames - 1, frames - 100};
    while (starts.size() < 47) starts.push_back(anywhere(rng));
    for (const int64_t start : starts) {
        const UInt32 want = length(rng);
        const std::vector<float> got = compressedfiles::ReadAt(f.ext, ch, start, want);
        const int64_t n = std::min<int64_t>(want, frames - start);
        ASSERT_EQ(int64_t(got.size()), n * ch) << "at " << start;
        const std::vector<float> slice(linear.begin() + start * ch,
                                       linear.begin() + (start + n) * ch);
        ASSERT_TRUE(mp4test::Near(slice, got, c.seekTolerance))
            << "seek to " << start << ", " << want;
    }
}

INSTANTIATE_TEST_SUITE_P(Entries, Mp4Decode, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& p) {
                             return compressedfiles::ParamName(p.param.name);
                         });

}  // namespace
