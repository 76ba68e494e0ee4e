// The Decoder's own half: the host's records, what an open keeps, and the answers before,
// during and after an open.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "DecoderTestSupport.h"
#include "TestSupport.h"

namespace {

using namespace dectest;
using namespace DivaradoDudurIzudod;

// 0.25 s at 44100 Hz gives 11025 frames, the exact length of StereoWav(). Change the two together:
// durations and the reads near the end are checked against this number.
constexpr std::int64_t kStereoFrames = 11025;

// Each channel has its own tone, so a test that compares samples also notices swapped channels.
std::string StereoWav() {
    return ddtest::Fixture("dec_stereo_s16.wav",
                           "sox -n -r 44100 -c 2 -b 16 {out} synth 0.25 sine 440 sine 660");
}
// Differs from StereoWav() in rate, channel count and length (22050 Hz * 0.1 s = 2205 frames), so
// the duration alone tells which of the two files a Decoder holds.
std::string MonoWav() {
    return ddtest::Fixture("dec_mono_s16.wav",
                           "sox -n -r 22050 -c 1 -b 16 {out} synth 0.1 sine 300");
}

// Callers keep the string behind `path` in a named variable, so the pointer stays valid until Open
// has returned.
imFileOpenRec8 OpenRec(const char16_t* path) {
    imFileOpenRec8 rec{};
    rec.filepath = path;
    return rec;
}

TEST(DecoderInterface, BeforeAnyOpenEverythingIsEmpty) {
    Decoder decoder;
    EXPECT_EQ(decoder.GetDuration(), 0);
    EXPECT_EQ(decoder.GetCodecID(), 0u);
    EXPECT_TRUE(decoder.GetCodecDescription().empty());
    imGetAudioChannelLayoutRec layout{};
    EXPECT_EQ(decoder.OnGetAudioChannelLayout(&layout), kResultNoChannelLayout);
    // A null record has its own code, distinct from the missing layout, even while nothing is
    // open.
    EXPECT_EQ(decoder.OnGetAudioChannelLayout(nullptr), kResultGeneralError);
    moxmediatypes::AudioFormat format;
    // A rate that no default format has: the comparison below passes only if GetAudioFormat resets
    // what the caller handed in.
    format.SetSampleRate(123);
    decoder.GetAudioFormat(format);
    EXPECT_EQ(format, moxmediatypes::AudioFormat());
    // Nothing open: no channel to read into.
    float left[16], right[16];
    float* buffers[] = {left, right};
    imImportAudioRec7 rec{};
    rec.size = 16;
    rec.buffer = buffers;
    EXPECT_EQ(decoder.ReadAudio(&rec), kResultUnspecifiedError);
    EXPECT_EQ(decoder.ReadAudio(nullptr), kResultUnspecifiedError);
}

TEST(DecoderInterface, RecordsWithoutAPathAreRefusedAndLeaveTheDecoderClosed) {
    Decoder decoder;
    EXPECT_EQ(decoder.Open(static_cast<const imFileOpenRec8*>(nullptr)), kResultUnspecifiedError);
    imFileOpenRec8 noPath = OpenRec(nullptr);
    EXPECT_EQ(decoder.Open(&noPath), kResultUnspecifiedError);
    imFileOpenRec8 emptyPath = OpenRec(u"");
    EXPECT_EQ(decoder.Open(&emptyPath), kResultUnspecifiedError);
    EXPECT_EQ(decoder.Open(moxcore::UTF16String(), nullptr), kResultUnspecifiedError);
    EXPECT_EQ(decoder.GetDuration(), 0);

    // Still closed: a real path opens now.
    const moxcore::UTF16String path = U16(StereoWav());
    imFileOpenRec8 rec = OpenRec(path.c_str());
    EXPECT_EQ(decoder.Open(&rec), kResultSuccess);
    EXPECT_EQ(decoder.GetDuration(), kStereoFrames);
}

TEST(DecoderInterface, AnOpenDecoderKeepsItsFirstFile) {
    Decoder decoder;
    const moxcore::UTF16String first = U16(StereoWav());
    const moxcore::UTF16String second = U16(MonoWav());
    imFileOpenRec8 rec = OpenRec(first.c_str());
    ASSERT_EQ(decoder.Open(&rec), kResultSuccess);
    // The same record now names the mono file. Success here means "open", not "this file was
    // opened": the duration stays 11025 and does not become 2205.
    rec.filepath = second.c_str();
    EXPECT_EQ(decoder.Open(&rec), kResultSuccess);
    // Even a record with an empty path: the Decoder is open already.
    rec.filepath = u"";
    EXPECT_EQ(decoder.Open(&rec), kResultSuccess);
    EXPECT_EQ(decoder.GetDuration(), kStereoFrames);

    // The path form fills the record again without looking at the path.
    imFileInfoRec8 info{};
    EXPECT_EQ(decoder.Open(moxcore::UTF16String(), &info), kResultSuccess);
    // The unary plus makes a temporary copy of the field, which EXPECT_EQ can bind its reference
    // parameters to even where the field is packed.
    EXPECT_EQ(+info.numChannels, 2u);
    EXPECT_EQ(+info.audDuration, kStereoFrames);
}

TEST(DecoderInterface, TheInfoRecordGetsItsFieldsAndNothingElse) {
    Decoder decoder;
    imFileInfoRec8 info;
    std::memset(&info, 0xAA, sizeof info);  // bit 0 of the access byte clear
    ASSERT_EQ(decoder.Open(U16(StereoWav()), &info), kResultSuccess);
    EXPECT_EQ(+info.hasAudio, 1);
    EXPECT_EQ(+info.numChannels, 2u);
    EXPECT_EQ(+info.sampleRate, 44100.0f);
    EXPECT_EQ(+info.sampleType, kTkSampleType_16Bit);
    EXPECT_EQ(+info.audDuration, kStereoFrames);
    EXPECT_EQ(+info.accessFlags, 0xAA);  // can seek: the byte is not written

    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&info);
    // Only byte 0x01 and the 20 bytes from 0xAE to 0xC1 may change; the rest must keep the fill
    // pattern. Bytes within those fields are left out because a written value may differ from 0xAA
    // or happen to equal it. A change to the record's layout has to be followed here.
    for (std::size_t i = 0; i < sizeof info; ++i) {
        const bool field = i == 0x01 || (i >= 0xAE && i < 0xC2);
        if (!field) {
            EXPECT_EQ(bytes[i], 0xAA) << "byte " << i;
        }
    }
}

