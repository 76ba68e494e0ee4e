// MXF partitions: the header, body and footer partition packs, and the random index pack that
// lists every partition. Offsets in the packs count from the header partition's first byte,
// which a run-in may put after the file's first byte (`base`).
#pragma once

#include <cstdint>
#include <vector>

#include "containers/mxf/MxfKlv.h"
#include "core/ByteSource.h"

namespace ddat {

struct MxfPartition {
    int64_t at = 0;  // the pack's key, in the file
    MxfUl key{};
    uint32_t kag = 1;
    uint64_t thisPartition = 0;
    uint64_t previous = 0;
    uint64_t footer = 0;
    uint64_t headerBytes = 0;  // the primer pack and the metadata sets, with their fill
    uint64_t indexBytes = 0;   // its index table segments, with their fill
    uint32_t indexSid = 0;
    uint64_t bodyOffset = 0;  // where its essence stands in its body's essence stream
    uint32_t bodySid = 0;
    MxfUl pattern{};
    int64_t end = 0;  // first byte after the pack
};

// The partition pack at `at` (a file offset). False when none is there (another key, a pack
// too short); a failed read is *status.
bool ReadPartition(ByteSource& source, int64_t at, MxfPartition* p, OSStatus* status);

struct MxfRipEntry {
    uint32_t bodySid = 0;
    uint64_t offset = 0;  // as the packs count it
};

// The random index pack at the end of the file (its last four bytes give its length): every
// partition in file order. Empty when there is none, or when it is damaged.
std::vector<MxfRipEntry> ReadRandomIndex(ByteSource& source);

}  // namespace ddat
