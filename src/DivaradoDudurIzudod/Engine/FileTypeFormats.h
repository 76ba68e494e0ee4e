// The data formats AudioToolbox lists for a file type: the engine asks whether a demuxed
// stream's format can be opened under its hint at all.
#pragma once

#include <cstdint>
#include <set>

namespace DivaradoDudurIzudod {

// The format IDs of fileType's 'fmid' global info, without 'drms'; empty when the platform
// lists none or cannot be asked.
std::set<std::uint32_t> ListFileTypeFormats(std::uint32_t fileType);

}  // namespace DivaradoDudurIzudod
