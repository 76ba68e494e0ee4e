// The 'chan' record of CAF and of QuickTime sample entries: an AudioChannelLayout stored
// big-endian, every field 32 bits.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include <AudioToolbox/AudioFile.h>

#include "core/ByteCursor.h"

namespace ddat {

// The record as the native AudioChannelLayout; empty for a damaged one (it is left out).
inline std::vector<uint8_t> NativeChannelLayout(std::span<const uint8_t> chan) {
    // Tag, bitmap and count, then 20 bytes per channel description.
    ByteCursor c(chan);
    uint32_t head[3];
    if (!c.BE32(&head[0]) || !c.BE32(&head[1]) || !c.BE32(&head[2])) return {};
    const uint32_t n = head[2];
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
