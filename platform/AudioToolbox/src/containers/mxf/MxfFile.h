// An MXF file's frame: its partitions (from the random index pack, or by the footer's chain
// of previous partitions), the header metadata of the partition that says the most (the
// footer's or the header's), the structure it describes, and what each partition holds (its
// essence's place in its body's stream, its index table segments). A partition is surveyed
// when a lookup first needs it: lookups go by halves through the partitions, so that opening
// and reading a long file cost no more than a short one's.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "containers/mxf/MxfIndex.h"
#include "containers/mxf/MxfPartition.h"
#include "containers/mxf/MxfStructure.h"
#include "containers/shared/Container.h"

namespace ddat {

class MxfFile {
public:
    explicit MxfFile(ByteSource& source) : source_(source) {}

    // Finds the header partition in the first bytes (after a run-in, if any), the partitions
    // and the header metadata; false with the refusal filled.
    bool Open(std::span<const uint8_t> prefix, Refusal* refusal);

    const MxfStructure& Structure() const { return structure_; }
    // Whether the metadata read is complete: its durations are then known.
    bool MetadataComplete() const { return metadataComplete_; }
    // What the metadata passed over, one line; empty: nothing.
    const std::string& Note() const { return metadata_.Note(); }
    // Whether every partition of the file is known (a random index pack, or a chain from the
    // footer back to the header). Otherwise the file is still being written or was cut short:
    // only the header partition is known, and the essence is found by walking the file.
    bool PartitionsKnown() const { return known_; }
    // Where a walk of the file's essence starts (the first triplet after the header
    // partition's metadata and index), and where essence can end: the footer, else the end of
    // the file.
    int64_t ScanStart() const { return scanStart_; }
    int64_t EssenceEnd() const { return essenceEnd_; }
    // The first index table segment passed over, and why; empty: none.
    const std::string& IndexFault() const { return indexFault_; }

    // Where the essence of body sid starts in the file (-1: in no known partition), and its
    // stream's length.
    OSStatus EssenceStart(uint32_t sid, int64_t* at);
    OSStatus StreamBytes(uint32_t sid, uint64_t* bytes);
    // The file offset of byte s of body sid's stream; -1 when no partition holds it.
    OSStatus StreamPlace(uint32_t sid, uint64_t s, int64_t* at);
    // The index table segment of index sid that holds unit k (null: none does), and the one of
    // the last units.
    OSStatus Segment(uint32_t sid, int64_t k, const MxfIndexSegment** segment);
    OSStatus LastSegment(uint32_t sid, const MxfIndexSegment** segment);

private:
    struct Part {
        int64_t at = 0;  // the pack's first byte
        uint32_t bodySid = 0;
        bool packRead = false;
        MxfPartition pack;
        bool surveyed = false;
        int64_t essence = 0;  // its essence: [essence, end)
        int64_t end = 0;
        std::vector<MxfIndexSegment> segments;
    };

    OSStatus FindPartitions(const MxfPartition& header);
    // Only the header partition is known (the file is walked).
    OSStatus ForgetPartitions(const MxfPartition& header);
    OSStatus Pack(ByteSource& source, size_t i);
    // Walks what follows part i's pack: fill, header metadata (read when wanted), index table
    // segments, and where its essence starts.
    OSStatus Survey(size_t i, bool metadata = false, Refusal* refusal = nullptr);
    OSStatus ReadMetadata(ByteSource& source, int64_t primer, int64_t end, Refusal* refusal);
    // The first segment of index sid in part i, surveying it; null when it has none.
    OSStatus SegmentIn(size_t i, uint32_t sid, int64_t k, const MxfIndexSegment** segment,
                       bool* any);
    const std::vector<size_t>& PartsOfBody(uint32_t sid);

    ByteSource& source_;
    int64_t base_ = 0;  // where the header partition starts (after a run-in)
    std::vector<Part> parts_;
    std::map<uint32_t, std::vector<size_t>> bodies_;  // the parts of each body, in file order
    bool known_ = false;
    bool metadataComplete_ = false;
    int64_t essenceEnd_ = -1;
    int64_t scanStart_ = -1;
    MxfMetadata metadata_;
    MxfStructure structure_;
    std::string indexFault_;  // the first index segment passed over, and why
};

}  // namespace ddat
