// ExtAudioFileSeek is frame-exact: a seek and a read give the samples of a linear read.
#include <random>

#include "AtTest.h"

using namespace audiofiles;

namespace {

struct SeekCase {
    const char* name;
    std::string command;
};

class Seek : public ::testing::TestWithParam<SeekCase> {};

TEST_P(Seek, RandomSeeksMatchLinearRead) {
    const std::string path =
        ddtest::Fixture(std::string("atpcm-seek-") + GetParam().name, GetParam().command);
    ASSERT_FALSE(path.empty());
    uint32_t ch = 0;
    int64_t frames = 0;
    // The reference: one pass from start to end, which the random reads are cut against.
    const std::vector<float> linear = DecodePath(path, &ch, &frames);
    ASSERT_EQ(int64_t(linear.size()), frames * ch);

    OpenFile f;
    ASSERT_EQ(OpenPath(path, &f.file), noErr);
    ASSERT_EQ(WrapFloat(f.file, &f.ext), noErr);
    // A fixed seed repeats the same seeks on every run, so a failure can be reproduced.
    std::mt19937 rng(42);
    // Both bounds are included, hence frames - 1: every start has at least one frame to read.
    std::uniform_int_distribution<int64_t> at(0, frames - 1);
    std::uniform_int_distribution<UInt32> len(1, 5000);
    std::vector<float> buffer;
    for (int i = 0; i < 300; ++i) {
        const int64_t start = at(rng);
        const UInt32 want = len(rng);
        ASSERT_EQ(ExtAudioFileSeek(f.ext, start), noErr);
        SInt64 tell = -1;
        ASSERT_EQ(ExtAudioFileTell(f.ext, &tell), noErr);
        ASSERT_EQ(tell, start);
        // Cleared on every pass, so samples left from an earlier read cannot pass for new ones.
        buffer.assign(size_t(want) * ch, 0.0f);
        AudioBufferList list{1, {{ch, UInt32(buffer.size() * sizeof(float)), buffer.data()}}};
        UInt32 n = want;
        ASSERT_EQ(ExtAudioFileRead(f.ext, &n, &list), noErr);
        // Near the end the read is cut short: of 88200 frames, a start at 86000 with 5000 wanted
        // gives 2200.
        const UInt32 expected = UInt32(std::min<int64_t>(want, frames - start));
        ASSERT_EQ(n, expected) << "at " << start;
        buffer.resize(size_t(n) * ch);
        const std::vector<float> slice(linear.begin() + start * ch,
                                       linear.begin() + (start + n) * ch);
        ASSERT_TRUE(SameSamples(slice, buffer)) << "seek to " << start << ", " << want << " frames";
        ASSERT_EQ(ExtAudioFileTell(f.ext, &tell), noErr);
        // The position moves by the frames delivered, not by those asked for.
        ASSERT_EQ(tell, start + n);
    }
}

TEST_P(Seek, ReadsAtAndPastTheEndGiveNothing) {
    const std::string path =
        ddtest::Fixture(std::string("atpcm-seek-") + GetParam().name, GetParam().command);
    ASSERT_FALSE(path.empty());
    OpenFile f;
    ASSERT_EQ(OpenPath(path, &f.file), noErr);
    ASSERT_EQ(WrapFloat(f.file, &f.ext), noErr);
    const int64_t frames = FileFrames(f.ext);
    const uint32_t ch = DataFormat(f.file).mChannelsPerFrame;
    std::vector<float> buffer(4096 * ch);
    AudioBufferList list{1, {{ch, UInt32(buffer.size() * sizeof(float)), buffer.data()}}};
    // 1000 frames before the end: a short read, then nothing.
    ASSERT_EQ(ExtAudioFileSeek(f.ext, frames - 1000), noErr);
    UInt32 n = 4096;
    ASSERT_EQ(ExtAudioFileRead(f.ext, &n, &list), noErr);
    EXPECT_EQ(n, 1000u);
    // Twice, because the end has to hold: a further read there must also succeed with 0 frames.
    for (int i = 0; i < 2; ++i) {
        // Each read leaves its own byte count in the list, so the capacity has to be restored
        // before the next one. Otherwise the buffer would offer no room, and the zero checked
        // below could be a leftover.
        list.mBuffers[0].mDataByteSize = UInt32(buffer.size() * sizeof(float));
        n = 4096;
        ASSERT_EQ(ExtAudioFileRead(f.ext, &n, &list), noErr);
        EXPECT_EQ(n, 0u);
        EXPECT_EQ(list.mBuffers[0].mDataByteSize, 0u);
    }
    // Seeking to or beyond the end is accepted, and only the read shows that nothing is there. A
    // negative target, below, is refused by the seek itself.
    for (int64_t target : {frames, frames + 1, frames * 10}) {
        ASSERT_EQ(ExtAudioFileSeek(f.ext, target), noErr);
        list.mBuffers[0].mDataByteSize = UInt32(buffer.size() * sizeof(float));
        n = 4096;
        ASSERT_EQ(ExtAudioFileRead(f.ext, &n, &list), noErr);
        EXPECT_EQ(n, 0u) << target;
    }
    EXPECT_EQ(ExtAudioFileSeek(f.ext, -1), kExtAudioFileError_InvalidSeek);
    // And back to the start: the first frames again.
    ASSERT_EQ(ExtAudioFileSeek(f.ext, 0), noErr);
    // The last read past the end set this to 0.
    list.mBuffers[0].mDataByteSize = UInt32(buffer.size() * sizeof(float));
    n = 10;
    ASSERT_EQ(ExtAudioFileRead(f.ext, &n, &list), noErr);
    EXPECT_EQ(n, 10u);
    const std::vector<float> all = DecodePath(path);
    buffer.resize(10 * ch);
    EXPECT_TRUE(SameSamples(std::vector<float>(all.begin(), all.begin() + 10 * ch), buffer));
}

// Two seconds each, the shortest being 16000 frames at 8000 Hz. The end test needs more than 1000
// frames, as it seeks to that distance from the end.
const SeekCase kSeekCases[] = {
    {"s16.wav", "sox -R -V1 -n -r 44100 -c 2 -b 16 {out} synth 2 whitenoise"},
    {"s24.aiff", "sox -R -V1 -n -r 48000 -c 3 -b 24 {out} synth 2 whitenoise"},
    {"ulaw.caf",
     "ffmpeg -nostdin -v error -f lavfi -i anoisesrc=d=2:seed=3 -ac 2 -ar 8000 "
     "-c:a pcm_mulaw -y {out}"},
};

INSTANTIATE_TEST_SUITE_P(Files, Seek, ::testing::ValuesIn(kSeekCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& c : n)
        if (c == '.') c = '_';
    return n;
});

}  // namespace
