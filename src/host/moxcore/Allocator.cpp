#include "host/moxcore/Allocator.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define MOX_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define MOX_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define MOX_POISON(p, n) ((void)(p), (void)(n))
#define MOX_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace moxcore::allocator {

namespace {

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

// Free lists keep at most this many bytes per class (and at least a few blocks).
constexpr std::size_t kCachedBytesPerClass = std::size_t{8} << 20;
constexpr std::size_t kMinCachedBlocks = 4;

struct FreeNode {
    FreeNode* next;
};

struct SizeClass {
    std::mutex lock;
    FreeNode* head = nullptr;
    std::size_t count = 0;
};

struct State {
    std::array<SizeClass, kClassCount> classes;
    std::atomic<std::size_t> bytesInUse{0};
    std::atomic<std::size_t> bytesCached{0};
    std::atomic<std::size_t> limit{0};
    std::atomic<std::uint64_t> allocations{0};
    std::atomic<std::uint64_t> reuses{0};
    std::atomic<std::uint64_t> failures{0};
};

// Never destroyed: static objects of any translation unit may still allocate or recycle
// while the process exits.
State& TheState() {
    static State* state = new State;
    return *state;
}

// Index of the smallest class that holds size bytes; kClassCount for large blocks.
std::size_t ClassIndex(std::size_t size) {
    if (size > MemoryRecycler::kLargestRecycledSize) return kClassCount;
    auto it = std::lower_bound(kClassSizes.begin(), kClassSizes.end(), size);
    return static_cast<std::size_t>(it - kClassSizes.begin());
}

std::size_t RoundedLarge(std::size_t size) {
    return (size + MemoryRecycler::kAlignment - 1) & ~(MemoryRecycler::kAlignment - 1);
}

[[noreturn]] void Fail() {
    TheState().failures.fetch_add(1, std::memory_order_relaxed);
    throw OutOfMemory();
}

void* PopCached(SizeClass& c, std::size_t classSize) {
    std::lock_guard<std::mutex> guard(c.lock);
    FreeNode* node = c.head;
    if (!node) return nullptr;
    c.head = node->next;
    --c.count;
    MOX_UNPOISON(node, classSize);
    TheState().bytesCached.fetch_sub(classSize, std::memory_order_relaxed);
    return node;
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
    std::size_t index = ClassIndex(size);
    return index < kClassCount ? kClassSizes[index] : RoundedLarge(size);
}

void* MemoryRecycler::Allocate(std::size_t size, std::size_t& actualSize) {
    State& s = TheState();
    if (size > kLargestBlockSize) Fail();
    const std::size_t actual = ActualSize(size);

    const std::size_t inUse = s.bytesInUse.fetch_add(actual, std::memory_order_relaxed);
    const std::size_t limit = s.limit.load(std::memory_order_relaxed);
    if (limit != 0 && (inUse + actual > limit || inUse + actual < inUse)) {
        s.bytesInUse.fetch_sub(actual, std::memory_order_relaxed);
        Fail();
    }

    void* block = nullptr;
    const std::size_t index = ClassIndex(actual);
    if (index < kClassCount) {
        block = PopCached(s.classes[index], actual);
        if (block) s.reuses.fetch_add(1, std::memory_order_relaxed);
    }
    if (!block) block = HeapAllocate(actual);
    if (!block) {
        s.bytesInUse.fetch_sub(actual, std::memory_order_relaxed);
        Fail();
    }
    s.allocations.fetch_add(1, std::memory_order_relaxed);
    actualSize = actual;
    return block;
}

void* MemoryRecycler::Allocate(std::size_t size) {
    std::size_t actual = 0;
    return Allocate(size, actual);
}

void MemoryRecycler::Recycle(void* block, std::size_t size) noexcept {
    if (!block) return;
    State& s = TheState();
    const std::size_t actual = ActualSize(size);
    s.bytesInUse.fetch_sub(actual, std::memory_order_relaxed);
    const std::size_t index = ClassIndex(actual);
    if (index < kClassCount) {
        SizeClass& c = s.classes[index];
        std::lock_guard<std::mutex> guard(c.lock);
        if (c.count < std::max(kMinCachedBlocks, kCachedBytesPerClass / actual)) {
            auto* node = static_cast<FreeNode*>(block);
            node->next = c.head;
            c.head = node;
            ++c.count;
            // A cached block is off limits until it is handed out again, all but its link,
            // which the leak checker must still be able to follow.
            MOX_POISON(node + 1, actual - sizeof(FreeNode));
            s.bytesCached.fetch_add(actual, std::memory_order_relaxed);
            return;
        }
    }
    std::free(block);
}

MemoryRecycler::Statistics MemoryRecycler::GetStatistics() {
    State& s = TheState();
    return Statistics{s.bytesInUse.load(), s.bytesCached.load(), s.allocations.load(),
                      s.reuses.load(), s.failures.load()};
}

void MemoryRecycler::SetLimit(std::size_t bytes) {
    TheState().limit.store(bytes);
}

std::size_t MemoryRecycler::GetLimit() {
    return TheState().limit.load();
}

void MemoryRecycler::Purge() noexcept {
    State& s = TheState();
    for (std::size_t i = 0; i < kClassCount; ++i) {
        SizeClass& c = s.classes[i];
        std::lock_guard<std::mutex> guard(c.lock);
        while (FreeNode* node = c.head) {
            MOX_UNPOISON(node, kClassSizes[i]);
            c.head = node->next;
            std::free(node);
            s.bytesCached.fetch_sub(kClassSizes[i], std::memory_order_relaxed);
        }
        c.count = 0;
    }
}

RecycledMemory::RecycledMemory(std::size_t size, bool zeroFill) : mSize(size), mCapacity(0) {
    mBlock = MemoryRecycler::Allocate(size, mCapacity);
    if (zeroFill) std::memset(mBlock, 0, mCapacity);
}

RecycledMemory::~RecycledMemory() {
    MemoryRecycler::Recycle(mBlock, mCapacity);
}

std::shared_ptr<RecycledMemory> RecycledMemory::Create(std::size_t size, bool zeroFill) {
    if (size == 0) return nullptr;
    return std::allocate_shared<RecycledMemory>(RecyclingAllocator<RecycledMemory>(), size,
                                                zeroFill);
}

}  // namespace moxcore::allocator
