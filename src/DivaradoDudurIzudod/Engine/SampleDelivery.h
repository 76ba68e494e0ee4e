// Decodes a block of frames straight into the host's per-channel buffers, each channel into
// the buffer of the same channel label, with silence where the stream ran out.
#pragma once

#include <cstdint>

#include "DivaradoDudurIzudod/Engine/DecoderEngine.h"

namespace DivaradoDudurIzudod {

// buffers holds one entry per channel of engine.channelLayout (null entries receive
// nothing). True when the reader delivered; result holds the host result code either way.
bool DeliverSamples(DecoderEngine& engine, std::int64_t startFrame, std::uint32_t frames,
                    float** buffers, int& result);

}  // namespace DivaradoDudurIzudod
