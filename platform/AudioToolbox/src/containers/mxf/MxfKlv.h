// MXF's coding: KLV triplets (a 16-byte universal label as the key, a BER length of up to
// 8 bytes, the value), the labels this reader knows, and the local sets of header metadata
// (2-byte tags resolved through the primer pack, 2-byte lengths).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "core/ByteCursor.h"
#include "core/ChunkWalker.h"

namespace ddat {

using MxfUl = std::array<uint8_t, 16>;
// A UUID naming one set of the header metadata (its InstanceUID), to which others refer.
using MxfUid = std::array<uint8_t, 16>;
// A package's UMID.
using MxfUmid = std::array<uint8_t, 32>;

// KLV triplets for ChunkWalker: the key in `key`, its last four bytes as `id` (an essence
// element's track number), a BER length (short form, or 0x81 to 0x88 and that many bytes).
// A length of another form (0x80, indefinite, or longer than 8 bytes) is `damaged`.
namespace chunk_policies {
bool ReadKlv(ByteCursor& c, ChunkHeader* h, uint32_t* length);
}
constexpr ChunkPolicy kKlvTriplets{16 + 9, chunk_policies::ReadKlv, 1};

// Every MXF key starts with the SMPTE label prefix.
bool IsSmpteLabel(std::span<const uint8_t> key);

// Two labels are the same label when all but their version byte (the eighth) agree.
bool SameLabel(const MxfUl& a, const MxfUl& b);

// What a key of the file is.
enum class MxfKeyKind {
    kOther,
    kPartition,  // header, body or footer partition pack
    kPrimer,
    kFill,
    kRandomIndex,   // the random index pack at the end of the file
    kIndexSegment,  // an index table segment
    kMetadataSet,   // a local set of the header metadata (2-byte tags and lengths)
    kEssence,       // an essence element of a generic or D-10 container
    kSystem,        // a system item (or its metadata) of an edit unit
};
MxfKeyKind ClassifyKey(const MxfUl& key);

// A partition pack's kind (the key's 14th byte: 2 header, 3 body, 4 footer) and status (the
// 15th: 1 open incomplete, 2 closed incomplete, 3 open complete, 4 closed complete).
inline uint8_t PartitionKind(const MxfUl& key) {
    return key[13];
}
inline bool PartitionClosed(const MxfUl& key) {
    return key[14] == 2 || key[14] == 4;
}
inline bool PartitionComplete(const MxfUl& key) {
    return key[14] == 3 || key[14] == 4;
}

// A key as text for refusals ("060e2b34.0253.0101.0d010101.01014800").
std::string LabelText(const MxfUl& key);

// Reads a batch or an array's header: the count of items and each item's size.
[[nodiscard]] bool ReadBatchHeader(ByteCursor& c, uint32_t* count, uint32_t* itemSize);

}  // namespace ddat
