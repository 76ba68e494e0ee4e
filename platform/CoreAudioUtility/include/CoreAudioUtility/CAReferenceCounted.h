// Intrusive, thread-safe reference count for shared platform records.
#pragma once

#include <atomic>

class CAReferenceCounted {
public:
    CAReferenceCounted() = default;
    CAReferenceCounted(const CAReferenceCounted&) = delete;
    CAReferenceCounted& operator=(const CAReferenceCounted&) = delete;

    void retain() { mRefCount.fetch_add(1, std::memory_order_relaxed); }
    void release() {
        if (mRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) releaseObject();
    }
    int GetReferenceCount() const { return mRefCount.load(std::memory_order_relaxed); }

protected:
    virtual ~CAReferenceCounted() = default;
    // Frees the object when the last reference goes; derived classes that allocate
    // themselves differently override it.
    virtual void releaseObject() { delete this; }

private:
    std::atomic<int> mRefCount{1};
};
