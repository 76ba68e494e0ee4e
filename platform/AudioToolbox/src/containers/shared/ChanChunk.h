// The 'chan' record of CAF and of QuickTime sample entries: an AudioChannelLayout stored
// big-endian, every field 32 bits.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace ddat {

// The record as the native AudioChannelLayout; empty for a damaged one (it is left out).
std::vector<uint8_t> NativeChannelLayout(std::span<const uint8_t> chan);

}  // namespace ddat
