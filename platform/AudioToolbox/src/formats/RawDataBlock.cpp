#include "formats/RawDataBlock.h"

namespace ddat {

bool FindAacEnd(const std::vector<uint8_t>& block, size_t* endBit) {
    size_t last = block.size();
    while (last > 0 && block[last - 1] == 0) --last;
    if (last == 0) return false;
    const uint8_t tail = block[last - 1];
    unsigned lowest = 0;
    while (((tail >> lowest) & 1) == 0) ++lowest;
    const size_t after = last * 8 - lowest;  // one past the block's last set bit
    if (after < 3) return false;
    for (size_t i = after - 3; i < after; ++i)
        if (((block[i / 8] >> (7 - i % 8)) & 1) == 0) return false;
    *endBit = after - 3;
    return true;
}

bool InsertBeforeAacEnd(std::vector<uint8_t>& block, const BitWriter& elements) {
    size_t end = 0;
    if (!FindAacEnd(block, &end)) return false;
    BitWriter w;
    w.Append(block.data(), end);
    w.Append(elements);
    w.Put(kAacIdEnd, 3);
    block = w.Take();
    return true;
}

}  // namespace ddat
