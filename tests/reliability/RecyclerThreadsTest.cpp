// The recycling allocator under threads: blocks recycled on another thread than the one that
// took them, threads that end with blocks in their caches, a Purge while another thread holds
// cached blocks, and a limit that threads together cannot pass. Run under ThreadSanitizer
// (scripts/test.sh --tsan) and under AddressSanitizer with the leak checker (--sanitize
// --reliability), which see what a lost or doubly used block does.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/moxcore/Allocator.h"

namespace {

using moxcore::allocator::MemoryRecycler;
using moxcore::allocator::OutOfMemory;

struct Block {
    unsigned char* bytes;
    std::size_t size;
    unsigned char fill;
};

// A queue of blocks from producers to consumers.
class Handoff {
public:
    void Put(Block b) {
        std::lock_guard<std::mutex> guard(mLock);
        mBlocks.push_back(b);
        mReady.notify_one();
    }
    // False once every producer is done and nothing is left.
    bool Take(Block& b) {
        std::unique_lock<std::mutex> lock(mLock);
        mReady.wait(lock, [&] { return !mBlocks.empty() || mProducers == 0; });
        if (mBlocks.empty()) return false;
        b = mBlocks.front();
        mBlocks.pop_front();
        return true;
    }
    void AddProducer() {
        std::lock_guard<std::mutex> guard(mLock);
        ++mProducers;
    }
    void ProducerDone() {
        std::lock_guard<std::mutex> guard(mLock);
        --mProducers;
        mReady.notify_all();
    }

private:
    std::mutex mLock;
    std::condition_variable mReady;
    std::deque<Block> mBlocks;
    int mProducers = 0;
};

// Producers allocate and fill, consumers check and recycle: every block is recycled on
// another thread than its own, and goes round through the caches of both.
TEST(RecyclerThreads, BlocksRecycledOnOtherThreads) {
    const auto before = MemoryRecycler::GetStatistics();
    constexpr int kPairs = 4;
    constexpr int kBlocksEach = 20000;
    Handoff handoff;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < kPairs; ++p) handoff.AddProducer();
    for (int p = 0; p < kPairs; ++p) {
        threads.emplace_back([&, p] {
            for (int i = 0; i < kBlocksEach; ++i) {
                // Sizes across the small and the large classes.
                const std::size_t size = 1 + (std::size_t(i) * 7919 + p * 131) % 70000;
                auto* bytes = static_cast<unsigned char*>(MemoryRecycler::Allocate(size));
                const auto fill = static_cast<unsigned char>(p * 17 + i);
                std::memset(bytes, fill, size);
                handoff.Put({bytes, size, fill});
            }
            handoff.ProducerDone();
        });
        threads.emplace_back([&] {
            for (Block b; handoff.Take(b);) {
                for (std::size_t k = 0; k < b.size; k += 61)
                    if (b.bytes[k] != b.fill) ++wrong;
                MemoryRecycler::Recycle(b.bytes, b.size);
            }
        });
    }
    // The statistics are read while the threads count.
    for (int i = 0; i < 100; ++i) (void)MemoryRecycler::GetStatistics();
    for (std::thread& t : threads) t.join();

    EXPECT_EQ(wrong.load(), 0);
    const auto after = MemoryRecycler::GetStatistics();
    EXPECT_EQ(after.bytesInUse, before.bytesInUse);
    EXPECT_EQ(after.allocations - before.allocations, std::uint64_t{kPairs} * kBlocksEach);
    EXPECT_GT(after.reuses, before.reuses);
}

// A thread that ends hands its cached blocks on: the next thread to ask gets them.
TEST(RecyclerThreads, AThreadsCachedBlocksOutliveIt) {
    MemoryRecycler::Purge();
    std::vector<void*> taken;
    std::thread([&] {
        for (int i = 0; i < 8; ++i) taken.push_back(MemoryRecycler::Allocate(3000));
        for (void* p : taken) MemoryRecycler::Recycle(p, 3000);
    }).join();
    const auto ended = MemoryRecycler::GetStatistics();
    EXPECT_EQ(ended.bytesCached, 8 * MemoryRecycler::ActualSize(3000));

    const std::uint64_t reuses = ended.reuses;
    void* again = MemoryRecycler::Allocate(3000);
    EXPECT_NE(std::find(taken.begin(), taken.end(), again), taken.end());
    EXPECT_EQ(MemoryRecycler::GetStatistics().reuses, reuses + 1);
    MemoryRecycler::Recycle(again, 3000);
    MemoryRecycler::Purge();
    EXPECT_EQ(MemoryRecycler::GetStatistics().bytesCached, 0u);
}

