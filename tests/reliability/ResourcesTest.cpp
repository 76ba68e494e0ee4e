// Many open, read and close cycles leave no descriptor, memory or temporary file behind.
// CI runs a few hundred cycles; DD_RELIABILITY_CYCLES=10000 runs the full count.
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "DivaradoDudurIzudod/Decoder.h"
#include "DivaradoDudurIzudod/Encoder.h"
#include "ReliabilitySupport.h"
#include "TestSupport.h"

namespace {

using namespace reliability;
using DivaradoDudurIzudod::Decoder;
using DivaradoDudurIzudod::Encoder;
namespace fs = std::filesystem;

#define TONES(rate)                                                                           \
    "ffmpeg -nostdin -v error -f lavfi -i \"aevalsrc=0.4*sin(2*PI*440*t)|0.3*sin(2*PI*660*t)" \
    ":s=" #rate ":d=0.2\" "
#define WITH_VIDEO " -f lavfi -i testsrc=d=0.2:s=64x48:r=25 "

int Cycles() {
    const char* text = std::getenv("DD_RELIABILITY_CYCLES");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 300;
}

// Opens the file, reads a block at the start and one in the middle, and closes it.
void Cycle(const std::string& path) {
    Decoder decoder;
    imFileInfoRec8 info{};
    ASSERT_EQ(decoder.Open(moxcore::string::UTF8to16(path), &info), 0) << path;
    std::vector<std::vector<float>> planes(info.numChannels, std::vector<float>(1024));
    std::vector<float*> pointers;
    for (auto& p : planes) pointers.push_back(p.data());
    for (std::int64_t at : {std::int64_t(0), info.audDuration / 2}) {
        imImportAudioRec7 rec{};
        rec.position = at;
        rec.size = 1024;
        rec.buffer = pointers.data();
        ASSERT_EQ(decoder.ReadAudio(&rec), 0) << path;
    }
}

// Encodes a little through the temporary-file form and terminates.
void EncodeCycle(const std::vector<char>& pcm) {
    Encoder e;
    ASSERT_TRUE(e.Initialize(Encoder::kFormat_AAC, Encoder::kMode_Constant, 2, 44100, 128, 0, 2));
    Encoder::ByteVector out;
    ASSERT_TRUE(e.GetEncodedBuffer(pcm.data(), std::uint32_t(pcm.size()), out));
    ASSERT_TRUE(e.FinishWrite());
    e.Terminate();
}

TEST(Resources, ManyCyclesLeaveNoDescriptorMemoryOrTemporaryFile) {
    const std::vector<std::string> paths = {
        ddtest::Fixture("rel_cycle.wav", "sox -n -r 44100 -c 2 -b 16 {out} synth 0.2 sine 440"),
        ddtest::Fixture("rel_cycle.mp3", TONES(44100) "-c:a libmp3lame {out}"),
        ddtest::Fixture("rel_cycle.m4a", TONES(44100) "-c:a aac {out}"),
        ddtest::Fixture("rel_cycle.flac", TONES(44100) "-c:a flac {out}"),
        ddtest::Fixture("rel_cycle.ts", TONES(48000) WITH_VIDEO "-c:v mpeg2video -c:a mp2 {out}"),
        ddtest::Fixture("rel_cycle.avi", TONES(48000) WITH_VIDEO "-c:v mjpeg -c:a ac3 {out}"),
    };
    for (const std::string& p : paths) ASSERT_FALSE(p.empty());
    const std::vector<char> pcm(2 * 2 * 4096, 0);
    const std::string tmp = ddtest::TempDir("rel-cycles-tmp");
    setenv("TMPDIR", tmp.c_str(), 1);

    const int cycles = Cycles();
    // A first round settles what is made once per process (codec tables, the catalogue).
    const int warmUp = std::max(30, cycles / 10);
    long settled = 0;
    int descriptors = 0;
    for (int i = 0; i < cycles; ++i) {
        if (i == warmUp) {
            settled = ResidentKb();
            descriptors = OpenDescriptors();
        }
        Cycle(paths[std::size_t(i) % paths.size()]);
        if (i % 10 == 0) EncodeCycle(pcm);
        if (HasFatalFailure()) return;
    }
    const long grown = ResidentKb() - settled;
    std::printf("%d cycles: %d descriptors open (%d after the first %d), resident memory %+ld kB\n",
                cycles, OpenDescriptors(), descriptors, warmUp, grown);
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_TRUE(fs::is_empty(tmp));
    // The sanitizer keeps freed memory in its quarantine; its leak check covers that build.
    if (!UnderSanitizer()) {
        EXPECT_LT(grown, 16 * 1024) << "kB more resident memory";
    }
    unsetenv("TMPDIR");
}

}  // namespace
