// Real files of every kind the platform reads, made at test time: the description against
// ffprobe, the length and the samples against ffmpeg's decode, and reads at any position
// against the whole decode.
#include <algorithm>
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
    const char* fourcc;           // the codec ID the Decoder reports
    std::uint32_t sampleType;     // host sample-type number
    double tolerance = 0;         // against ffmpeg's float decode; 0: exactly
    const char* ffmpegArgs = "";  // before ffmpeg's -i: the decoder to compare with
    std::int64_t trueFrames = 0;  // the source's length where the file records it (gapless)
    bool seekable = true;         // false: served by a demuxer, read in order
    // Reads after a seek against the whole decode: AC-3's decoder dithers with a noise
    // generator that a seek puts elsewhere, so only the signal is compared there.
    double seekTolerance = 0;
    // Why reads after a seek are not compared yet, when they cannot be.
    const char* seekGap = nullptr;
    // Frames the reported length may lie below the decoded one: the MPEG-2 demuxer measures
    // streams by their 90 kHz timestamps, which do not fall on frame boundaries.
    std::int64_t durationSlack = 0;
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

// Two tones (one per channel) of 0.5 s at 44100 Hz, encoded by ffmpeg; with a small video.
#define FF_TONES(codec)                     \
    "ffmpeg -nostdin -v error -f lavfi -i " \
    "\"aevalsrc=0.4*sin(2*PI*440*t)|0.3*sin(2*PI*660*t):s=44100:d=0.5\" " codec " {out}"
#define FF_MONO(codec)                                                                           \
    "ffmpeg -nostdin -v error -f lavfi -i \"aevalsrc=0.4*sin(2*PI*440*t):s=44100:d=0.5\" " codec \
    " {out}"
#define FF_TONES_VIDEO(codec, video)                                               \
    "ffmpeg -nostdin -v error -f lavfi -i "                                        \
    "\"aevalsrc=0.4*sin(2*PI*440*t)|0.3*sin(2*PI*660*t):s=44100:d=0.5\" -f lavfi " \
    "-i testsrc=d=0.5:s=64x48:r=25 -c:v " video " " codec " {out}"

