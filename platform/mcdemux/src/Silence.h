// A frame that decodes to silence, with the parameters of a stream's own frames, to stand in
// for audio the container lost.
#pragma once

#include <cstdint>

#include "FrameHeader.h"
#include "Memory.h"

namespace mcdemux {

// model is one whole frame of the stream (its header decides rate, channels, bit rate).
// Fills out with one silent frame and *samples with its length; false when none can be made.
bool MakeSilentFrame(Syntax syntax, const uint8_t* model, size_t size, Vec<uint8_t>* out,
                     uint32_t* samples);

}  // namespace mcdemux
