// A file decoded whole through the Decoder, as the host reads it, for the timeline tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace timelinetest {

struct Decoded {
    std::int64_t duration = 0;
    std::uint32_t channels = 0;
    std::vector<float> samples;  // interleaved
};

// Opens path (a failure fails the test) and reads every frame of its length.
Decoded DecodeWhole(const std::string& path);

}  // namespace timelinetest
