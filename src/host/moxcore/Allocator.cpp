/*
 * Hands out memory blocks by size class and takes them back for reuse. A request is rounded to its
 * actual size, counted against the limit, then served from a cached block or, failing that, from
 * the heap. Recycle rounds the size it is given in the same way to find the class again.
 * RecycledMemory ties one such block to the lifetime of an object.
 */
#include "host/moxcore/Allocator.h"

#include <cstdlib>
#include <cstring>

#include "host/moxcore/RecyclerCaches.h"

namespace moxcore::allocator {

namespace {

using detail::Counters;
using detail::kClassCount;
using detail::kClassSizes;

std::atomic<std::size_t> gLimit{0};

// Rounds up to a multiple of the alignment, as aligned_alloc expects of its size: 1048577 becomes
// 1048592.
std::size_t RoundedLarge(std::size_t size) {
    return (size + MemoryRecycler::kAlignment - 1) & ~(MemoryRecycler::kAlignment - 1);
}

[[noreturn]] void Fail(Counters& counters) {
    counters.Add(counters.failures, std::uint64_t{1});
    throw OutOfMemory();
}

// Takes fresh memory from the heap; when the heap refuses, drops the caches and tries again.
void* HeapAllocate(std::size_t size) {
    void* block = std::aligned_alloc(MemoryRecycler::kAlignment, size);
    if (!block) {
        MemoryRecycler::Purge();
        block = std::aligned_alloc(MemoryRecycler::kAlignment, size);
    }
    return block;
}

}  // namespace

const char* OutOfMemory::what() const noexcept {
    return "moxcore: out of memory";
}

std::size_t MemoryRecycler::ActualSize(std::size_t size) {
    if (size == 0) size = 1;
    std::size_t index = detail::ClassIndex(size);
    return index < kClassCount ? kClassSizes[index] : RoundedLarge(size);
}

void* MemoryRecycler::Allocate(std::size_t size, std::size_t& actualSize) {
    detail::ThreadCache* cache = detail::CurrentCache();
    Counters& counters = detail::CurrentCounters(cache);
    // Refused before rounding, because RoundedLarge would wrap around for sizes near the maximum
    // of size_t.
    if (size > kLargestBlockSize) Fail(counters);
    const std::size_t actual = ActualSize(size);

    const std::size_t limit = gLimit.load(std::memory_order_relaxed);
    if (limit == 0)
        counters.Add(counters.bytesInUse, actual);
    else if (!detail::ReserveWithin(counters, actual, limit))
        Fail(counters);

    void* block = nullptr;
    const std::size_t index = detail::ClassIndex(actual);
    if (index < kClassCount) {
        block = detail::TakeCached(cache, index);
        if (block) counters.Add(counters.reuses, std::uint64_t{1});
    }
    if (!block) block = HeapAllocate(actual);
    if (!block) {
        // The bytes were counted before a block was found, so they must come off again or the
        // failed request would use up the limit for good.
        counters.Sub(counters.bytesInUse, actual);
        Fail(counters);
    }
    counters.Add(counters.allocations, std::uint64_t{1});
    actualSize = actual;
    return block;
}

void* MemoryRecycler::Allocate(std::size_t size) {
    std::size_t actual = 0;
    return Allocate(size, actual);
}

void MemoryRecycler::Recycle(void* block, std::size_t size) noexcept {
    if (!block) return;
    detail::ThreadCache* cache = detail::CurrentCache();
    Counters& counters = detail::CurrentCounters(cache);
    const std::size_t actual = ActualSize(size);
    counters.Sub(counters.bytesInUse, actual);
    const std::size_t index = detail::ClassIndex(actual);
    // Sizes above the classes have no list, and KeepCached may decline a block; both cases go on
    // to free.
    if (index < kClassCount && detail::KeepCached(cache, index, block)) return;
    std::free(block);
}

MemoryRecycler::Statistics MemoryRecycler::GetStatistics() {
    return detail::SumStatistics();
}

void MemoryRecycler::SetLimit(std::size_t bytes) {
    // Applies to later requests only; blocks already handed out stay valid even if they exceed the
    // new limit.
    gLimit.store(bytes);
}

std::size_t MemoryRecycler::GetLimit() {
    return gLimit.load();
}

void MemoryRecycler::Purge() noexcept {
    detail::PurgeCaches(detail::CurrentCache());
}

RecycledMemory::RecycledMemory(std::size_t size, bool zeroFill) : mSize(size), mCapacity(0) {
    mBlock = MemoryRecycler::Allocate(size, mCapacity);
    // Clears the whole capacity, so the bytes beyond size that a caller may use are zero too.
    if (zeroFill) std::memset(mBlock, 0, mCapacity);
}

RecycledMemory::~RecycledMemory() {
    MemoryRecycler::Recycle(mBlock, mCapacity);
}

std::shared_ptr<RecycledMemory> RecycledMemory::Create(std::size_t size, bool zeroFill) {
    if (size == 0) return nullptr;
    // The object and its control block share one recycler allocation; the bytes it holds are a
    // second one.
    return std::allocate_shared<RecycledMemory>(RecyclingAllocator<RecycledMemory>(), size,
                                                zeroFill);
}

}  // namespace moxcore::allocator