// A Purge on one thread empties the others' caches as soon as they next call.
TEST(RecyclerThreads, PurgeReachesOtherThreads) {
    MemoryRecycler::Purge();
    std::mutex lock;
    std::condition_variable turn;
    int step = 0;
    auto waitFor = [&](int s) {
        std::unique_lock<std::mutex> l(lock);
        turn.wait(l, [&] { return step == s; });
    };
    auto go = [&](int s) {
        std::lock_guard<std::mutex> l(lock);
        step = s;
        turn.notify_all();
    };
    std::thread other([&] {
        std::vector<void*> held;
        for (int i = 0; i < 10; ++i) held.push_back(MemoryRecycler::Allocate(5000));
        for (void* p : held) MemoryRecycler::Recycle(p, 5000);
        go(1);
        waitFor(2);
        MemoryRecycler::Recycle(MemoryRecycler::Allocate(16), 16);  // follows the purge
        go(3);
        waitFor(4);
    });
    waitFor(1);
    EXPECT_EQ(MemoryRecycler::GetStatistics().bytesCached, 10 * MemoryRecycler::ActualSize(5000));
    MemoryRecycler::Purge();
    go(2);
    waitFor(3);
    // Only the block the other thread recycled after the purge is left.
    EXPECT_EQ(MemoryRecycler::GetStatistics().bytesCached, MemoryRecycler::ActualSize(16));
    go(4);
    other.join();
    MemoryRecycler::Purge();
}

// Threads that allocate at once under a limit never hold more than the limit together.
TEST(RecyclerThreads, ALimitHoldsAcrossThreads) {
    struct LimitGuard {
        ~LimitGuard() { MemoryRecycler::SetLimit(0); }
    } guard;
    constexpr std::size_t kBlock = 64 * 1024;
    constexpr std::size_t kRoom = 10 * kBlock;
    const std::size_t inUse = MemoryRecycler::GetStatistics().bytesInUse;
    MemoryRecycler::SetLimit(inUse + kRoom);
    std::atomic<std::size_t> held{0};
    std::atomic<int> refused{0};
    std::vector<std::vector<void*>> blocks(8);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < blocks.size(); ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 4; ++i) {
                try {
                    blocks[t].push_back(MemoryRecycler::Allocate(kBlock));
                    held += MemoryRecycler::ActualSize(kBlock);
                } catch (const OutOfMemory&) {
                    ++refused;
                }
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_LE(held.load(), kRoom);
    EXPECT_EQ(held.load(), kRoom);  // every block that fitted was given
    EXPECT_EQ(refused.load(), 32 - int(kRoom / kBlock));
    for (auto& mine : blocks)
        for (void* p : mine) MemoryRecycler::Recycle(p, kBlock);
    EXPECT_EQ(MemoryRecycler::GetStatistics().bytesInUse, inUse);
}

// Threads come and go by the hundred, each leaving its cache behind for the others.
TEST(RecyclerThreads, ManyShortLivedThreads) {
    const auto before = MemoryRecycler::GetStatistics();
    for (int round = 0; round < 20; ++round) {
        std::vector<std::thread> threads;
        for (int t = 0; t < 16; ++t)
            threads.emplace_back([t] {
                std::vector<std::pair<void*, std::size_t>> held;
                for (int i = 0; i < 50; ++i) {
                    const std::size_t size = 16 + std::size_t(t * 50 + i) * 37 % 9000;
                    held.emplace_back(MemoryRecycler::Allocate(size), size);
                }
                for (auto [p, size] : held) MemoryRecycler::Recycle(p, size);
            });
        for (std::thread& t : threads) t.join();
    }
    const auto after = MemoryRecycler::GetStatistics();
    EXPECT_EQ(after.bytesInUse, before.bytesInUse);
    EXPECT_EQ(after.allocations - before.allocations, 20u * 16 * 50);
}

}  // namespace