// Both decode with libavcodec's float decoders; what is left is rounding.
constexpr double kLossy = 1e-5;
// Lengths measured by timestamps: within a frame.
constexpr std::int64_t kTimestamped = 1;
// The level of AC-3's dither noise in these fixtures.
constexpr double kDither = 1e-3;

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

    // QuickTime movies and MP4 files as cameras and editing tools write them.
    {"dec_mov_s24.mov",
     "sox -n -r 48000 -c 2 -b 24 {tmp}/s.wav synth 0.3 sine 440 sine 660 && ffmpeg -nostdin -v "
     "error -i {tmp}/s.wav -c:a pcm_s24le {out}",
     "lpcm", kTkSampleType_24Bit},
    {"dec_mov_s16_video.mov", FF_TONES_VIDEO("-c:a pcm_s16be", "mpeg4"), "lpcm",
     kTkSampleType_16Bit},
    {"dec_mov_51.mov", AEVAL_TONES("5.1", SIX), "lpcm", kTkSampleType_16Bit},
    {"dec_mov_ima4.mov", FF_TONES("-c:a adpcm_ima_qt"), "ima4", kTkSampleType_Compressed, 0, "", 0,
     true, 128.0 / 32768},
    {"dec_mp4_opus.mp4", FF_TONES("-c:a libopus"), "opus", kTkSampleType_Compressed, kLossy, "",
     24000},

    // Compressed files, decoded like ffmpeg within float rounding.
    {"dec_mp3.mp3", FF_TONES("-c:a libmp3lame -b:a 128k"), ".mp3", kTkSampleType_Compressed, kLossy,
     "", 22050},
    {"dec_mp3_mono.mp3", FF_MONO("-c:a libmp3lame -b:a 64k -ar 22050"), ".mp3",
     kTkSampleType_Compressed, kLossy},
    {"dec_mp2.mp2", FF_TONES("-c:a mp2 -b:a 192k"), ".mp2", kTkSampleType_Compressed, kLossy,
     "-c:a mp2float"},
    {"dec_adts.aac", FF_TONES("-c:a aac -aac_pns 0 -b:a 128k"), "aac ", kTkSampleType_Compressed,
     kLossy},
    {"dec_aac.m4a", FF_TONES("-c:a aac -aac_pns 0 -b:a 128k"), "aac ", kTkSampleType_Compressed,
     kLossy, "", 22050},
    {"dec_ac3.ac3", FF_TONES("-c:a ac3 -b:a 192k"), "ac-3", kTkSampleType_Compressed, kLossy, "", 0,
     true, kDither},
    {"dec_eac3.eac3", FF_TONES("-c:a eac3 -b:a 192k"), "ec-3", kTkSampleType_Compressed, kLossy, "",
     0, true, kDither},
    {"dec_flac.flac", FF_TONES("-c:a flac"), "flac", kTkSampleType_Compressed},
    {"dec_flac24.flac", "sox -n -r 96000 -c 2 -b 24 {out} synth 0.3 sine 440 sine 660", "flac",
     kTkSampleType_Compressed},
    {"dec_alac.m4a", FF_TONES("-c:a alac"), "alac", kTkSampleType_Compressed},
    {"dec_alac.caf", FF_TONES("-c:a alac"), "alac", kTkSampleType_Compressed},
    {"dec_amr.amr", "sox -n -r 8000 -c 1 -t amr-nb {out} synth 0.5 sine 440", "samr",
     kTkSampleType_Compressed, kLossy, "", 0, true, 0,
     "the platform's AMR seek starts the decoder too late for its state to settle: the "
     "output after a seek differs from the whole decode by up to 0.13"},

    // Containers AudioToolbox cannot read: the elementary stream through a demuxer.
    {"dec_ts_mp2.ts", FF_TONES("-c:a mp2 -b:a 192k"), ".mp2", kTkSampleType_Compressed, kLossy,
     "-c:a mp2float", 0, false, 0, nullptr, kTimestamped},
    {"dec_ts_ac3_video.ts", FF_TONES_VIDEO("-c:a ac3 -b:a 192k", "mpeg2video"), "ac-3",
     kTkSampleType_Compressed, kLossy, "", 0, false, 0, nullptr, kTimestamped},
    {"dec_ts_aac.ts", FF_TONES("-c:a aac -aac_pns 0 -b:a 128k"), "aac ", kTkSampleType_Compressed,
     kLossy, "", 0, false, 0, nullptr, kTimestamped},
    {"dec_ts_eac3.ts", FF_TONES("-c:a eac3 -b:a 192k"), "ec-3", kTkSampleType_Compressed, kLossy,
     "", 0, false, 0, nullptr, kTimestamped},
    {"dec_m2ts_ac3.m2ts", FF_TONES("-c:a ac3 -b:a 192k -f mpegts -mpegts_m2ts_mode 1"), "ac-3",
     kTkSampleType_Compressed, kLossy, "", 0, false, 0, nullptr, kTimestamped},
    {"dec_ps_mp2.mpg", FF_TONES_VIDEO("-c:a mp2 -b:a 192k -f mpeg", "mpeg2video"), ".mp2",
     kTkSampleType_Compressed, kLossy, "-c:a mp2float", 0, false, 0, nullptr, kTimestamped},
    {"dec_avi_ac3.avi", FF_TONES_VIDEO("-c:a ac3 -b:a 192k", "mpeg4"), "ac-3",
     kTkSampleType_Compressed, kLossy, "", 0, false},
    {"dec_avi_aac.avi", FF_TONES("-c:a aac -aac_pns 0 -b:a 128k"), "aac ", kTkSampleType_Compressed,
     kLossy, "", 0, false},
};

// Whether the codec ID names the codec ffprobe found.
bool SameCodec(std::string_view fourcc, std::string_view ffprobe) {
    if (fourcc == "lpcm")
        return ffprobe.starts_with("pcm_") && ffprobe != "pcm_alaw" && ffprobe != "pcm_mulaw";
    static const std::pair<std::string_view, std::string_view> kNames[] = {
        {"alaw", "pcm_alaw"},     {"ulaw", "pcm_mulaw"}, {".mp1", "mp1"},    {".mp2", "mp2"},
        {".mp3", "mp3"},          {"aac ", "aac"},       {"ac-3", "ac3"},    {"ec-3", "eac3"},
        {"flac", "flac"},         {"alac", "alac"},      {"samr", "amr_nb"}, {"opus", "opus"},
        {"ima4", "adpcm_ima_qt"},
    };
    for (const auto& [code, name] : kNames)
        if (code == fourcc) return name == ffprobe;
    return false;
}

