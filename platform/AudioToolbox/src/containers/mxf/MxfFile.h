// An MXF file's frame: its partitions (from the random index pack, or by the footer's chain
// of previous partitions), the header metadata of the partition that says the most (a closed
// one, the footer's before the header's), the structure it describes, and for each body and
// index SID the essence and index table segments its partitions hold.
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
    // footer back to the header): the bodies and indexes below are then whole. Otherwise the
    // file is still being written or was cut short, and its essence is found by walking it.
    bool PartitionsKnown() const { return known_; }

    // The essence of body sid and the index table segments of index sid, as far as the known
    // partitions hold them.
    const MxfBody& Body(uint32_t sid) const;
    const MxfIndex& Index(uint32_t sid) const;
    // Where a walk of the file's essence starts (the first triplet after the header
    // partition's metadata and index), and where essence can end: the footer, else the end of
    // the file.
    int64_t ScanStart() const { return scanStart_; }
    int64_t EssenceEnd() const { return essenceEnd_; }
    // The first index table segment passed over, and why; empty: none.
    const std::string& IndexFault() const { return indexFault_; }

private:
    OSStatus FindPartitions(const MxfPartition& header);
    OSStatus Survey(const MxfPartition& p, int64_t end, bool metadata, Refusal* refusal);
    OSStatus ReadMetadata(int64_t primer, int64_t end, Refusal* refusal);

    ByteSource& source_;
    int64_t base_ = 0;  // where the header partition starts (after a run-in)
    std::vector<MxfPartition> partitions_;
    bool known_ = false;
    bool metadataComplete_ = false;
    int64_t essenceEnd_ = -1;
    int64_t scanStart_ = -1;
    MxfMetadata metadata_;
    MxfStructure structure_;
    std::map<uint32_t, MxfBody> bodies_;
    std::map<uint32_t, MxfIndex> indexes_;
    std::string indexFault_;  // the first index segment passed over, and why
};

}  // namespace ddat
