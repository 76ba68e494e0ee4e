// Frames of a stream whose channel count changes mid-stream (an MP3 going from mono to
// stereo) brought to the count the stream opened with.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ddat {

// Interleaved `frames` of `inChannels` to `outChannels`. More channels are folded down,
// channel j into channel j modulo outChannels, the sums scaled by sqrt(out / in) so that
// the power stays (stereo to mono is (L + R) times sqrt(1/2), as libswresample mixes it);
// fewer are copied up, channel c taking channel c modulo inChannels.
void FoldChannels(const float* in, uint32_t inChannels, float* out, uint32_t outChannels,
                  size_t frames);

}  // namespace ddat
