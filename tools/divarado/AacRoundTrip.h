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
// decodes the file back with the Decoder and reports each check through check. `format` is
// the Encoder's format code: AAC-LC, HE-AAC ('AAC1') or HE-AAC v2 ('AAC2').
using DemoCheck = std::function<void(bool ok, const std::string& what)>;
void RunAACRoundTrip(const std::filesystem::path& dir, const std::vector<std::int16_t>& signal,
                     std::uint32_t rate, const DemoCheck& check, int format);

}  // namespace divarado
