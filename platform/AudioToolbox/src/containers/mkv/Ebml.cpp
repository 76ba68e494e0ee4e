/*
 * Decodes EBML from bytes in memory, in two layers. ReadEbmlHeader takes the id itself and leaves
 * the size to ReadEbmlVint; EbmlChildren::Next runs it on a copy of its cursor and commits the
 * copy only once the whole body is in hand. The value readers then interpret such a body as a
 * big-endian number or as text.
 */
#include "containers/mkv/Ebml.h"

#include <cstring>

namespace ddat {
namespace {

// The length of a variable-length integer from its first byte (0: longer than 8).
uint32_t VintLength(uint8_t first) {
    // The length is one more than the count of leading zero bits: 0x1A is 00011010, so 4 bytes.
    for (uint32_t n = 1; n <= 8; ++n)
        if (first & (0x80u >> (n - 1))) return n;
    return 0;
}

}  // namespace

bool ReadEbmlVint(ByteCursor& c, uint64_t* value, uint32_t* length) {
    std::span<const uint8_t> rest = c.Rest();
    if (rest.empty()) return false;
    const uint32_t n = VintLength(rest[0]);
    if (n == 0 || rest.size() < n) return false;
    // The mask drops the length marker: 0x40 0x02 has n = 2, keeps 0x40 & 0x3F = 0, and gives 2.
    uint64_t v = rest[0] & (0xFFu >> n);
    for (uint32_t i = 1; i < n; ++i) v = v << 8 | rest[i];
    *value = v;
    *length = n;
    return c.Skip(n);
}

bool ReadEbmlHeader(ByteCursor& c, ChunkHeader* h, uint32_t* length) {
    std::span<const uint8_t> rest = c.Rest();
    if (rest.empty()) return false;
    const uint32_t idLength = VintLength(rest[0]);
    if (idLength == 0 || idLength > 4 || rest.size() < idLength) return false;
    uint32_t id = 0;
    // The marker stays in, so bytes 42 82 give 0x4282 and match the ebml constants.
    for (uint32_t i = 0; i < idLength; ++i) id = id << 8 | rest[i];
    if (!c.Skip(idLength)) return false;
    uint64_t size = 0;
    uint32_t sizeLength = 0;
    // On failure the id is already consumed, so a caller that must keep its place passes a copy of
    // the cursor.
    if (!ReadEbmlVint(c, &size, &sizeLength)) return false;
    h->id = id;
    // An unknown size is stored as its all-ones value, so test sizeUnknown before using it. 0xFF
    // is 127 in one byte, hence unknown; 0x40 0x7F is also 127 but a real size.
    h->size = size;
    // All ones: unknown.
    h->sizeUnknown = size == (sizeLength == 8 ? ~0ull >> 8 : (1ull << (7 * sizeLength)) - 1);
    // A size no file reaches: nothing past it is believed.
    if (!h->sizeUnknown && size > (1ull << 56)) h->damaged = true;
    *length = idLength + sizeLength;
    return true;
}

bool IsTopLevelId(uint32_t id) {
    switch (id) {
        case ebml::kSeekHead:
        case ebml::kInfo:
        case ebml::kTracks:
        case ebml::kCues:
        case ebml::kCluster:
        case ebml::kTags:
        case ebml::kChapters:
        case ebml::kAttachments:
        case ebml::kSegment:
        case ebml::kHeader:
            return true;
        default:
            return false;
    }
}

// False means either the end or damage; Damaged() tells which, and damage is final.
bool EbmlChildren::Next(EbmlElement* e) {
    if (damaged_ || cursor_.Remaining() == 0) return false;
    ChunkHeader h;
    uint32_t length = 0;
    ByteCursor probe = cursor_;
    if (!ReadEbmlHeader(probe, &h, &length) || h.damaged) {
        damaged_ = true;
        return false;
    }
    // Inside a body held whole, an unknown size runs to its end.
    const uint64_t size = h.sizeUnknown ? probe.Remaining() : h.size;
    // Checked before the cast to size_t below, which could otherwise cut a large size short.
    if (size > probe.Remaining()) {
        damaged_ = true;
        return false;
    }
    e->id = h.id;
    if (!probe.Bytes(size_t(size), &e->body)) return false;
    cursor_ = probe;
    return true;
}

bool EbmlUnsigned(std::span<const uint8_t> b, uint64_t* v) {
    if (b.size() > 8) return false;
    uint64_t x = 0;
    for (uint8_t byte : b) x = x << 8 | byte;
    *v = x;
    return true;
}

bool EbmlSigned(std::span<const uint8_t> b, int64_t* v) {
    uint64_t x = 0;
    if (!EbmlUnsigned(b, &x)) return false;
    // Extends the sign of a short value: 0xFE becomes -2. Eight bytes need none, and a shift by 64
    // would be undefined.
    if (!b.empty() && b.size() < 8 && (b[0] & 0x80)) x |= ~0ull << (8 * b.size());
    *v = int64_t(x);
    return true;
}

bool EbmlFloat(std::span<const uint8_t> b, double* v) {
    if (b.size() == 4) {
        *v = LoadBEFloat32(b.data());
        return true;
    }
    if (b.size() == 8) {
        *v = LoadBEFloat64(b.data());
        return true;
    }
    // An element with no body reads as zero, as it does for the integers.
    if (b.empty()) {
        *v = 0;
        return true;
    }
    return false;
}

std::string EbmlString(std::span<const uint8_t> b) {
    std::string s(b.begin(), b.end());
    // Strings may be padded with zeros.
    const size_t end = s.find('\0');
    if (end != std::string::npos) s.resize(end);
    return s;
}

}  // namespace ddat
