// A host importing a bin of clips: six threads each take the next file of a list and read it
// whole through a Decoder of their own, as the bench's many-files row does. Every file reads
// the same as on one thread, and every block the reads took from the recycler is back when
// the Decoders are gone, though half of them were opened on another thread than the one that
// read and destroyed them. Run under ThreadSanitizer by scripts/test.sh --tsan.
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "DivaradoDudurIzudod/Decoder.h"
#include "TestSupport.h"
#include "WholeReads.h"
#include "host/moxcore/Allocator.h"

namespace {

using DivaradoDudurIzudod::Decoder;
using moxcore::allocator::MemoryRecycler;

#define TONES "-f lavfi -i \"aevalsrc=0.4*sin(2*PI*440*t)|0.3*sin(2*PI*660*t):s=48000:d=1.5\" "

struct Kind {
    const char* name;
    const char* recipe;
};
const Kind kKinds[] = {
    {"many_files.wav", "sox -n -r 48000 -c 2 -b 16 {out} synth 1.5 sine 440 sine 660"},
    {"many_files.m4a", "ffmpeg -nostdin -v error " TONES "-c:a aac -b:a 128k {out}"},
    {"many_files.ts", "ffmpeg -nostdin -v error " TONES
                      "-f lavfi -i testsrc=d=1.5:s=64x48:r=25 -c:v mpeg2video -c:a mp2 {out}"},
};
constexpr int kThreads = 6;
constexpr int kCopies = 4;  // each kind this many times in the list
constexpr std::uint32_t kBlock = 4096;

std::unique_ptr<Decoder> Open(const std::string& path) {
    auto decoder = std::make_unique<Decoder>();
    imFileInfoRec8 info{};
    if (decoder->Open(moxcore::string::UTF8to16(path), &info) != 0) return nullptr;
    return decoder;
}

TEST(ManyFiles, SixThreadsReadAsOneDoes) {
    std::vector<std::string> paths;
    for (int copy = 0; copy < kCopies; ++copy)
        for (const Kind& k : kKinds) {
            paths.push_back(ddtest::Fixture(k.name, k.recipe));
            ASSERT_FALSE(paths.back().empty());
        }
    std::vector<std::vector<float>> alone;
    for (std::size_t i = 0; i < std::size(kKinds); ++i) {
        std::unique_ptr<Decoder> d = Open(paths[i]);
        ASSERT_TRUE(d) << paths[i];
        alone.push_back(reliability::ReadWhole(*d, kBlock));
        ASSERT_GT(alone.back().size(), 10000u) << paths[i];
    }

    const std::size_t inUse = MemoryRecycler::GetStatistics().bytesInUse;
    // Every other file is opened here and handed to whichever thread takes it.
    std::vector<std::unique_ptr<Decoder>> opened(paths.size());
    for (std::size_t i = 0; i < paths.size(); i += 2) {
        opened[i] = Open(paths[i]);
        ASSERT_TRUE(opened[i]) << paths[i];
    }
    std::atomic<std::size_t> next{0};
    std::vector<std::vector<float>> read(paths.size());
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (std::size_t i; (i = next.fetch_add(1)) < paths.size();) {
                std::unique_ptr<Decoder> d = opened[i] ? std::move(opened[i]) : Open(paths[i]);
                if (d) read[i] = reliability::ReadWhole(*d, kBlock);
            }
        });
    for (std::thread& t : threads) t.join();

    for (std::size_t i = 0; i < paths.size(); ++i)
        EXPECT_TRUE(read[i] == alone[i % std::size(kKinds)]) << paths[i] << " (entry " << i << ")";
    EXPECT_EQ(MemoryRecycler::GetStatistics().bytesInUse, inUse);
}

}  // namespace
