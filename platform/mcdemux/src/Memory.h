// The library's memory and messages, both through the caller's callback record.
#pragma once

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include <mcdemux/mcdemux.h>

namespace mcdemux {

class Memory {
public:
    explicit Memory(const mp2dmux_callbacks* callbacks);

    // Null when the caller's allocator has nothing left.
    void* Alloc(size_t size) noexcept;
    void Free(void* block) noexcept;

    template <class T, class... Args>
    T* New(Args&&... args) {
        void* p = Alloc(sizeof(T));
        if (!p) throw std::bad_alloc();
        try {
            return new (p) T(std::forward<Args>(args)...);
        } catch (...) {
            Free(p);
            throw;
        }
    }
    template <class T>
    void Delete(T* object) noexcept {
        if (!object) return;
        object->~T();
        Free(object);
    }

private:
    void* context_ = nullptr;
    void* (*alloc_)(void*, size_t) = nullptr;
    void (*release_)(void*, void*) = nullptr;
};

// A standard allocator over Memory, so containers take their blocks from the caller too.
template <class T>
struct Allocator {
    using value_type = T;
    Memory* memory;
    explicit Allocator(Memory* m) noexcept : memory(m) {}
    template <class U>
    Allocator(const Allocator<U>& other) noexcept : memory(other.memory) {}
    T* allocate(size_t n) {
        if (n > size_t(-1) / sizeof(T)) throw std::bad_alloc();
        void* p = memory->Alloc(n * sizeof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) noexcept { memory->Free(p); }
    template <class U>
    bool operator==(const Allocator<U>& other) const noexcept {
        return memory == other.memory;
    }
};

template <class T>
using Vec = std::vector<T, Allocator<T>>;

// Messages to the caller's entries, filtered by the settings' message level.
class Log {
public:
    Log(const mp2dmux_callbacks* callbacks, uint32_t level);

    void Error(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void Warning(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void Info(const char* format, ...) const __attribute__((format(printf, 2, 3)));

private:
    void* context_ = nullptr;
    void (*err_)(void*, const char*, ...) = nullptr;
    void (*wrn_)(void*, const char*, ...) = nullptr;
    void (*inf_)(void*, const char*, ...) = nullptr;
};

}  // namespace mcdemux
