#include "host/moxcore/RecyclerCaches.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define MOX_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define MOX_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define MOX_POISON(p, n) ((void)(p), (void)(n))
#define MOX_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace moxcore::allocator::detail {

namespace {

// The shared lists keep at most this many bytes a class (and at least a few blocks); a
// thread's cache at most kThreadBytesPerClass a class, from 1 to kMaxThreadBlocks blocks.
constexpr std::size_t kSharedBytesPerClass = std::size_t{8} << 20;
constexpr std::size_t kMinSharedBlocks = 4;
constexpr std::size_t kThreadBytesPerClass = std::size_t{128} << 10;
constexpr std::size_t kMaxThreadBlocks = 64;

struct SharedClass {
    std::mutex lock;
    FreeNode* head = nullptr;
    std::size_t count = 0;
};

struct Shared {
    std::array<SharedClass, kClassCount> classes;
    std::atomic<std::size_t> cachedBytes{0};  // in the shared lists
    // Read on every call: on a line of its own.
    alignas(64) std::atomic<std::uint64_t> purgeEpoch{0};
    // The live caches and the counts of the threads that ended, under registryLock.
    alignas(64) std::mutex registryLock;
    ThreadCache* caches = nullptr;
    MemoryRecycler::Statistics retired{};
    Counters unowned{true};  // calls made without a cache
    std::mutex limitLock;
};

// Never destroyed: static objects of any translation unit may still allocate or recycle
// while the process exits.
Shared& TheShared() {
    static Shared* shared = new Shared;
    return *shared;
}

std::size_t ThreadBound(std::size_t index) {
    return std::clamp<std::size_t>(kThreadBytesPerClass / kClassSizes[index], 1, kMaxThreadBlocks);
}

std::size_t SharedBound(std::size_t index) {
    return std::max(kMinSharedBlocks, kSharedBytesPerClass / kClassSizes[index]);
}

// A waiting block is off limits until it is handed out again, all but its link, which the
// leak checker must still be able to follow.
void Poison(FreeNode* node, std::size_t size) {
    MOX_POISON(node + 1, size - sizeof(FreeNode));
}

void FreeChain(FreeNode* chain, std::size_t size) {
    while (chain) {
        FreeNode* next = chain->next;
        MOX_UNPOISON(chain, size);
        std::free(chain);
        chain = next;
    }
}

// Moves up to n blocks of the shared list onto list; returns how many.
std::size_t TakeShared(std::size_t index, ThreadCache::List& list, std::size_t n) {
    SharedClass& c = TheShared().classes[index];
    std::size_t moved = 0;
    {
        std::lock_guard<std::mutex> guard(c.lock);
        for (; moved < n && c.head; ++moved) {
            FreeNode* node = c.head;
            c.head = node->next;
            node->next = list.head;
            list.head = node;
        }
        c.count -= moved;
    }
    list.count += moved;
    TheShared().cachedBytes.fetch_sub(moved * kClassSizes[index], std::memory_order_relaxed);
    return moved;
}

// Puts a chain of (poisoned) blocks on the shared list as far as it has room; returns the
// rest, for the heap.
FreeNode* GiveShared(std::size_t index, FreeNode* chain) {
    SharedClass& c = TheShared().classes[index];
    const std::size_t bound = SharedBound(index);
    std::size_t given = 0;
    {
        std::lock_guard<std::mutex> guard(c.lock);
        for (; chain && c.count < bound; ++given, ++c.count) {
            FreeNode* next = chain->next;
            chain->next = c.head;
            c.head = chain;
            chain = next;
        }
    }
    TheShared().cachedBytes.fetch_add(given * kClassSizes[index], std::memory_order_relaxed);
    return chain;
}

// Empties one of the cache's lists; returns its chain.
FreeNode* Detach(ThreadCache& cache, std::size_t index) {
    ThreadCache::List& list = cache.lists[index];
    FreeNode* chain = list.head;
    cache.counters.Sub(cache.counters.bytesCached, list.count * kClassSizes[index]);
    list = ThreadCache::List{};
    return chain;
}

void DrainToHeap(ThreadCache& cache) {
    for (std::size_t i = 0; i < kClassCount; ++i) FreeChain(Detach(cache, i), kClassSizes[i]);
}

// A Purge on another thread since this cache last looked: its blocks go back to the heap too.
void FollowPurge(ThreadCache& cache) {
    const std::uint64_t epoch = TheShared().purgeEpoch.load(std::memory_order_relaxed);
    if (epoch == cache.purgeEpoch) return;
    cache.purgeEpoch = epoch;
    DrainToHeap(cache);
}

// An overfull list keeps its most recent half (the blocks likeliest to be in the processor's
// cache) and hands the rest to the shared list.
void Spill(ThreadCache& cache, std::size_t index) {
    ThreadCache::List& list = cache.lists[index];
    const std::size_t bound = ThreadBound(index);
    const std::size_t keep = bound - bound / 2;
    FreeNode* last = list.head;
    for (std::size_t i = 1; i < keep; ++i) last = last->next;
    FreeNode* chain = last->next;
    last->next = nullptr;
    cache.counters.Sub(cache.counters.bytesCached, (list.count - keep) * kClassSizes[index]);
    list.count = keep;
    FreeChain(GiveShared(index, chain), kClassSizes[index]);
}

// A thread that ends hands its blocks to the shared lists and its counts to the registry.
void Retire(ThreadCache* cache) {
    for (std::size_t i = 0; i < kClassCount; ++i)
        FreeChain(GiveShared(i, Detach(*cache, i)), kClassSizes[i]);
    Shared& s = TheShared();
    {
        std::lock_guard<std::mutex> guard(s.registryLock);
        if (cache->prev)
            cache->prev->next = cache->next;
        else
            s.caches = cache->next;
        if (cache->next) cache->next->prev = cache->prev;
        const Counters& k = cache->counters;
        s.retired.bytesInUse += k.bytesInUse.load(std::memory_order_relaxed);
        s.retired.allocations += k.allocations.load(std::memory_order_relaxed);
        s.retired.reuses += k.reuses.load(std::memory_order_relaxed);
        s.retired.failures += k.failures.load(std::memory_order_relaxed);
    }
    delete cache;
}

// The cache is reached through a plain pointer; the owner object exists only so that its
// destructor runs when the thread ends, after which the thread works without a cache.
thread_local ThreadCache* tCache = nullptr;
thread_local bool tCacheGone = false;

struct CacheOwner {
    bool armed = false;
    ~CacheOwner() {
        if (ThreadCache* cache = tCache) {
            tCache = nullptr;
            Retire(cache);
        }
        tCacheGone = true;
    }
};
thread_local CacheOwner tOwner;

ThreadCache* MakeCache() {
    if (tCacheGone) return nullptr;
    auto* cache = new (std::nothrow) ThreadCache;
    if (!cache) return nullptr;
    Shared& s = TheShared();
    cache->purgeEpoch = s.purgeEpoch.load(std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> guard(s.registryLock);
        cache->next = s.caches;
        if (s.caches) s.caches->prev = cache;
        s.caches = cache;
    }
    tOwner.armed = true;  // the first use on this thread registers the owner's destructor
    tCache = cache;
    return cache;
}

std::size_t AsInUse(std::size_t sum) {
    // Read while other threads allocate and recycle, the sum can miss a block allocated on
    // one thread and counts its recycling on another: never below nothing.
    return static_cast<std::ptrdiff_t>(sum) < 0 ? 0 : sum;
}

}  // namespace