TEST(DecoderInterface, AFailedOpenWritesNoRecordAndCanBeRetried) {
    Decoder decoder;
    imFileInfoRec8 info;
    std::memset(&info, 0x55, sizeof info);
    const std::string missing = ddtest::TempDir("dec-missing") + "/none.wav";
    EXPECT_EQ(decoder.Open(U16(missing), &info), kResultFileOpenFailed);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&info);
    // No field is exempt this time: a failed open must leave even the audio flag alone.
    for (std::size_t i = 0; i < sizeof info; ++i) ASSERT_EQ(bytes[i], 0x55) << "byte " << i;
    EXPECT_EQ(decoder.GetDuration(), 0);

    // The same engine tries again on the next open.
    EXPECT_EQ(decoder.Open(U16(StereoWav()), nullptr), kResultSuccess);
    EXPECT_EQ(decoder.GetDuration(), kStereoFrames);
}

TEST(DecoderInterface, FormatLayoutAndCodecAfterAnOpen) {
    Decoder decoder;
    ASSERT_EQ(decoder.Open(U16(StereoWav()), nullptr), kResultSuccess);
    moxmediatypes::AudioFormat format;
    format.SetSampleRate(1);
    decoder.GetAudioFormat(format);
    EXPECT_EQ(format.GetSampleRate(), 44100);
    EXPECT_EQ(format.GetSampleType(), moxmediatypes::kAudioSampleType_16Bit);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(format.GetChannelLayout(), (moxmediatypes::ChannelLayout{100, 101}));
    EXPECT_EQ(FourCC(decoder.GetCodecID()), "lpcm");

    imGetAudioChannelLayoutRec rec;
    std::memset(&rec, 0xEE, sizeof rec);
    ASSERT_EQ(decoder.OnGetAudioChannelLayout(&rec), kResultSuccess);
    EXPECT_EQ(rec.channelLabels[0], 100u);
    EXPECT_EQ(rec.channelLabels[1], 101u);
    EXPECT_EQ(rec.channelLabels[2], 0xEEEEEEEEu);  // only the stream's channels
}

