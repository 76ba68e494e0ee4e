// LOAS, the low-overhead framing of LATM-multiplexed AAC (.loas, .latm, also in transport
// streams): each frame is an 11-bit sync word, a 13-bit length and one AudioMuxElement.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/AudioSpecificConfig.h"

namespace ddat {

constexpr size_t kLoasHeaderSize = 3;

// The whole frame's size (header included), or 0 when `p` (kLoasHeaderSize bytes) does not
// start a LOAS frame.
uint32_t LoasFrameBytes(const uint8_t* p);

// Reads the AudioSpecificConfig of the StreamMuxConfig in the LOAS frame at `frame` (`size`
// bytes). False when the frame uses the previous frame's configuration or carries one we do
// not read (several programs or layers, audioMuxVersionA 1).
bool ParseLatmConfig(const uint8_t* frame, size_t size, AudioSpecificConfig& out);

// The raw AAC access unit of a LOAS frame (one program, one layer, one subframe, payload
// lengths in bytes, as encoders write LATM). False for a frame that is not of that form.
bool LatmPayload(const uint8_t* frame, size_t size, std::vector<uint8_t>* au);

}  // namespace ddat
