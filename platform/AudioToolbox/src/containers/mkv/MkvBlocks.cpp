/*
 * Splits a block's body into frames. ParseMkvBlockHead reads the fixed start and records its
 * length, which ParseMkvLacing needs to find the lacing data; the frames it returns are offsets
 * and sizes in that body, not copies.
 */
#include "containers/mkv/MkvBlocks.h"

#include "containers/mkv/Ebml.h"
#include "core/ByteCursor.h"

namespace ddat {

bool ParseMkvBlockHead(std::span<const uint8_t> body, MkvBlockHead* head) {
    ByteCursor c(body);
    uint32_t length = 0;
    uint16_t ts = 0;
    if (!ReadEbmlVint(c, &head->track, &length) || !c.BE16(&ts) || !c.U8(&head->flags))
        return false;
    // The timestamp is signed: 0xFFFF is one tick before the cluster's.
    head->timestamp = int16_t(ts);
    head->headerBytes = uint32_t(c.Position());
    return true;
}

bool ParseMkvLacing(std::span<const uint8_t> body, const MkvBlockHead& head,
                    std::vector<MkvFrame>* frames) {
    frames->clear();
    ByteCursor c(body);
    if (!c.Skip(head.headerBytes)) return false;
    const uint8_t lacing = (head.flags >> 1) & 3;
    if (lacing == 0) {
        frames->push_back(MkvFrame{head.headerBytes, uint32_t(c.Remaining())});
        return true;
    }
    uint8_t countLess1 = 0;
    if (!c.U8(&countLess1)) return false;
    // The byte stores one less than the count, so count is 1 to 256 and the division below never
    // meets zero.
    const size_t count = size_t(countLess1) + 1;
    std::vector<uint64_t> sizes;
    if (lacing == 1) {  // Xiph: runs of 255
        for (size_t i = 0; i + 1 < count; ++i) {
            uint64_t size = 0;
            // A byte of 255 means more follows: 255, 255, 90 is 600, and an exact 255 is written
            // 255, 0.
            for (uint8_t v = 255; v == 255;) {
                if (!c.U8(&v)) return false;
                size += v;
            }
            sizes.push_back(size);
        }
    } else if (lacing == 3) {  // EBML: the first size, then signed differences
        uint64_t size = 0;
        uint32_t n = 0;
        if (count > 1) {
            if (!ReadEbmlVint(c, &size, &n)) return false;
            sizes.push_back(size);
        }
        for (size_t i = 1; i + 1 < count; ++i) {
            uint64_t raw = 0;
            if (!ReadEbmlVint(c, &raw, &n)) return false;
            // Differences are stored with a bias that depends on their length: in one byte it is
            // 63, so raw 62 means -1.
            const int64_t diff = int64_t(raw) - int64_t((1ull << (7 * n - 1)) - 1);
            const int64_t next = int64_t(sizes.back()) + diff;
            if (next < 0) return false;
            sizes.push_back(uint64_t(next));
        }
    } else {  // fixed: equal parts
        if (c.Remaining() % count != 0) return false;
        sizes.assign(count - 1, c.Remaining() / count);
    }
    uint64_t used = 0;
    for (uint64_t s : sizes) used += s;
    if (used > c.Remaining()) return false;
    // The last frame's size is not stored for any lacing; it takes what remains.
    sizes.push_back(c.Remaining() - used);
    // The cursor now stands past the lace sizes, where the first frame begins.
    uint64_t at = c.Position();
    for (uint64_t s : sizes) {
        frames->push_back(MkvFrame{uint32_t(at), uint32_t(s)});
        at += s;
    }
    return true;
}

}  // namespace ddat
