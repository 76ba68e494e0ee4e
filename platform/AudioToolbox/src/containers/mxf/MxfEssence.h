// Finding a track's essence elements in the file: by walking the triplets of its body, or at a
// place an index gives. Small reads one after another (the headers of a walk) go through a
// window read ahead.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "containers/mxf/MxfKlv.h"
#include "core/ByteSource.h"

namespace ddat {

// Which elements are a track's: those whose key ends with its track number (any sound element
// when the file gives the track none).
struct MxfTrackKey {
    uint32_t number = 0;
    bool Matches(const MxfUl& key) const;
};

struct MxfElement {
    int64_t value = 0;  // its value's first byte
    uint64_t size = 0;  // as its length claims it
    bool Within(int64_t end) const { return value <= end && size <= uint64_t(end - value); }
};

// A window over a source, so that a walk's small reads cost one read a window.
class ReadAheadSource final : public ByteSource {
public:
    explicit ReadAheadSource(ByteSource& source, uint32_t window = 4096)
        : source_(source), window_(window) {}
    OSStatus Read(int64_t offset, uint32_t size, void* buffer, uint32_t* got) override;
    int64_t Size() const override { return source_.Size(); }
    bool IsSequential() const override { return source_.IsSequential(); }

private:
    ByteSource& source_;
    uint32_t window_;
    std::vector<uint8_t> bytes_;
    int64_t at_ = -1;
};

// Walks the triplets from `start` up to `end` and hands `take` each element of the track, in
// file order (false from it stops the walk). Partitions of another body than bodySid (0: any)
// are passed over, and the footer ends the walk; so does a length that is no BER length.
OSStatus WalkElements(ByteSource& source, const MxfTrackKey& key, uint32_t bodySid, int64_t start,
                      int64_t end, const std::function<bool(const MxfElement&)>& take);

// The element of the track whose key is at `at`, if one is there (*found).
OSStatus ElementAt(ByteSource& source, int64_t at, const MxfTrackKey& key, MxfElement* e,
                   bool* found);

}  // namespace ddat
