// Ogg pages: the capture pattern, a header with a granule position, a serial number and a
// segment table, and a CRC over the whole page. Packets are cut from the segments: a segment
// shorter than 255 bytes ends one, and a packet may go on over the next pages.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "containers/shared/ReadWindow.h"

namespace ddat {

constexpr uint32_t kOggHeaderBytes = 27;
// The largest page: the header, 255 segment sizes, 255 segments of 255 bytes.
constexpr uint32_t kOggMaxPageBytes = kOggHeaderBytes + 255 + 255 * 255;

struct OggPage {
    int64_t offset = 0;  // of its capture pattern
    uint32_t headerBytes = 0;
    uint32_t bodyBytes = 0;
    uint8_t flags = 0;
    int64_t granule = -1;  // -1: no packet ends on the page
    uint32_t serial = 0;
    uint32_t sequence = 0;
    uint8_t segments = 0;
    std::array<uint8_t, 255> lacing{};

    bool Continued() const { return flags & 1; }  // its first packet began on a page before
    bool First() const { return flags & 2; }      // the first page of a logical stream
    bool Last() const { return flags & 4; }       // the last page of a logical stream
    int64_t Body() const { return offset + headerBytes; }
    int64_t End() const { return Body() + bodyBytes; }
    // Whether the page's last packet goes on over the next page.
    bool EndsOpen() const { return segments > 0 && lacing[segments - 1] == 255; }
};

// The page CRC: polynomial 0x04C11DB7, not reflected, from 0, over the page with its CRC
// field as zeros.
uint32_t OggCrc(std::span<const uint8_t> page);

// Reads the page whose capture pattern is at `offset`: false when there is none, it is cut
// short, or its CRC fails (*damaged is then set for a whole page with a wrong CRC).
OSStatus ReadOggPage(ReadWindow& window, int64_t offset, OggPage* page, bool* ok,
                     bool* damaged = nullptr);

// The first whole page with a good CRC at or after `from` and starting before `limit`
// (-1: anywhere); *found says whether there was one.
OSStatus FindOggPage(ReadWindow& window, int64_t from, int64_t limit, OggPage* page, bool* found);

// One packet's part on a page: where it lies and whether the packet ends there.
struct OggPiece {
    int64_t offset = 0;
    uint32_t size = 0;
    bool ends = false;
    bool startsHere = false;  // not the rest of a packet from the page before
};

// Calls piece(OggPiece) for each packet part on the page, in order.
template <typename F>
void ForEachPiece(const OggPage& page, F&& piece) {
    int64_t at = page.Body();
    OggPiece p{at, 0, false, !page.Continued()};
    for (uint8_t i = 0; i < page.segments; ++i) {
        p.size += page.lacing[i];
        if (page.lacing[i] < 255) {
            p.ends = true;
            piece(p);
            at = p.offset + p.size;
            p = OggPiece{at, 0, false, true};
        }
    }
    if (p.size > 0 || (page.segments > 0 && page.lacing[page.segments - 1] == 255)) piece(p);
}

}  // namespace ddat
