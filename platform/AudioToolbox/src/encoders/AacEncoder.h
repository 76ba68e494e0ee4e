// AAC LC through libavcodec's own AAC encoder.
#pragma once

#include <memory>

#include "core/AudioEncoder.h"

namespace ddat {

// The encoder's delay: the leading frames of silence before the input in the decoded output.
constexpr uint32_t kAacEncoderDelay = 1024;

// An encoder for an 'aac ' description (AAC LC, 1024 frames per packet) at one of the MPEG-4
// rates, with 1 to 6 or 8 channels; null and 'fmt?' for anything else.
std::unique_ptr<AudioEncoder> MakeAacEncoder(const AudioStreamBasicDescription& out,
                                             OSStatus* status);

}  // namespace ddat
