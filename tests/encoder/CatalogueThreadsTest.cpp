// The process's catalogue asked for the first time by several threads at once: one builds it,
// the others wait for it and then read it without a lock (for the ThreadSanitizer run).
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <AudioToolbox/AudioFile.h>

#include "appleaudiotoolbox/CapabilityQueries.h"
#include "appleaudiotoolbox/WritableFormatCatalogue.h"

namespace {

TEST(CatalogueThreads, FirstLookupsFromManyThreadsSeeOneBuiltCatalogue) {
    ASSERT_FALSE(appleaudiotoolbox::ProcessCatalogue().IsBuilt());
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::vector<std::size_t> descriptions(kThreads), types(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            ++ready;
            while (ready.load() < kThreads) std::this_thread::yield();
            if (i % 2 == 0) {
                descriptions[i] = appleaudiotoolbox::GetFormatStreamDescriptions(
                                      kAudioFileAAC_ADTSType, kAudioFormatMPEG4AAC)
                                      .size();
            } else {
                appleaudiotoolbox::FileTypeMap map;
                appleaudiotoolbox::CopyWritableFormatCatalogue(map);
                types[i] = map.size();
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_TRUE(appleaudiotoolbox::ProcessCatalogue().IsBuilt());
    for (int i = 0; i < kThreads; ++i) {
        if (i % 2 == 0)
            EXPECT_EQ(descriptions[i], 1u) << i;
        else
            EXPECT_GE(types[i], 1u) << i;
    }
}

}  // namespace
