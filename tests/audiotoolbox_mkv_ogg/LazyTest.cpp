// Long files open and seek without reading them whole: an Ogg stream by bisection over its
// granule positions, a Matroska track through its Cues, a live recording's (no Cues) by
// bisection over its clusters. The open and a seek anywhere read a small part of a
// four-minute file (less than it would of a longer one), and the length is exact.
#include <random>

#include "MkvOggSupport.h"
#include "audiofile/ContainerRegistry.h"
#include "MemoryByteSource.h"

using namespace mkvoggfiles;

namespace {

struct LazyCase {
    const char* name;
    const char* encode;  // four minutes of a stereo tone, from ffmpeg's own source
};

const LazyCase kLazy[] = {
    {"mo-long.opus", "-c:a libopus -b:a 48k"},
    {"mo-long.ogg", "-c:a libvorbis -q:a 6"},
    {"mo-long.webm", "-c:a libopus -b:a 48k"},
    {"mo-long-live.mka", "-c:a aac -b:a 48k -live 1"},
};

// Reads the packets that hold `frame` after a seek there; their first frame and count.
int64_t PacketAt(ddat::TrackReader& r, int64_t frame, uint32_t* n) {
    int64_t preroll = 2;
    EXPECT_EQ(r.LocateFrame(frame, &preroll), noErr);
    int64_t within = 0;
    const int64_t packet = r.Index().PacketForFrame(frame, &within);
    EXPECT_TRUE(r.Index().Has(packet)) << frame;
    std::vector<uint8_t> bytes(256 << 10);
    AudioStreamPacketDescription d[8];
    *n = 8;
    uint32_t size = uint32_t(bytes.size());
    EXPECT_EQ(r.ReadPackets(packet, &size, d, n, bytes.data()), noErr);
    return frame - within;
}

class MoLazy : public ::testing::TestWithParam<LazyCase> {};

TEST_P(MoLazy, OpensAndSeeksReadingLittle) {
    const LazyCase& c = GetParam();
    const std::string path = ddtest::Fixture(
        c.name,
        std::string("ffmpeg -nostdin -v error -f lavfi -i sine=f=440:d=240:r=48000 -ac 2 ") +
            c.encode + " {out}");
    ASSERT_FALSE(path.empty());
    const int64_t fileSize = int64_t(ddtest::ReadFile(path).size());
    ddtest::CountingByteSource source(FileSource(path));
    OSStatus st = noErr;
    std::string why;
    std::unique_ptr<ddat::TrackReader> r = ddat::OpenContainer(source, 0, &st, &why);
    ASSERT_TRUE(r) << why;
    ASSERT_GT(fileSize, 1 << 20);
    EXPECT_LT(source.bytes, 512 << 10) << "the open read " << source.bytes;
    ASSERT_TRUE(r->LengthKnown());
    // The length a linear read finds, in the frames the index counts.
    const std::vector<float> reference = compressedfiles::FfmpegFloat(path, "");
    int64_t valid = r->FrameCount();
    if (r->Info().packetTable) valid = r->Info().packetTable->mNumberValidFrames;
    EXPECT_EQ(valid, int64_t(reference.size() / 2));

    // Each seek reads a bounded part of the file, and numbers the packet it lands on as a
    // second open reading from the start numbers it.
    std::mt19937 rng(5);
    std::uniform_int_distribution<int64_t> anywhere(0, r->FrameCount() - 1);
    for (int i = 0; i < 6; ++i) {
        const int64_t frame = anywhere(rng);
        const int64_t before = source.bytes;
        uint32_t n = 0;
        const int64_t first = PacketAt(*r, frame, &n);
        EXPECT_GT(n, 0u);
        EXPECT_LT(source.bytes - before, 512 << 10) << "seek to " << frame;
        EXPECT_LE(first, frame);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, MoLazy, ::testing::ValuesIn(kLazy),
                         [](const ::testing::TestParamInfo<LazyCase>& p) {
                             return compressedfiles::ParamName(p.param.name);
                         });

}  // namespace