TEST(DecoderInterface, AnalysisTextIsCutToTheBuffer) {
    Decoder decoder;
    ASSERT_EQ(decoder.Open(U16(StereoWav()), nullptr), kResultSuccess);
    const std::string description =
        moxcore::string::UTF16toStdString(decoder.GetCodecDescription());
    // Long enough that the sizes 2 and 5 below really cut the text.
    ASSERT_GE(description.size(), 20u);

    struct Case {
        std::int32_t size;
        std::size_t written;  // bytes of text, a 0 after them when non-zero
    };
    // A positive size counts the terminating 0, so at most size - 1 characters fit: 5 gives 4
    // characters and a 0 at index 4. A size equal to the text's length loses the last character,
    // and one more holds it all. With 0, 1 or a negative size nothing is written, not even the 0.
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{-7, 0}, Case{2, 1}, Case{5, 4},
                         Case{std::int32_t(description.size()), description.size() - 1},
                         Case{std::int32_t(description.size() + 1), description.size()},
                         Case{4096, description.size()}}) {
        SCOPED_TRACE(c.size);
        // Larger than every size passed in, so a write beyond the stated size lands on a '#' that
        // the checks can see.
        std::vector<char> buffer(8192, '#');
        imAnalysisRec rec{};
        rec.buffersize = c.size;
        rec.buffer = buffer.data();
        EXPECT_EQ(decoder.OnAnalysis(&rec), kResultSuccess);
        EXPECT_EQ(std::string(buffer.data(), c.written), description.substr(0, c.written));
        EXPECT_EQ(buffer[c.written], c.written ? '\0' : '#');
        EXPECT_EQ(buffer[c.written + 1], '#');
    }
    EXPECT_EQ(decoder.OnAnalysis(nullptr), kResultGeneralError);
    imAnalysisRec noBuffer{};
    noBuffer.buffersize = 100;
    EXPECT_EQ(decoder.OnAnalysis(&noBuffer), kResultSuccess);
}

TEST(DecoderInterface, ReadsSkipNullChannelsAndNullArrays) {
    Decoder decoder;
    ASSERT_EQ(decoder.Open(U16(StereoWav()), nullptr), kResultSuccess);
    const std::vector<float> expected = ddtest::FfmpegDecodeF32(StereoWav());

    // Samples of a sine stay within -1 to 1, so -5 marks a slot that was not written.
    std::vector<float> right(1000, -5.0f);
    float* buffers[] = {nullptr, right.data()};
    imImportAudioRec7 rec{};
    rec.position = 100;
    rec.size = 1000;
    rec.buffer = buffers;
    ASSERT_EQ(decoder.ReadAudio(&rec), kResultSuccess);
    // The reference is interleaved and the read starts at frame 100, so right[0] is compared with
    // expected[201].
    for (int f = 0; f < 1000; ++f) ASSERT_EQ(right[f], expected[(100 + f) * 2 + 1]) << f;

    rec.buffer = nullptr;
    EXPECT_EQ(decoder.ReadAudio(&rec), kResultSuccess);
    // 0 frames: nothing to do, and no failure.
    rec.buffer = buffers;
    rec.size = 0;
    // The first read overwrote the marks, so they are set again before the read of 0 frames.
    right.assign(1000, -5.0f);
    EXPECT_EQ(decoder.ReadAudio(&rec), kResultSuccess);
    EXPECT_EQ(right[0], -5.0f);
}