std::size_t ClassIndex(std::size_t size) {
    if (size > MemoryRecycler::kLargestRecycledSize) return kClassCount;
    auto it = std::lower_bound(kClassSizes.begin(), kClassSizes.end(), size);
    return static_cast<std::size_t>(it - kClassSizes.begin());
}

ThreadCache* CurrentCache() {
    ThreadCache* cache = tCache;
    if (!cache) return MakeCache();
    FollowPurge(*cache);
    return cache;
}

Counters& CurrentCounters(ThreadCache* cache) {
    return cache ? cache->counters : TheShared().unowned;
}

void* TakeCached(ThreadCache* cache, std::size_t index) {
    const std::size_t size = kClassSizes[index];
    ThreadCache::List one;
    ThreadCache::List* list = &one;
    if (cache) {
        list = &cache->lists[index];
        if (!list->head) {
            const std::size_t moved =
                TakeShared(index, *list, ThreadBound(index) - ThreadBound(index) / 2);
            cache->counters.Add(cache->counters.bytesCached, moved * size);
        }
    } else {
        TakeShared(index, one, 1);
    }
    FreeNode* node = list->head;
    if (!node) return nullptr;
    list->head = node->next;
    --list->count;
    if (cache) cache->counters.Sub(cache->counters.bytesCached, size);
    MOX_UNPOISON(node, size);
    return node;
}

