// Inside the recycling allocator: the size classes, the shared free lists and the per-thread
// caches in front of them. A thread allocates and recycles through its own cache without a
// lock; only a cache that runs empty or overflows goes to the shared lists, a batch at a time.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "host/moxcore/Allocator.h"

namespace moxcore::allocator::detail {

// 16, 32, 48, 64, then two classes per power of two (1.5 p and 2 p) up to the largest.
constexpr std::size_t kClassCount = 32;
constexpr std::array<std::size_t, kClassCount> MakeClassSizes() {
    std::array<std::size_t, kClassCount> sizes{};
    std::size_t i = 0;
    for (std::size_t s = 16; s <= 64; s += 16) sizes[i++] = s;
    for (std::size_t p = 64; i < kClassCount; p *= 2) {
        sizes[i++] = p + p / 2;
        sizes[i++] = p * 2;
    }
    return sizes;
}
constexpr std::array<std::size_t, kClassCount> kClassSizes = MakeClassSizes();
static_assert(kClassSizes.back() == MemoryRecycler::kLargestRecycledSize);

// Index of the smallest class that holds size bytes; kClassCount for large blocks.
std::size_t ClassIndex(std::size_t size);

// The statistics of one thread (or of the calls made without a cache). Only the owner
// writes them, with plain stores; anyone may read them. The shared set is written by many
// threads and so adds atomically. bytesInUse wraps below zero on a thread that recycles
// blocks another thread allocated: only the sum over all threads means anything.
struct Counters {
    explicit Counters(bool shared) : mShared(shared) {}
    std::atomic<std::size_t> bytesInUse{0};
    std::atomic<std::size_t> bytesCached{0};
    std::atomic<std::uint64_t> allocations{0};
    std::atomic<std::uint64_t> reuses{0};
    std::atomic<std::uint64_t> failures{0};

    template <class T>
    void Add(std::atomic<T>& counter, T n) {
        if (mShared)
            counter.fetch_add(n, std::memory_order_relaxed);
        else
            counter.store(counter.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
    }
    template <class T>
    void Sub(std::atomic<T>& counter, T n) {
        Add(counter, T(0) - n);
    }

private:
    bool mShared;
};

struct FreeNode {
    FreeNode* next;
};

// One thread's free lists, one a class; on cache lines of its own, away from another
// thread's counters.
struct alignas(64) ThreadCache {
    struct List {
        FreeNode* head = nullptr;
        std::size_t count = 0;
    };
    std::array<List, kClassCount> lists{};
    Counters counters{false};
    std::uint64_t purgeEpoch = 0;  // the last Purge this cache has followed
    ThreadCache* prev = nullptr;   // the registry's list, under its lock
    ThreadCache* next = nullptr;
};

// The calling thread's cache, made on first use, after a Purge elsewhere emptied; null while
// the thread ends (its cache is gone) or when no cache could be made: the caller then works
// on the shared lists.
ThreadCache* CurrentCache();
// The calling thread's counters: its cache's, or the shared set.
Counters& CurrentCounters(ThreadCache* cache);

// A block of the class from the cache (refilled from the shared lists when empty), or from
// the shared lists without a cache; null when none is waiting.
void* TakeCached(ThreadCache* cache, std::size_t index);
// Keeps a block of the class for reuse; false when there is no room (the caller frees it).
bool KeepCached(ThreadCache* cache, std::size_t index, void* block);

// Returns the calling thread's cached blocks and the shared lists' to the heap, and has
// every other thread return its own the next time it allocates or recycles.
void PurgeCaches(ThreadCache* cache) noexcept;

// The sums over every thread, those that ended and the calls made without a cache.
MemoryRecycler::Statistics SumStatistics();
// Under the limit: counts actual bytes as in use when the sum stays within limit. The check
// and the count are made under one lock, so threads together cannot pass the limit.
bool ReserveWithin(Counters& counters, std::size_t actual, std::size_t limit);

}  // namespace moxcore::allocator::detail