TEST(DecoderInterface, TheEndOfTheStreamIsSilenceAndBeyondItNothingIsWritten) {
    Decoder decoder;
    ASSERT_EQ(decoder.Open(U16(StereoWav()), nullptr), kResultSuccess);
    const std::vector<float> expected = ddtest::FfmpegDecodeF32(StereoWav());
    int result = -1;
    // 600 frames left of the 1000 asked for: the rest is silence.
    const std::vector<float> tail =
        ReadFrames(decoder, 2, kStereoFrames - 600, 1000, 1000, &result);
    ASSERT_EQ(result, kResultSuccess);
    std::vector<float> want = Slice(expected, 2, kStereoFrames - 600, 600);
    // 600 frames are 1200 interleaved samples; the 800 zeros added here stand for the 400 missing
    // frames.
    want.resize(2000, 0.0f);
    EXPECT_TRUE(SamplesMatch(tail, want));

    // Where the last read ended, the reader needs no seek and finds nothing: silence.
    std::vector<float> past = ReadFrames(decoder, 2, kStereoFrames, 10, 10, &result);
    EXPECT_EQ(result, kResultSuccess);
    EXPECT_TRUE(SamplesMatch(past, std::vector<float>(20, 0.0f)));
    // Elsewhere at or past the end it refuses the seek: success, nothing written (NaN stays).
    for (std::int64_t start : {kStereoFrames + 5000, std::int64_t(0), kStereoFrames}) {
        past = ReadFrames(decoder, 2, start, 10, 10, &result);
        EXPECT_EQ(result, kResultSuccess);
        ASSERT_EQ(past.size(), 20u);
        if (start == 0) continue;  // moves the file away from the end
        for (float s : past) EXPECT_TRUE(std::isnan(s)) << "start " << start;
    }
}

TEST(DecoderInterface, AfterOS_CloseReadsFailAndOpenStillAnswersSuccess) {
    Decoder decoder;
    ASSERT_EQ(decoder.Open(U16(StereoWav()), nullptr), kResultSuccess);
    decoder.OS_Close();
    decoder.OS_Close();  // twice is harmless
    float samples[8];
    // Both channels share one array because only the result code counts here.
    float* buffers[] = {samples, samples};
    imImportAudioRec7 rec{};
    rec.size = 4;
    rec.buffer = buffers;
    EXPECT_EQ(decoder.ReadAudio(&rec), kResultUnspecifiedError);
    EXPECT_EQ(decoder.OS_Open(U16(StereoWav())), kResultUnspecifiedError);  // no engine
    // Being open is the Decoder's state and outlives the engine: Open answers success without
    // taking up the mono file. Getting a file to read again takes OS_Init and then OS_Open, as
    // below.
    EXPECT_EQ(decoder.Open(U16(MonoWav()), nullptr), kResultSuccess);       // still open
    EXPECT_EQ(decoder.GetDuration(), kStereoFrames);                        // fields kept

    // A fresh engine has nothing open until OS_Open runs on it.
    decoder.OS_Init();
    EXPECT_EQ(decoder.ReadAudio(&rec), kResultUnspecifiedError);
    EXPECT_EQ(decoder.OS_Open(U16(MonoWav())), kResultSuccess);
    // OS_Open on the new engine replaces the kept fields, so the length is now the mono file's:
    // 2205 instead of 11025.
    EXPECT_EQ(decoder.GetDuration(), 2205);
    EXPECT_EQ(decoder.ReadAudio(&rec), kResultSuccess);
}

}  // namespace
