/*
 * Measures the tags at both ends of a stream from their headers and footers alone, keeping no
 * state. LeadingTagBytes hops from one ID3v2 header to the next by the size Id3v2TagSize gives,
 * while TrailingTagBytes works backwards, ID3v1 first and then the APE tag before it.
 */
#include "formats/Tags.h"

#include <cstring>

#include "core/Bytes.h"

namespace ddat {

uint64_t Id3v2TagSize(const uint8_t* data, size_t size) {
    if (size < kId3v2HeaderSize || std::memcmp(data, "ID3", 3) != 0) return 0;
    if (data[3] == 0xFF || data[4] == 0xFF) return 0;
    uint32_t body = 0;
    for (int i = 6; i < 10; ++i) {
        if (data[i] & 0x80) return 0;  // sizes are sync-safe
        // Seven bits per byte: 00 00 02 01 gives 2 * 128 + 1 = 257, so 267 bytes with the header.
        body = body << 7 | data[i];
    }
    const bool footer = (data[5] & 0x10) != 0;
    return kId3v2HeaderSize + body + (footer ? 10 : 0);
}

uint64_t LeadingTagBytes(const uint8_t* data, size_t size) {
    uint64_t pos = 0;
    while (pos < size) {
        uint64_t tag = Id3v2TagSize(data + pos, size - pos);
        if (tag == 0) break;
        // May step past size; the loop then ends before size - pos could wrap.
        pos += tag;
    }
    return pos;
}

uint64_t TrailingTagBytes(const uint8_t* tail, size_t tailSize, uint64_t fileSize) {
    if (tailSize > fileSize) tailSize = static_cast<size_t>(fileSize);
    uint64_t cut = 0;
    // ID3v1: "TAG" 128 bytes before the end.
    if (tailSize >= 128 && std::memcmp(tail + tailSize - 128, "TAG", 3) == 0) cut = 128;
    // APEv2/APEv1 footer: "APETAGEX" in the 32 bytes before whatever follows it.
    if (tailSize >= cut + 32) {
        const uint8_t* footer = tail + tailSize - cut - 32;
        if (std::memcmp(footer, "APETAGEX", 8) == 0) {
            const uint32_t version = LoadLE32(footer + 8);
            const uint64_t tagSize = LoadLE32(footer + 12);  // items + footer
            const uint32_t flags = LoadLE32(footer + 20);
            uint64_t total = tagSize;
            if (version >= 2000 && (flags & 0x80000000u)) total += 32;  // has a header
            // Only the footer must lie in the tail, so the whole tag is checked against the file
            // size.
            if (tagSize >= 32 && cut + total <= fileSize) cut += total;
        }
    }
    return cut;
}

}  // namespace ddat
