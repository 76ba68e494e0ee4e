// The recycling allocator: reuse, sizes, thread safety and running out.
#include "host/moxcore/Allocator.h"

#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/moxcore/String.h"

namespace {

using moxcore::allocator::MemoryRecycler;
using moxcore::allocator::OutOfMemory;
using moxcore::allocator::RecycledMemory;

// Restores the recycler's limit however a test ends.
struct LimitGuard {
    // The limit is static state, so a lowered one would carry over into later tests in the same
    // process.
    ~LimitGuard() { MemoryRecycler::SetLimit(0); }
};

TEST(MemoryRecycler, RecycledBlockIsHandedOutAgain) {
    std::size_t actual = 0;
    void* a = MemoryRecycler::Allocate(1000, actual);
    EXPECT_GE(actual, 1000u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % 16, 0u);
    std::memset(a, 0x5A, actual);  // the whole actual size is the caller's
    MemoryRecycler::Recycle(a, 1000);

    // Taken after the block went back, so the block counts as cached here. Reusing it must lower
    // bytesCached by exactly its actual size.
    const auto before = MemoryRecycler::GetStatistics();
    std::size_t again = 0;
    void* b = MemoryRecycler::Allocate(actual, again);  // same class, asked by actual size
    const auto after = MemoryRecycler::GetStatistics();
    EXPECT_EQ(b, a);
    EXPECT_EQ(again, actual);
    EXPECT_EQ(after.reuses, before.reuses + 1);
    EXPECT_EQ(after.bytesCached + actual, before.bytesCached);
    // The first return named the requested size and this one the actual size; both must lead to
    // the same class.
    MemoryRecycler::Recycle(b, again);
}

// The sizes sit on and just past likely edges, such as 16 and 17, or 1048576 (1 << 20) and one
// more. Zero must still give at least one usable byte. In the second loop, waste of a third of a
// block means a block of at most 1.5 times the request, plus 16 bytes for rounding: for 65 the
// bound is 97 + 16 = 113.
TEST(MemoryRecycler, ActualSizesCoverRequests) {
    for (std::size_t size :
         {0u, 1u, 16u, 17u, 100u, 4095u, 65536u, 1000001u, 1048576u, 1048577u, 5000000u}) {
        std::size_t actual = 0;
        void* p = MemoryRecycler::Allocate(size, actual);
        EXPECT_GE(actual, size ? size : 1);
        EXPECT_EQ(actual, MemoryRecycler::ActualSize(size));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
        std::memset(p, 1, actual);
        MemoryRecycler::Recycle(p, size);  // the requested size is accepted as well
    }
    // Classes waste at most a third of a block above 64 bytes.
    for (std::size_t size = 65; size < (1u << 20); size = size * 5 / 4)
        EXPECT_LE(MemoryRecycler::ActualSize(size), size * 3 / 2 + 16) << size;
}

TEST(MemoryRecycler, LimitRaisesOutOfMemoryAndRecovers) {
    LimitGuard guard;
    // Blocks may already be in use, so the limit and the later checks are relative to this figure.
    const std::size_t inUse = MemoryRecycler::GetStatistics().bytesInUse;
    MemoryRecycler::SetLimit(inUse + 64 * 1024);
    void* fits = MemoryRecycler::Allocate(32 * 1024);
    // 32 KiB are held, and 48 more would make 80, over the 64 KiB of room.
    EXPECT_THROW(MemoryRecycler::Allocate(48 * 1024), OutOfMemory);
    // 40 * 1024 UTF-16 units take 80 KiB, too much even alone. Container code must be able to
    // catch the failure as std::bad_alloc.
    EXPECT_THROW(moxcore::UTF16String(40 * 1024, u'x'), std::bad_alloc);
    // The refused requests must leave no trace in the in-use count.
    EXPECT_EQ(MemoryRecycler::GetStatistics().bytesInUse,
              inUse + MemoryRecycler::ActualSize(32 * 1024));
    EXPECT_GE(MemoryRecycler::GetStatistics().failures, 2u);
    MemoryRecycler::Recycle(fits, 32 * 1024);
    // The returned 32 KiB block may still be cached. This passes only if such a block does not
    // keep using up the limit, as 32 + 48 would again exceed 64.
    void* now = MemoryRecycler::Allocate(48 * 1024);  // room again
    MemoryRecycler::Recycle(now, 48 * 1024);
}

TEST(MemoryRecycler, ImpossibleRequestsRaiseOutOfMemory) {
    EXPECT_THROW(MemoryRecycler::Allocate(SIZE_MAX), OutOfMemory);
    EXPECT_THROW(MemoryRecycler::Allocate(SIZE_MAX / 2), OutOfMemory);
    // The element count fits in size_t, but multiplied by the eight bytes of a double it does not,
    // so the allocator must catch the overflow before asking for memory.
    moxcore::allocator::RecyclingAllocator<double> a;
    EXPECT_THROW(a.allocate(SIZE_MAX / 4), OutOfMemory);
}

// Each thread seeds its generator with its own number and stamps its blocks with it. A block
// handed to two threads at once would then show a foreign stamp.
TEST(MemoryRecycler, ThreadsShareItSafely) {
    const std::size_t inUse = MemoryRecycler::GetStatistics().bytesInUse;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            std::mt19937 rng(t);
            std::vector<std::pair<unsigned char*, std::size_t>> held;
            for (int i = 0; i < 20000; ++i) {
                if (held.size() < 64 && (rng() & 1)) {
                    const std::size_t size = 1 + rng() % 3000;
                    auto* p = static_cast<unsigned char*>(MemoryRecycler::Allocate(size));
                    std::memset(p, t, size);
                    held.emplace_back(p, size);
                } else if (!held.empty()) {
                    // Copies the pair, because pop_back destroys the original.
                    auto [p, size] = held.back();
                    held.pop_back();
                    // Nobody else wrote into a block while this thread held it.
                    for (std::size_t k = 0; k < size; k += 97) ASSERT_EQ(p[k], t);
                    MemoryRecycler::Recycle(p, size);
                }
            }
            // Blocks still held must go back, or the in-use count could not return to its starting
            // value.
            for (auto [p, size] : held) MemoryRecycler::Recycle(p, size);
        });
    }
    // The statistics are compared only after all threads have finished.
    for (auto& th : threads) th.join();
    EXPECT_EQ(MemoryRecycler::GetStatistics().bytesInUse, inUse);
    EXPECT_GT(MemoryRecycler::GetStatistics().reuses, 0u);
}

