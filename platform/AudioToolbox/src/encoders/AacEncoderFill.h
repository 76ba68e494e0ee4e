// Stuffing for AAC raw data blocks: fill elements, which every decoder skips, so that a stream
// whose content needs fewer bits than asked for still carries the bit rate asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ddat {

// Grows block to at most `size` bytes with fill elements placed before its END element, as
// close to `size` as the elements allow. False, with block untouched, when block does not end
// with an END element and zero alignment bits, or there is no room for one element.
bool AppendAacFill(std::vector<uint8_t>& block, size_t size);

}  // namespace ddat
