// Streams served through the AudioFile callbacks decode like the same files opened by path,
// reading at most a 64 KiB prefix during the open and strictly in order after it.
#include "AtTest.h"

using namespace audiofiles;

namespace {

// Serves file bytes through read and size procedures and checks that the decoded samples equal
// those of the same file opened by path. Each file runs in each mode, and TestStream records how
// far the open read, where it stands and whether a read went backwards. Further tests cover
// seeking on such a stream, the two procedures an open requires, and a read procedure that fails.
struct StreamCase {
    const char* name;
    std::string command;
};

// Each file is larger than the 64 KiB an open may read, so the limit is really put to the test;
// the smallest, the mu-law one, has 9 * 8000 = 72000 bytes of audio. The last is written to a
// pipe, where the encoder cannot go back to fill in sizes.
const StreamCase kStreamCases[] = {
    {"s16.wav", "sox -R -V1 -n -r 44100 -c 2 -b 16 {out} synth 2 whitenoise"},
    {"ulaw.wav", "sox -R -V1 -n -r 8000 -c 1 -e u-law {out} synth 9 whitenoise"},
    {"s24.aiff", "sox -R -V1 -n -r 48000 -c 2 -b 24 {out} synth 1 whitenoise"},
    {"s16le.aifc",
     "ffmpeg -nostdin -v error -f lavfi -i anoisesrc=d=1:seed=5 -ac 2 "
     "-c:a pcm_s16le -f aiff -y {out}"},
    {"f32.caf",
     "ffmpeg -nostdin -v error -f lavfi -i anoisesrc=d=1:seed=5 -ac 2 "
     "-c:a pcm_f32be -y {out}"},
    {"streamed.caf",
     "ffmpeg -nostdin -v error -f lavfi -i anoisesrc=d=1:seed=5 -ac 2 "
     "-c:a pcm_s16le -f caf - > {out}"},
};

struct Mode {
    const char* name;
    bool reportSize;
    bool eofStatus;
    UInt32 chunk;
};

// The second mode gives the reader no size to rely on and marks the end by a status. Its odd chunk
// of 777 keeps the reads from lining up with power-of-two blocks.
const Mode kModes[] = {
    {"sized", true, false, 4096},
    {"unsized_eof_status", false, true, 777},
};

class Stream : public ::testing::TestWithParam<std::tuple<StreamCase, Mode>> {};

TEST_P(Stream, DecodesLikeThePathOpen) {
    const auto& [c, mode] = GetParam();
    const std::string path = ddtest::Fixture(std::string("atpcm-cb-") + c.name, c.command);
    ASSERT_FALSE(path.empty());
    uint32_t ch = 0;
    int64_t frames = 0;
    const std::vector<float> byPath = DecodePath(path, &ch, &frames);
    // Two empty results would compare equal, so the reference must hold samples.
    ASSERT_FALSE(byPath.empty());

    TestStream s;
    s.bytes = ddtest::ReadFile(path);
    // Both switches are set before the open, which is when the reader first asks for the size.
    s.reportSize = mode.reportSize;
    s.eofStatus = mode.eofStatus;
    OpenFile f;
    ASSERT_EQ(OpenStream(&s, &f.file), noErr);
    EXPECT_LE(s.furthestDuringOpen, 64 * 1024);
    ASSERT_EQ(WrapFloat(f.file, &f.ext), noErr);
    // Nothing is read between the open and the first packet read.
    EXPECT_EQ(s.position, 0);
    EXPECT_TRUE(SameSamples(byPath, ReadAll(f.ext, ch, mode.chunk)));
    // Checked after the whole file is read, so it covers the open, the wrapping and each packet
    // read.
    EXPECT_EQ(s.readsOutOfOrder, 0);
}

INSTANTIATE_TEST_SUITE_P(Files, Stream,
                         ::testing::Combine(::testing::ValuesIn(kStreamCases),
                                            ::testing::ValuesIn(kModes)),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // dot is replaced: \"s16.wav\" with \"sized\" becomes
                             // \"s16_wav_sized\".
                             std::string n = std::string(std::get<0>(info.param).name) + "_" +
                                             std::get<1>(info.param).name;
                             for (char& c : n)
                                 if (c == '.') c = '_';
                             return n;
                         });

