// The host's recursive mutex: a thread that holds it may lock it again.
#pragma once

#include <mutex>

#include "host/HostExport.h"

namespace moxcore::threads {

class MOX_API RecursiveMutex {
public:
    // The name (may be null) is for diagnostics only.
    explicit RecursiveMutex(const char* name = nullptr) : mName(name) {}
    RecursiveMutex(const RecursiveMutex&) = delete;
    RecursiveMutex& operator=(const RecursiveMutex&) = delete;

    // where names the locking site (may be null).
    void Lock(const char* where = nullptr) {
        (void)where;
        mMutex.lock();
    }
    void Unlock() { mMutex.unlock(); }
    bool TryLock() { return mMutex.try_lock(); }
    const char* Name() const { return mName; }

    // For std::lock_guard and friends.
    void lock() { Lock(); }
    void unlock() { Unlock(); }
    bool try_lock() { return TryLock(); }

private:
    std::recursive_mutex mMutex;
    const char* mName;
};

// Holds a RecursiveMutex for a scope.
class ScopedLock {
public:
    explicit ScopedLock(RecursiveMutex& mutex, const char* where = nullptr) : mMutex(mutex) {
        mMutex.Lock(where);
    }
    ~ScopedLock() { mMutex.Unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    RecursiveMutex& mMutex;
};

}  // namespace moxcore::threads
