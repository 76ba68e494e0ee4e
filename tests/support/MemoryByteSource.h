// The platform's byte source over bytes held in memory, for tests of its internals, and one
// that counts what is read through another.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/ByteSource.h"

namespace ddtest {

// Serves reads by copying out of a vector it owns; the counting source below wraps another source,
// this one included, and tallies the bytes it delivers.
class MemoryByteSource final : public ddat::ByteSource {
public:
    explicit MemoryByteSource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    OSStatus Read(int64_t offset, uint32_t size, void* buffer, uint32_t* got) override {
        *got = 0;
        if (offset < 0) return -40;
        // The negative check must come first, since the cast would wrap. Reading at or past the
        // end succeeds with *got 0.
        if (uint64_t(offset) >= bytes_.size()) return noErr;
        *got = uint32_t(std::min<uint64_t>(size, bytes_.size() - uint64_t(offset)));
        // Reads crossing the end are cut short: with 10 bytes, offset 8 and size 4 copy 2.
        std::memcpy(buffer, bytes_.data() + offset, *got);
        return noErr;
    }
    int64_t Size() const override { return int64_t(bytes_.size()); }
    bool IsSequential() const override { return false; }

private:
    std::vector<std::uint8_t> bytes_;
};

class CountingByteSource final : public ddat::ByteSource {
public:
    explicit CountingByteSource(std::unique_ptr<ddat::ByteSource> inner)
        : inner_(std::move(inner)) {}
    OSStatus Read(int64_t offset, uint32_t size, void* buffer, uint32_t* got) override {
        const OSStatus st = inner_->Read(offset, size, buffer, got);
        // Added whatever the status, so inner must set *got even on failure, as MemoryByteSource
        // does by zeroing it first.
        bytes += *got;
        return st;
    }
    int64_t Size() const override { return inner_->Size(); }
    bool IsSequential() const override { return false; }

    int64_t bytes = 0;  // read so far

private:
    std::unique_ptr<ddat::ByteSource> inner_;
};

}  // namespace ddtest