bool KeepCached(ThreadCache* cache, std::size_t index, void* block) {
    const std::size_t size = kClassSizes[index];
    auto* node = static_cast<FreeNode*>(block);
    if (!cache) {
        node->next = nullptr;
        Poison(node, size);  // before another thread can take it
        if (!GiveShared(index, node)) return true;
        MOX_UNPOISON(node, size);
        return false;
    }
    ThreadCache::List& list = cache->lists[index];
    node->next = list.head;
    list.head = node;
    ++list.count;
    Poison(node, size);
    cache->counters.Add(cache->counters.bytesCached, size);
    if (list.count > ThreadBound(index)) Spill(*cache, index);
    return true;
}

void PurgeCaches(ThreadCache* cache) noexcept {
    Shared& s = TheShared();
    const std::uint64_t epoch = s.purgeEpoch.fetch_add(1, std::memory_order_relaxed) + 1;
    if (cache) {
        cache->purgeEpoch = epoch;
        DrainToHeap(*cache);
    }
    for (std::size_t i = 0; i < kClassCount; ++i) {
        SharedClass& c = s.classes[i];
        FreeNode* chain = nullptr;
        std::size_t n = 0;
        {
            std::lock_guard<std::mutex> guard(c.lock);
            chain = c.head;
            n = c.count;
            c.head = nullptr;
            c.count = 0;
        }
        s.cachedBytes.fetch_sub(n * kClassSizes[i], std::memory_order_relaxed);
        FreeChain(chain, kClassSizes[i]);
    }
}

MemoryRecycler::Statistics SumStatistics() {
    Shared& s = TheShared();
    std::lock_guard<std::mutex> guard(s.registryLock);
    MemoryRecycler::Statistics sum = s.retired;
    const auto add = [&sum](const Counters& k) {
        sum.bytesInUse += k.bytesInUse.load(std::memory_order_relaxed);
        sum.bytesCached += k.bytesCached.load(std::memory_order_relaxed);
        sum.allocations += k.allocations.load(std::memory_order_relaxed);
        sum.reuses += k.reuses.load(std::memory_order_relaxed);
        sum.failures += k.failures.load(std::memory_order_relaxed);
    };
    add(s.unowned);
    for (const ThreadCache* cache = s.caches; cache; cache = cache->next) add(cache->counters);
    sum.bytesInUse = AsInUse(sum.bytesInUse);
    sum.bytesCached = AsInUse(sum.bytesCached + s.cachedBytes.load(std::memory_order_relaxed));
    return sum;
}

bool ReserveWithin(Counters& counters, std::size_t actual, std::size_t limit) {
    std::lock_guard<std::mutex> guard(TheShared().limitLock);
    const std::size_t inUse = SumStatistics().bytesInUse;
    if (inUse + actual > limit || inUse + actual < inUse) return false;
    counters.Add(counters.bytesInUse, actual);
    return true;
}

}  // namespace moxcore::allocator::detail
