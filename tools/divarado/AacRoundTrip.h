// The demo's AAC round trip.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Cli.h"

namespace divarado {

// The demo's round trip: encodes the interleaved 16-bit stereo signal (rate Hz) to AAC in dir,
// decodes the file back with the Decoder and reports each check through check. `he` takes
// HE-AAC ('AAC1') in place of AAC-LC.
using DemoCheck = std::function<void(bool ok, const std::string& what)>;
void RunAACRoundTrip(const std::filesystem::path& dir, const std::vector<std::int16_t>& signal,
                     std::uint32_t rate, const DemoCheck& check, bool he = false);

}  // namespace divarado