TEST(MemoryRecycler, PurgeEmptiesTheCaches) {
    // Puts at least one block in the cache, so the purge has something to remove whichever tests
    // ran before.
    MemoryRecycler::Recycle(MemoryRecycler::Allocate(5000), 5000);
    EXPECT_GT(MemoryRecycler::GetStatistics().bytesCached, 0u);
    MemoryRecycler::Purge();
    EXPECT_EQ(MemoryRecycler::GetStatistics().bytesCached, 0u);
}

#if defined(__SANITIZE_ADDRESS__)
// Recycling must not hide a use after free from the address sanitizer.
TEST(MemoryRecyclerDeathTest, CachedBlocksAreOffLimits) {
    // volatile keeps the compiler from dropping the write to memory that nothing reads afterwards.
    auto* p = static_cast<volatile char*>(MemoryRecycler::Allocate(256));
    MemoryRecycler::Recycle(const_cast<char*>(p), 256);
    EXPECT_DEATH(p[100] = 1, "use-after-poison");
}
#endif

TEST(RecycledMemory, SharedBlockGoesBackWithItsLastOwner) {
    EXPECT_EQ(RecycledMemory::Create(0), nullptr);
    const std::size_t inUse = MemoryRecycler::GetStatistics().bytesInUse;
    {
        auto block = RecycledMemory::Create(3000, true);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->Size(), 3000u);
        EXPECT_GE(block->Capacity(), 3000u);
        const auto* bytes = block->As<unsigned char>();
        // The zero fill must reach the full capacity, not just the 3000 bytes asked for, since a
        // recycled block can hold old contents.
        for (std::size_t i = 0; i < block->Capacity(); ++i) ASSERT_EQ(bytes[i], 0);
        auto other = block;
        // The second owner still holds the block, so its bytes must stay in use until the scope
        // ends.
        block.reset();
        EXPECT_GT(MemoryRecycler::GetStatistics().bytesInUse, inUse + 3000);
    }
    EXPECT_EQ(MemoryRecycler::GetStatistics().bytesInUse, inUse);
}

TEST(HostContainers, DrawOnTheRecycler) {
    const std::size_t inUse = MemoryRecycler::GetStatistics().bytesInUse;
    {
        moxcore::UTF16String s(500, u'a');
        moxcore::Vector<int> v(1000, 7);
        // 500 two-byte units make 1000 bytes and 1000 four-byte ints make 4000.
        EXPECT_GE(MemoryRecycler::GetStatistics().bytesInUse, inUse + 1000 + 4000);
    }
    EXPECT_EQ(MemoryRecycler::GetStatistics().bytesInUse, inUse);
}

}  // namespace
