/*
 * Accepts a page only once its bytes prove it, and searches for the next one that passes.
 * ReadOggPage parses the header, sizes the page from its segment table and compares the CRC;
 * FindOggPage hands it each "OggS" it meets, so a chance match inside packet data is passed over.
 * Both return an error only when the window fails to read; a missing page shows in the flag alone.
 */
#include "containers/ogg/OggPage.h"

#include <cstring>

#include "core/ByteCursor.h"

namespace ddat {
namespace {

// Entry i is what eight shifts make of byte i at the register's top, so OggCrc takes a byte per
// lookup; t[1] is 0x04C11DB7.
struct CrcTable {
    uint32_t t[256];
    constexpr CrcTable() : t() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
    }
};
constexpr CrcTable kCrc;

// How far a search for a page looks at a time.
constexpr uint32_t kSearchStep = 64 << 10;

}  // namespace

uint32_t OggCrc(std::span<const uint8_t> page) {
    uint32_t crc = 0;
    for (size_t i = 0; i < page.size(); ++i) {
        // The CRC field follows 4 + 1 + 1 + 8 + 4 + 4 = 22 bytes of header.
        const uint8_t b = i >= 22 && i < 26 ? 0 : page[i];
        crc = (crc << 8) ^ kCrc.t[((crc >> 24) ^ b) & 0xFF];
    }
    return crc;
}

OSStatus ReadOggPage(ReadWindow& w, int64_t offset, OggPage* page, bool* ok, bool* damaged) {
    *ok = false;
    if (damaged) *damaged = false;
    std::span<const uint8_t> head;
    if (OSStatus st = w.Get(offset, kOggHeaderBytes + 255, &head); st != noErr) return st;
    ByteCursor c(head);
    uint32_t magic = 0, crc = 0;
    uint8_t version = 0;
    uint64_t granule = 0;
    // Filled aside, so a page that fails leaves the caller's *page as it was.
    OggPage p;
    if (!c.FourCC(&magic) || magic != Fcc("OggS") || !c.U8(&version) || version != 0 ||
        !c.U8(&p.flags) || !c.LE64(&granule) || !c.LE32(&p.serial) || !c.LE32(&p.sequence) ||
        !c.LE32(&crc) || !c.U8(&p.segments))
        return noErr;
    std::span<const uint8_t> lacing;
    if (!c.Bytes(p.segments, &lacing)) return noErr;
    std::memcpy(p.lacing.data(), lacing.data(), p.segments);
    // Sizes 255, 255, 90 make a 600-byte body and, with a 30-byte header, a 630-byte page.
    for (uint8_t v : lacing) p.bodyBytes += v;
    p.offset = offset;
    p.headerBytes = kOggHeaderBytes + p.segments;
    p.granule = int64_t(granule);
    std::span<const uint8_t> whole;
    const uint32_t size = p.headerBytes + p.bodyBytes;
    if (OSStatus st = w.Get(offset, size, &whole); st != noErr) return st;
    if (whole.size() < size) return noErr;  // cut short
    if (OggCrc(whole) != crc) {
        if (damaged) *damaged = true;
        return noErr;
    }
    *page = p;
    *ok = true;
    return noErr;
}

OSStatus FindOggPage(ReadWindow& w, int64_t from, int64_t limit, OggPage* page, bool* found) {
    *found = false;
    for (int64_t at = std::max<int64_t>(from, 0); limit < 0 || at < limit;) {
        std::span<const uint8_t> bytes;
        if (OSStatus st = w.Get(at, kSearchStep, &bytes, 4096); st != noErr) return st;
        if (bytes.size() < 4) return noErr;
        size_t i = 0;
        for (; i + 4 <= bytes.size(); ++i) {
            if (limit >= 0 && at + int64_t(i) >= limit) return noErr;
            if (bytes[i] != 'O' || std::memcmp(bytes.data() + i, "OggS", 4) != 0) continue;
            bool ok = false;
            const int64_t offset = at + int64_t(i);
            if (OSStatus st = ReadOggPage(w, offset, page, &ok); st != noErr) return st;
            if (ok) {
                *found = true;
                return noErr;
            }
            // The window moved to the page: look on from just after it.
            if (OSStatus st = w.Get(offset + 1, kSearchStep, &bytes, 4096); st != noErr) return st;
            at = offset + 1;
            // The loop's ++i wraps this to 0, the first byte of the new window.
            i = size_t(-1);
            if (bytes.size() < 4) return noErr;
        }
        // The last three bytes are looked at again, as a pattern may straddle two windows: after
        // 4096 bytes, i is 4093.
        at += int64_t(i);
    }
    return noErr;
}

}  // namespace ddat
