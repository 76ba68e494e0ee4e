// Index table segments: where each edit unit of a body lies in the body's essence stream (the
// essence of each of its partitions in turn), by a constant size or an entry each, with
// slices and the deltas of the elements within an edit unit.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "containers/mxf/MxfMetadata.h"

namespace ddat {

// One element's place within an edit unit: after the start of a slice, by a delta.
struct MxfDelta {
    uint8_t slice = 0;
    uint32_t delta = 0;
};

struct MxfIndexSegment {
    MxfRational editRate;
    int64_t start = 0;
    int64_t duration = 0;        // 0 with a constant size: to the end of the stream
    uint32_t editUnitBytes = 0;  // 0: an entry each
    uint32_t indexSid = 0;
    uint32_t bodySid = 0;
    uint8_t slices = 0;
    std::vector<MxfDelta> deltas;
    uint32_t entryBytes = 0;
    std::vector<uint8_t> entries;  // as the file holds them, entryBytes each

    int64_t EntryCount() const { return entryBytes ? int64_t(entries.size() / entryBytes) : 0; }
    // The units it holds from its start on; -1: a constant size to the end of the stream.
    int64_t Units() const;
    bool Holds(int64_t k) const;
    // Where unit k stands in the stream, and (in *element) element j's offset within it by the
    // deltas and slices (SIZE_MAX: no element, 0); false when it holds no unit k or element j.
    bool Locate(int64_t k, size_t j, uint64_t* unit, uint64_t* element) const;
};

// Parses one index table segment's set (its value). False, with the reason, when it is no
// segment this reader can use.
bool ParseIndexSegment(std::span<const uint8_t> value, MxfIndexSegment* s, std::string* why);

}  // namespace ddat
