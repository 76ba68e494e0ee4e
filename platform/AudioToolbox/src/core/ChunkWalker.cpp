/*
 * Reads single Wave64 and ISO box headers for ChunkWalker, which calls these functions through its
 * policy and moves on by the body size they give. Both kinds count the header in the stored size,
 * so it is subtracted here.
 */
#include "core/ChunkWalker.h"

#include <cstring>

namespace ddat::chunk_policies {

bool ReadW64Chunk(ByteCursor& c, ChunkHeader* h, uint32_t* length) {
    std::span<const uint8_t> guid;
    uint64_t size = 0;
    if (!c.Bytes(16, &guid) || !c.LE64(&size)) return false;
    std::memcpy(h->key.data(), guid.data(), 16);
    h->id = LoadBE32(guid.data());
    *length = 24;
    if (size < 24 || size > uint64_t(INT64_MAX / 2)) {
        h->damaged = true;
        h->size = size;
        return true;
    }
    h->size = size - 24;
    return true;
}

bool ReadIsoBox(ByteCursor& c, ChunkHeader* h, uint32_t* length) {
    uint32_t size32 = 0;
    if (!c.BE32(&size32) || !c.FourCC(&h->id)) return false;
    uint64_t size = size32;
    *length = 8;
    if (size32 == 1) {
        if (!c.BE64(&size)) return false;
        *length = 16;
    }
    if (h->id == Fcc("uuid")) {
        std::span<const uint8_t> type;
        if (!c.Bytes(16, &type)) return false;
        std::memcpy(h->key.data(), type.data(), 16);
        *length += 16;
    }
    if (size32 == 0) {
        h->sizeUnknown = true;
        return true;
    }
    // The header takes 8 to 32 bytes, so a smaller size would wrap below zero. Returning true
    // still hands the damaged header to the caller.
    if (size < *length) {
        h->damaged = true;
        h->size = size;
        return true;
    }
    h->size = size - *length;
    return true;
}

}  // namespace ddat::chunk_policies
