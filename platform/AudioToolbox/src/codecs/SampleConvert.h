// Decoded frames of any libavcodec sample format to interleaved 32-bit float, with the same
// arithmetic as libswresample, so our samples equal ffmpeg's own f32le output.
#pragma once

#include <cstdint>

struct AVFrame;

namespace ddat {

// Writes frame->nb_samples frames of `channels` channels to `out`. Channels the frame lacks
// are silent; channels beyond `channels` are dropped.
void ConvertToInterleavedFloat(const AVFrame* frame, float* out, uint32_t channels);

}  // namespace ddat
