// The host's recycling allocator: every host string, vector and temporary buffer draws on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>

#include "host/HostExport.h"

namespace moxcore::allocator {

// Raised when a request cannot be met (the heap is exhausted or the host's limit is reached).
class MOX_API OutOfMemory : public std::bad_alloc {
public:
    const char* what() const noexcept override;
};

// Blocks come in size classes; a recycled block goes back to its class's free list and is
// handed out again before new memory is taken. Thread-safe: each thread keeps a few blocks of
// each class in a cache of its own, which it uses without a lock, in front of the lists all
// threads share. A block may be recycled on any thread. Blocks are 16-byte aligned.
class MOX_API MemoryRecycler {
public:
    static constexpr std::size_t kAlignment = 16;
    // Largest size kept for reuse; bigger blocks go straight back to the heap.
    static constexpr std::size_t kLargestRecycledSize = std::size_t{1} << 20;
    // Largest block at all (1 TiB); bigger requests raise OutOfMemory without asking the heap.
    static constexpr std::size_t kLargestBlockSize = std::size_t{1} << 40;

    // A block of at least size bytes; actualSize receives the size it really has (which the
    // caller may use in full). Raises OutOfMemory.
    static void* Allocate(std::size_t size, std::size_t& actualSize);
    static void* Allocate(std::size_t size);
    // Takes back a block from Allocate; size is the size asked for or the actual size.
    static void Recycle(void* block, std::size_t size) noexcept;
    // The actual size a request of size bytes gets.
    static std::size_t ActualSize(std::size_t size);

    // Sums over all threads, those that ended included.
    struct Statistics {
        std::size_t bytesInUse;     // actual sizes of the blocks handed out
        std::size_t bytesCached;    // blocks waiting for reuse
        std::uint64_t allocations;  // calls to Allocate that succeeded
        std::uint64_t reuses;       // of those, served from a free list
        std::uint64_t failures;     // OutOfMemory raised
    };
    static Statistics GetStatistics();

    // Host control: a ceiling on bytesInUse (0 = none). A request that would pass it raises
    // OutOfMemory; memory-bounded hosts and tests use it.
    static void SetLimit(std::size_t bytes);
    static std::size_t GetLimit();
    // Returns every cached block to the heap: the calling thread's and the shared lists' at
    // once, another thread's the next time it allocates or recycles (or when it ends).
    static void Purge() noexcept;
};

// Small control blocks (shared-owner counts, list nodes) from the same recycler.
class MOX_API SmallBlockAllocator {
public:
    static void* Allocate(std::size_t size) { return MemoryRecycler::Allocate(size); }
    static void Dispose(void* block, std::size_t size) noexcept {
        MemoryRecycler::Recycle(block, size);
    }
};

// STL allocator over the recycler.
template <class T>
class RecyclingAllocator {
public:
    static_assert(alignof(T) <= MemoryRecycler::kAlignment, "over-aligned type");
    using value_type = T;

    RecyclingAllocator() noexcept = default;
    template <class U>
    RecyclingAllocator(const RecyclingAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw OutOfMemory();
        return static_cast<T*>(MemoryRecycler::Allocate(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { MemoryRecycler::Recycle(p, n * sizeof(T)); }

    template <class U>
    bool operator==(const RecyclingAllocator<U>&) const noexcept {
        return true;
    }
};

// A byte block from the recycler, returned to it when the object goes.
class MOX_API RecycledMemory {
public:
    explicit RecycledMemory(std::size_t size, bool zeroFill = false);
    ~RecycledMemory();
    RecycledMemory(const RecycledMemory&) = delete;
    RecycledMemory& operator=(const RecycledMemory&) = delete;

    void* Data() const { return mBlock; }
    template <class T>
    T* As() const {
        return static_cast<T*>(mBlock);
    }
    std::size_t Size() const { return mSize; }
    std::size_t Capacity() const { return mCapacity; }

    // A block held by a shared owner (whose count also lives in the recycler); null for size 0.
    static std::shared_ptr<RecycledMemory> Create(std::size_t size, bool zeroFill = false);

private:
    void* mBlock;
    std::size_t mSize;
    std::size_t mCapacity;
};

using SharedRecycledMemory = std::shared_ptr<RecycledMemory>;

}  // namespace moxcore::allocator
