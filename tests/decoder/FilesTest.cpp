// Real files of every kind the platform reads, made at test time: the description against
// ffprobe, the length and the samples against ffmpeg's decode, and reads at any position
// against the whole decode.
#include <string_view>

#include <gtest/gtest.h>

#include "DecoderTestSupport.h"
#include "TestSupport.h"

namespace {

using namespace dectest;
using namespace DivaradoDudurIzudod;

struct Kind {
    const char* fixture;  // its extension chooses the container
    const char* recipe;
    const char* fourcc;        // the codec ID the Decoder reports
    std::uint32_t sampleType;  // host sample-type number
    double tolerance = 0;      // against ffmpeg's float decode; 0: exactly
    const char* ffmpegArgs = "";
};
void PrintTo(const Kind& kind, std::ostream* os) {
    *os << kind.fixture;
}

// sox's synth gives each channel its own tone.
#define SOX_TONES(rate, channels, format, seconds)                          \
    "sox -n -r " #rate " -c " #channels " " format " {out} synth " #seconds \
    " sine 440 sine 660 sine 550 sine 770"
#define AEVAL_TONES(layout, channels)                                        \
    "ffmpeg -nostdin -v error -f lavfi -i \"aevalsrc=" channels ":c=" layout \
    ":s=48000:d=0.3\" -c:a pcm_s16le {out}"
#define SIX                                                                          \
    "0.1*sin(2*PI*200*t)|0.1*sin(2*PI*300*t)|0.1*sin(2*PI*400*t)|0.1*sin(2*PI*50*t)" \
    "|0.1*sin(2*PI*600*t)|0.1*sin(2*PI*700*t)"

const Kind kKinds[] = {
    {"dec_wav_u8_mono.wav", SOX_TONES(8000, 1, "-b 8 -e unsigned-integer", 0.3), "lpcm",
     kTkSampleType_8Bit},
    {"dec_wav_s16.wav", SOX_TONES(44100, 2, "-b 16", 0.3), "lpcm", kTkSampleType_16Bit},
    {"dec_wav_s24.wav", SOX_TONES(48000, 2, "-b 24", 0.3), "lpcm", kTkSampleType_24Bit},
    {"dec_wav_s32.wav", SOX_TONES(96000, 2, "-b 32 -e signed-integer", 0.2), "lpcm",
     kTkSampleType_32Float},
    {"dec_wav_f32.wav", SOX_TONES(44100, 2, "-b 32 -e floating-point", 0.3), "lpcm",
     kTkSampleType_32Float},
    {"dec_wav_f64.wav", SOX_TONES(44100, 1, "-b 64 -e floating-point", 0.3), "lpcm",
     kTkSampleType_64Float},
    {"dec_wav_alaw.wav", SOX_TONES(8000, 1, "-e a-law", 0.3), "alaw", kTkSampleType_8Bit},
    {"dec_wav_ulaw.wav", SOX_TONES(8000, 2, "-e u-law", 0.3), "ulaw", kTkSampleType_8Bit},
    {"dec_aiff_s16.aiff", SOX_TONES(44100, 2, "-b 16", 0.3), "lpcm", kTkSampleType_16Bit},
    {"dec_aifc_s24.aifc", SOX_TONES(32000, 2, "-b 24", 0.3), "lpcm", kTkSampleType_24Bit},
    {"dec_caf_s16.caf",
     "ffmpeg -nostdin -v error -f lavfi -i sine=f=500:d=0.3:r=44100 -c:a pcm_s16le {out}", "lpcm",
     kTkSampleType_16Bit},
    {"dec_caf_f32be.caf",
     "ffmpeg -nostdin -v error -f lavfi -i sine=f=500:d=0.3:r=48000 -ac 2 -c:a pcm_f32be {out}",
     "lpcm", kTkSampleType_32Float},
    {"dec_wav_51.wav", AEVAL_TONES("5.1", SIX), "lpcm", kTkSampleType_16Bit},
    {"dec_wav_71.wav", AEVAL_TONES("7.1", SIX "|0.1*sin(2*PI*800*t)|0.1*sin(2*PI*900*t)"), "lpcm",
     kTkSampleType_16Bit},
};

// Whether the codec ID names the codec ffprobe found.
bool SameCodec(std::string_view fourcc, std::string_view ffprobe) {
    if (fourcc == "lpcm")
        return ffprobe.starts_with("pcm_") && ffprobe != "pcm_alaw" && ffprobe != "pcm_mulaw";
    static const std::pair<std::string_view, std::string_view> kNames[] = {
        {"alaw", "pcm_alaw"}, {"ulaw", "pcm_mulaw"}, {".mp1", "mp1"},    {".mp2", "mp2"},
        {".mp3", "mp3"},      {"aac ", "aac"},       {"ac-3", "ac3"},    {"ec-3", "eac3"},
        {"fLaC", "flac"},     {"alac", "alac"},      {"samr", "amr_nb"},
    };
    for (const auto& [code, name] : kNames)
        if (code == fourcc) return name == ffprobe;
    return false;
}

class DecoderFiles : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        path = ddtest::Fixture(GetParam().fixture, GetParam().recipe);
        ASSERT_FALSE(path.empty());
        ASSERT_EQ(OpenByPath(decoder, path, &info), kResultSuccess);
        channels = info.numChannels;
        ASSERT_GT(channels, 0u);
        reference = ddtest::FfmpegDecodeF32(path, GetParam().ffmpegArgs);
        ASSERT_FALSE(reference.empty());
        referenceFrames = std::int64_t(reference.size() / channels);
    }

    std::string path;
    Decoder decoder;
    imFileInfoRec8 info{};
    std::size_t channels = 0;
    std::vector<float> reference;
    std::int64_t referenceFrames = 0;
};

