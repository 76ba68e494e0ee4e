// AAC raw data blocks as encoders hand them out: their elements, then ID_END (three set bits)
// and zero bits to the byte boundary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/BitWriter.h"

namespace ddat {

constexpr uint32_t kAacIdSce = 0;  // single_channel_element
constexpr uint32_t kAacIdCpe = 1;  // channel_pair_element
constexpr uint32_t kAacIdLfe = 3;  // lfe_channel_element
constexpr uint32_t kAacIdFil = 6;  // fill_element
constexpr uint32_t kAacIdEnd = 7;

// Where the block's ID_END starts, in bits; false when the block does not end with ID_END and
// zero alignment bits.
bool FindAacEnd(const std::vector<uint8_t>& block, size_t* endBit);

// Puts `elements` between the block's last element and its ID_END, and aligns it again. False,
// with the block untouched, when FindAacEnd finds no ID_END.
bool InsertBeforeAacEnd(std::vector<uint8_t>& block, const BitWriter& elements);

// A block of silence for a channel configuration (1 to 7): its elements in their order, each
// channel a long window without scalefactor bands, then ID_END; empty for other configurations.
std::vector<uint8_t> SilentAacBlock(unsigned channelConfig);

}  // namespace ddat
