// Reads in the steady state take nothing from the host's recycling allocator: what a read
// needs is kept by the reader and the engine from the first read on. Each case reads 1,000
// blocks after the first and counts the recycler's allocations over them; the samples read
// are then held against ffmpeg's decode, so that reused buffers cannot hide stale data.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "DecoderTestSupport.h"
#include "TestSupport.h"
#include "host/moxcore/Allocator.h"

namespace {

using namespace dectest;
using moxcore::allocator::MemoryRecycler;

constexpr int kReads = 1000;

struct SteadyCase {
    const char* name;
    const char* recipe;
    std::uint32_t block;  // frames a read
    double tolerance;     // against ffmpeg's float decode
    const char* ffmpegInput = "";
};
void PrintTo(const SteadyCase& c, std::ostream* os) {
    *os << c.name;
}

// 22 seconds: more than the 1,001 blocks read.
#define STEADY_TONES \
    "-f lavfi -i \"aevalsrc=0.4*sin(2*PI*440*t)|0.3*sin(2*PI*660*t):s=48000:d=22\" "

const SteadyCase kCases[] = {
    {"wav_s16", "sox -n -r 48000 -c 2 -b 16 {out} synth 22 sine 440 sine 660", 1024, 0},
    // Six channels, each routed to the host buffer of its label.
    {"wav_51",
     "ffmpeg -nostdin -v error -f lavfi -i \"aevalsrc=0.1*sin(2*PI*300*t)|0.2*sin(2*PI*400*t)|"
     "0.3*sin(2*PI*500*t)|0.4*sin(2*PI*600*t)|0.5*sin(2*PI*700*t)|0.6*sin(2*PI*800*t)"
     ":s=48000:d=6:c=5.1\" -c:a pcm_s16le {out}",
     256, 0},
    {"m4a_aac", "ffmpeg -nostdin -v error " STEADY_TONES "-c:a aac -aac_pns 0 -b:a 128k {out}",
     1024, 1e-5},
    // Through the MPEG-2 demuxer and the stream bridge.
    {"ts_mp2",
     "ffmpeg -nostdin -v error " STEADY_TONES
     "-f lavfi -i testsrc=d=22:s=64x48:r=25 -c:v mpeg2video -c:a mp2 -b:a 192k {out}",
     1024, 1e-5, "-c:a mp2float"},
    // Through the AVI demuxer.
    {"avi_aac",
     "ffmpeg -nostdin -v error " STEADY_TONES
     "-f lavfi -i testsrc=d=22:s=64x48:r=25 -c:v mjpeg -c:a aac -b:a 128k {out}",
     1024, 1e-5},
};

class SteadyReads : public ::testing::TestWithParam<SteadyCase> {};

TEST_P(SteadyReads, AllocateNothingAfterTheFirst) {
    const SteadyCase& c = GetParam();
    const std::string ext = std::string(c.name).substr(0, std::string(c.name).find('_'));
    const std::string path = ddtest::Fixture(std::string("steady_") + c.name + "." + ext, c.recipe);
    ASSERT_FALSE(path.empty());
    Decoder decoder;
    imFileInfoRec8 info{};
    ASSERT_EQ(OpenByPath(decoder, path, &info), 0);
    const std::size_t channels = info.numChannels;
    ASSERT_GE(+info.audDuration, std::int64_t{c.block} * (kReads + 1));

    // Everything the reads need is in place before the count starts.
    std::vector<std::vector<float>> planes(channels, std::vector<float>(c.block));
    std::vector<float*> pointers;
    for (auto& plane : planes) pointers.push_back(plane.data());
    std::vector<float> samples(channels * c.block * (kReads + 1),
                               std::numeric_limits<float>::quiet_NaN());
    auto read = [&](int n) {
        imImportAudioRec7 rec{};
        rec.position = std::int64_t{n} * c.block;
        rec.size = c.block;
        rec.buffer = pointers.data();
        const int result = decoder.ReadAudio(&rec);
        float* out = samples.data() + std::size_t(n) * c.block * channels;
        for (std::uint32_t f = 0; f < c.block; ++f)
            for (std::size_t ch = 0; ch < channels; ++ch) *out++ = planes[ch][f];
        return result;
    };

    ASSERT_EQ(read(0), 0);
    const MemoryRecycler::Statistics before = MemoryRecycler::GetStatistics();
    int failed = 0;
    for (int n = 1; n <= kReads; ++n) failed += read(n) != 0;
    const MemoryRecycler::Statistics after = MemoryRecycler::GetStatistics();
    ASSERT_EQ(failed, 0);
    EXPECT_EQ(after.allocations - before.allocations, 0u)
        << "allocations over " << kReads << " reads";
    EXPECT_EQ(after.bytesInUse, before.bytesInUse);

    const std::vector<float> reference = FfmpegDecode(path, c.ffmpegInput);
    EXPECT_TRUE(SamplesMatch(samples, Slice(reference, channels, 0, c.block * (kReads + 1)),
                             c.tolerance, channels));
}

INSTANTIATE_TEST_SUITE_P(Kinds, SteadyReads, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SteadyCase>& p) {
                             return std::string(p.param.name);
                         });

}  // namespace

namespace {

// What a read keeps follows a change of track: each track of another channel count and order
// is routed by its own layout.
TEST(SteadyReadsAcrossTracks, EachTrackIsRoutedByItsOwnLayout) {
    const std::string path = ddtest::Fixture(
        "steady_tracks.m4a",
        "ffmpeg -nostdin -v error "
        "-f lavfi -i \"aevalsrc=0.4*sin(2*PI*440*t)|0.2*sin(2*PI*660*t):s=48000:d=1\" "
        "-f lavfi -i \"aevalsrc=0.1*sin(2*PI*300*t)|0.2*sin(2*PI*400*t)|0.3*sin(2*PI*500*t)|"
        "0.05*sin(2*PI*60*t)|0.25*sin(2*PI*700*t)|0.35*sin(2*PI*800*t):s=48000:d=1:c=5.1\" "
        "-f lavfi -i \"sine=f=550:d=1:r=48000\" -map 0 -map 1 -map 2 -c:a aac -aac_pns 0 "
        "-b:a 192k {out}");
    ASSERT_FALSE(path.empty());
    Decoder decoder;
    ASSERT_EQ(OpenByPath(decoder, path), 0);
    ASSERT_EQ(decoder.GetAudioTrackCount(), 3u);
    const std::size_t channelsOf[] = {2, 6, 1};
    for (std::uint32_t track : {1u, 0u, 2u, 1u}) {
        SCOPED_TRACE(track);
        ASSERT_EQ(decoder.SelectAudioTrack(track), 0);
        imFileInfoRec8 info{};
        ASSERT_EQ(decoder.Open(moxcore::UTF16String(), &info), 0);
        const std::size_t channels = info.numChannels;
        ASSERT_EQ(channels, channelsOf[track]);
        int result = -1;
        const std::vector<float> ours = ReadFrames(decoder, channels, 0, 40000, 1024, &result);
        ASSERT_EQ(result, 0);
        const std::vector<float> reference =
            ddtest::FfmpegDecodeF32(path, "-map 0:a:" + std::to_string(track));
        EXPECT_TRUE(SamplesMatch(ours, Slice(reference, channels, 0, 40000), 1e-5, channels));
    }
}

}  // namespace