TEST(StreamSeek, ForwardSkipsByReadingAndBackwardIsRefused) {
    // 2 seconds at 44100 Hz are 88200 frames, so the seek to frame 50000 lands well inside.
    const StreamCase& c = kStreamCases[0];
    const std::string path = ddtest::Fixture(std::string("atpcm-cb-") + c.name, c.command);
    ASSERT_FALSE(path.empty());
    const std::vector<float> all = DecodePath(path);
    TestStream s;
    s.bytes = ddtest::ReadFile(path);
    OpenFile f;
    ASSERT_EQ(OpenStream(&s, &f.file), noErr);
    ASSERT_EQ(WrapFloat(f.file, &f.ext), noErr);
    std::vector<float> buffer(2 * 1000);
    AudioBufferList list{1, {{2, UInt32(buffer.size() * sizeof(float)), buffer.data()}}};
    UInt32 n = 1000;
    ASSERT_EQ(ExtAudioFileRead(f.ext, &n, &list), noErr);
    ASSERT_EQ(ExtAudioFileSeek(f.ext, 50000), noErr);
    // The first read overwrote the byte size with what it delivered; the full capacity is restored
    // before the next one.
    list.mBuffers[0].mDataByteSize = UInt32(buffer.size() * sizeof(float));
    n = 1000;
    ASSERT_EQ(ExtAudioFileRead(f.ext, &n, &list), noErr);
    ASSERT_EQ(n, 1000u);
    // Two samples per frame: frame 50000 starts at sample 100000, and 1000 frames end at 102000.
    EXPECT_TRUE(
        SameSamples(std::vector<float>(all.begin() + 100000, all.begin() + 102000), buffer));
    // The stream stands at frame 51000 by now, and frame 10 would need bytes already passed. The
    // refusal must come without a backward read, as the next check shows.
    EXPECT_EQ(ExtAudioFileSeek(f.ext, 10), kExtAudioFileError_InvalidSeek);
    EXPECT_EQ(s.readsOutOfOrder, 0);
}

TEST(StreamOpen, RequiresBothProcedures) {
    TestStream s;
    s.bytes.assign(100, 0);
    AudioFileID file = nullptr;
    // Each call leaves out one procedure, first the size and then the read, and must be refused as
    // a bad parameter.
    EXPECT_EQ(AudioFileOpenWithCallbacks(&s, TestStream::Read, nullptr, nullptr, nullptr, 0, &file),
              kAudio_ParamError);
    EXPECT_EQ(
        AudioFileOpenWithCallbacks(&s, nullptr, nullptr, TestStream::GetSize, nullptr, 0, &file),
        kAudio_ParamError);
    EXPECT_EQ(file, nullptr);
}

// A failing read procedure fails the open (or the read) with its status, not as the end.
TEST(StreamOpen, ReadFailurePassesThrough) {
    // Lambdas without captures convert to the plain function pointers the call takes. They ignore
    // the client pointer, which is why null can be passed for it.
    auto failing = [](void*, SInt64, UInt32, void*, UInt32*) -> OSStatus {
        return kAudioFilePositionError;
    };
    // Claims 1000 bytes, so the open has a reason to read and cannot take the source for empty.
    auto size = [](void*) -> SInt64 { return 1000; };
    AudioFileID file = nullptr;
    EXPECT_EQ(AudioFileOpenWithCallbacks(nullptr, failing, nullptr, size, nullptr, 0, &file),
              kAudioFilePositionError);
    EXPECT_EQ(file, nullptr);
}

}  // namespace
