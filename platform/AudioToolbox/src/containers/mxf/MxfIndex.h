// Where a body's edit units lie: the body's essence stream, made of the essence of each of its
// partitions in turn (MxfBody), and the index table segments that give each edit unit's place
// in that stream (MxfIndex): a constant size, or an entry each, with slices and the deltas of
// the elements within an edit unit.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "containers/mxf/MxfMetadata.h"

namespace ddat {

// The essence of one body: the stretch of each of its partitions, in stream order.
class MxfBody {
public:
    struct Part {
        int64_t start = 0;        // first essence byte in the file
        int64_t end = 0;          // where the partition's essence stops (the next partition)
        uint64_t bodyOffset = 0;  // its first byte's place in the stream
    };

    void Add(const Part& part);
    bool Empty() const { return parts_.empty(); }
    // The file offset of stream byte s; -1 when no partition holds it.
    int64_t FileOffset(uint64_t s) const;
    // The stream's length: where its last partition's essence stops.
    uint64_t StreamBytes() const;
    // Where the essence starts in the file.
    int64_t First() const { return parts_.empty() ? -1 : parts_.front().start; }

private:
    std::vector<Part> parts_;
};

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
};

// Parses one index table segment's set (its value). False, with the reason, when it is no
// segment this reader can use.
bool ParseIndexSegment(std::span<const uint8_t> value, MxfIndexSegment* s, std::string* why);

class MxfIndex {
public:
    // Takes a segment (a copy of one already held, as header and footer may repeat it, is
    // dropped).
    void Add(MxfIndexSegment segment);
    bool Empty() const { return segments_.empty(); }
    const MxfRational& EditRate() const;

    // Edit units indexed from the first on without a gap; -1 for a constant size to the end
    // of the stream, whose count the stream's length gives.
    int64_t EditUnits() const;
    // Where edit unit k stands in the stream; false when no segment holds it.
    bool Unit(int64_t k, uint64_t* unit) const;
    // And (in *element) element j's offset within it, by the deltas and slices; false when no
    // segment holds k or j.
    bool Locate(int64_t k, size_t j, uint64_t* unit, uint64_t* element) const;
    // The elements an edit unit has by the deltas (0: none given).
    size_t Elements() const;

private:
    const MxfIndexSegment* Holding(int64_t k) const;

    std::vector<MxfIndexSegment> segments_;  // by start
};

}  // namespace ddat
