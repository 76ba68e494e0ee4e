// MPEG-4 AudioSpecificConfig: the AAC decoder configuration a cookie carries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ddat {

struct AudioSpecificConfig {
    uint8_t objectType = 0;   // core object type (2 for AAC LC)
    uint32_t sampleRate = 0;  // core sampling rate
    uint8_t channelConfig = 0;
    bool sbr = false;            // SBR signalled explicitly (HE-AAC)
    bool ps = false;             // parametric stereo signalled explicitly (HE-AAC v2)
    uint32_t extensionRate = 0;  // output rate with SBR, when signalled
    bool frameLength960 = false;

    bool operator==(const AudioSpecificConfig&) const = default;
};

// Parses an AudioSpecificConfig, including explicit (hierarchical) SBR/PS signalling and the
// backward-compatible extension after a GASpecificConfig.
bool ParseAudioSpecificConfig(const uint8_t* data, size_t size, AudioSpecificConfig& out);

// A two-byte AudioSpecificConfig for an AAC object type, rate index and channel configuration
// (GASpecificConfig with 1024-sample frames, no core coder, no extension).
std::vector<uint8_t> MakeAudioSpecificConfig(unsigned objectType, unsigned rateIndex,
                                             unsigned channelConfig);

// The explicit (hierarchical) signalling of HE-AAC: the SBR object type (5), or parametric
// stereo (29) with `ps`, at the core's rate index, then the output rate index and an AAC LC
// core of that channel configuration.
std::vector<uint8_t> MakeExplicitSbrConfig(bool ps, unsigned coreRateIndex, unsigned channelConfig,
                                           unsigned outputRateIndex);

}  // namespace ddat