TEST_P(DecoderFiles, DescriptionMatchesFfprobe) {
    EXPECT_EQ(std::to_string(int(info.sampleRate)), ddtest::FfprobeStream(path, "sample_rate"));
    EXPECT_EQ(std::to_string(info.numChannels), ddtest::FfprobeStream(path, "channels"));
    EXPECT_EQ(FourCC(decoder.GetCodecID()), GetParam().fourcc);
    const std::string codec = ddtest::FfprobeStream(path, "codec_name");
    EXPECT_TRUE(SameCodec(GetParam().fourcc, codec)) << GetParam().fourcc << " vs " << codec;
    EXPECT_EQ(info.sampleType, GetParam().sampleType);
    EXPECT_EQ(info.audDuration, referenceFrames);
    EXPECT_EQ(decoder.GetDuration(), referenceFrames);
    EXPECT_EQ(info.accessFlags & 1, 0);  // opened by path: it can seek
    EXPECT_FALSE(decoder.GetCodecDescription().empty());
    imGetAudioChannelLayoutRec layout{};
    EXPECT_EQ(decoder.OnGetAudioChannelLayout(&layout), kResultSuccess);
}

TEST_P(DecoderFiles, SamplesMatchFfmpeg) {
    int result = -1;
    const std::vector<float> samples =
        ReadFrames(decoder, channels, 0, info.audDuration, 4096, &result);
    ASSERT_EQ(result, kResultSuccess);
    EXPECT_TRUE(SamplesMatch(samples, reference, GetParam().tolerance, channels));
}

TEST_P(DecoderFiles, ReadsAtAnyPositionEqualTheWholeDecode) {
    int result = -1;
    const std::vector<float> whole =
        ReadFrames(decoder, channels, 0, info.audDuration, 4096, &result);
    ASSERT_EQ(result, kResultSuccess);
    const std::int64_t frames = info.audDuration;
    struct Read {
        std::int64_t start, count;
        std::uint32_t block;
    };
    // Forward, backward, odd blocks, and a block that crosses the end (silence after it).
    for (const Read r : {Read{frames / 2, frames / 2 - 10, 999}, Read{37, 500, 4096},
                         Read{0, 100, 7}, Read{frames / 3, frames / 3, 1024},
                         Read{frames - 700, 1500, 4096}, Read{1, frames, 4096}}) {
        SCOPED_TRACE(::testing::Message() << "start " << r.start << " count " << r.count);
        const std::vector<float> part =
            ReadFrames(decoder, channels, r.start, r.count, r.block, &result);
        ASSERT_EQ(result, kResultSuccess);
        std::vector<float> want = Slice(whole, channels, r.start, r.count);
        want.resize(std::size_t(r.count) * channels, 0.0f);
        EXPECT_TRUE(SamplesMatch(part, want, 0.0, channels));
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, DecoderFiles, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& p) {
                             std::string name = p.param.fixture;
                             name = name.substr(4, name.find('.') - 4);  // drop "dec_"
                             return name;
                         });

}  // namespace
