/*
 * Rewrites a big-endian channel layout record as the same sequence of 32-bit words in the
 * machine's byte order, and returns nothing for one that is cut short.
 */
#include "containers/shared/ChanChunk.h"

#include <cstring>

#include <AudioToolbox/AudioFile.h>

#include "core/ByteCursor.h"

namespace ddat {

std::vector<uint8_t> NativeChannelLayout(std::span<const uint8_t> chan) {
    // Tag, bitmap and count, then 20 bytes per channel description.
    ByteCursor c(chan);
    uint32_t head[3];
    if (!c.BE32(&head[0]) || !c.BE32(&head[1]) || !c.BE32(&head[2])) return {};
    const uint32_t n = head[2];
    // Dividing what remains, instead of multiplying n, cannot overflow and bounds the allocation
    // below by the input's size.
    if (n > c.Remaining() / 20) return {};
    std::vector<uint8_t> layout(DD_AudioChannelLayoutSize(n));
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(layout.data() + at, &v, 4); };
    for (size_t i = 0; i < 3; ++i) put32(4 * i, head[i]);
    for (size_t at = 12; at < layout.size(); at += 4) {
        uint32_t v = 0;
        if (!c.BE32(&v)) return {};
        put32(at, v);
    }
    return layout;
}

}  // namespace ddat
