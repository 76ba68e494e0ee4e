// A broadcast WAVE's start as timecode: the 'bext' chunk's time reference (samples since
// midnight) at the rate iXML names (TIMECODE_RATE, TIMECODE_FLAG), else at 25 frames a
// second, non-drop, as assumed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "containers/shared/Container.h"

namespace ddat {

// The time reference of a 'bext' body; nothing when it is too short to hold one.
std::optional<uint64_t> BextTimeReference(std::span<const uint8_t> bext);

// The timecode rate an iXML document states.
struct IxmlRate {
    uint32_t numerator = 0;
    uint32_t denominator = 1;
    bool dropFrame = false;
};
std::optional<IxmlRate> IxmlTimecodeRate(std::string_view xml);

// samples since midnight at sampleRate as timecode; nothing for a time of a day or more, or a
// rate that says nothing.
std::optional<StartTimecode> BwfTimecode(uint64_t samples, double sampleRate,
                                         const std::optional<IxmlRate>& rate);

}  // namespace ddat
