// Matroska's blocks: a track number, a timestamp relative to the cluster's, flags, and one
// frame or several laced (Xiph, EBML or fixed-size lacing).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace ddat {

struct MkvFrame {
    uint32_t offset = 0;  // in the block's body
    uint32_t size = 0;
};

struct MkvBlockHead {
    uint64_t track = 0;
    int16_t timestamp = 0;  // relative to the cluster's
    uint8_t flags = 0;
    uint32_t headerBytes = 0;
};

// The header at the start of a block's body; false when it does not parse.
bool ParseMkvBlockHead(std::span<const uint8_t> body, MkvBlockHead* head);

// The frames of a block's whole body; false when the lacing's sizes exceed the block.
bool ParseMkvLacing(std::span<const uint8_t> body, const MkvBlockHead& head,
                    std::vector<MkvFrame>* frames);

}  // namespace ddat