// ffprobe's answer for the first audio stream (a transport stream lists it once more under its
// program).
std::string Ffprobe(const std::string& path, const std::string& entry) {
    const std::string answer = ddtest::FfprobeStream(path, entry);
    return answer.substr(0, answer.find('\n'));
}

class DecoderFiles : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        path = ddtest::Fixture(GetParam().fixture, GetParam().recipe);
        ASSERT_FALSE(path.empty());
        ASSERT_EQ(OpenByPath(decoder, path, &info), kResultSuccess);
        channels = info.numChannels;
        ASSERT_GT(channels, 0u);
        reference = FfmpegDecode(path, GetParam().ffmpegArgs);
        ASSERT_FALSE(reference.empty());
        referenceFrames = std::int64_t(reference.size() / channels);
    }

    std::string path;
    Decoder decoder;
    imFileInfoRec8 info{};
    std::size_t channels = 0;
    std::vector<float> reference;
    std::int64_t referenceFrames = 0;

    // The length the Decoder must report: ffmpeg's, or the recorded one where ffmpeg keeps
    // the encoder's padding.
    std::int64_t TrueFrames() const {
        return GetParam().trueFrames ? GetParam().trueFrames : referenceFrames;
    }
};

TEST_P(DecoderFiles, DescriptionMatchesFfprobe) {
    EXPECT_EQ(std::to_string(int(+info.sampleRate)), Ffprobe(path, "sample_rate"));
    EXPECT_EQ(std::to_string(+info.numChannels), Ffprobe(path, "channels"));
    EXPECT_EQ(FourCC(decoder.GetCodecID()), GetParam().fourcc);
    const std::string codec = Ffprobe(path, "codec_name");
    EXPECT_TRUE(SameCodec(GetParam().fourcc, codec)) << GetParam().fourcc << " vs " << codec;
    EXPECT_EQ(+info.sampleType, GetParam().sampleType);
    EXPECT_LE(+info.audDuration, TrueFrames());
    EXPECT_GE(+info.audDuration, TrueFrames() - GetParam().durationSlack);
    EXPECT_EQ(decoder.GetDuration(), +info.audDuration);
    // Files opened by path can seek; streams from a demuxer cannot.
    EXPECT_EQ(+info.accessFlags & 1, GetParam().seekable ? 0 : 1);
    EXPECT_FALSE(decoder.GetCodecDescription().empty());
    imGetAudioChannelLayoutRec layout{};
    EXPECT_EQ(decoder.OnGetAudioChannelLayout(&layout), kResultSuccess);
}

TEST_P(DecoderFiles, SamplesMatchFfmpeg) {
    int result = -1;
    const std::vector<float> samples =
        ReadFrames(decoder, channels, 0, info.audDuration, 4096, &result);
    ASSERT_EQ(result, kResultSuccess);
    // ffmpeg may decode the encoder's padding after the recorded end.
    EXPECT_TRUE(SamplesMatch(samples, Slice(reference, channels, 0, info.audDuration),
                             GetParam().tolerance, channels));
}

// Files opened by path: reads at any position equal the same frames of the whole decode.
// Streams through a demuxer cannot seek: they deliver their frames in order, whatever
// position is asked for.
TEST_P(DecoderFiles, ReadsAtPositions) {
    if (!GetParam().seekable) {
        int result = -1;
        std::vector<float> samples = ReadFrames(decoder, channels, 0, 1000, 1000, &result);
        ASSERT_EQ(result, kResultSuccess);
        const std::vector<float> later = ReadFrames(decoder, channels, 100000, 3000, 700, &result);
        ASSERT_EQ(result, kResultSuccess);
        samples.insert(samples.end(), later.begin(), later.end());
        EXPECT_TRUE(SamplesMatch(samples, Slice(reference, channels, 0, 4000), GetParam().tolerance,
                                 channels));
        return;
    }
    if (GetParam().seekGap) GTEST_SKIP() << "known gap: " << GetParam().seekGap;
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
        EXPECT_TRUE(SamplesMatch(part, want, GetParam().seekTolerance, channels));
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, DecoderFiles, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& p) {
                             std::string name = p.param.fixture;
                             name = name.substr(4);  // drop "dec_"
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

}  // namespace
