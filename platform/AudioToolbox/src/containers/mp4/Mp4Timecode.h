// The start timecode of a QuickTime movie: its timecode track ('tmcd' handler and sample
// entry: flags, timescale, frame duration, frames a second) and the frame count of its first
// sample.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "containers/shared/Container.h"
#include "core/ByteSource.h"

namespace ddat {

std::optional<StartTimecode> FindMp4Timecode(std::span<const uint8_t> moov, ByteSource& source);

}  // namespace ddat
