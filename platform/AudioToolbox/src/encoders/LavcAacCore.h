// libavcodec's native AAC-LC encoder as both our AAC encoders drive it: the LC encoder itself,
// and the core of HE-AAC under our own SBR and parametric stereo.
#pragma once

#include <AudioToolbox/CoreAudioTypes.h>

#include <cstdint>
#include <functional>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace ddat {

// Allocates *ctx, *frame and *packet, gives the context what both encoders share (planar
// float at `rate`, the channels of `layout`, LC, the encoder's notes below the default log
// level), lets `configure` add the rest (bit rate, cutoff, flags), opens it and sizes the
// frame for blocks of `frames`. On failure all three are freed again: kAudio_MemFullError
// when memory ran out, 'fmt?' when the encoder takes neither the settings nor that block.
OSStatus OpenLavcAac(double rate, uint64_t layout, uint32_t frames,
                     const std::function<void(AVCodecContext&)>& configure, AVCodecContext** ctx,
                     AVFrame** frame, AVPacket** packet);

}  // namespace ddat
