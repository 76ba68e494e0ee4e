// HE-AAC (AAC LC core at half the rate + spectral band replication): libavcodec's AAC encoder
// codes the core, our own SBR encoder the high band, in a fill element of each raw data block.
#pragma once

#include <memory>
#include <vector>

#include "core/AudioEncoder.h"

namespace ddat {

// The encoder's delay at the output rate: the core's 1024 frames at half the rate, the
// decimator's and the decoder's QMF banks' delays.
extern const uint32_t kHeAacEncoderDelay;

// The output rates HE-AAC is offered at (a core at half of each).
inline constexpr double kHeAacRates[] = {16000, 22050, 24000, 32000, 44100, 48000};
bool IsHeAacRate(double rate);

// The bit rates offered at an output rate and channel count (bits per second, ascending).
std::vector<uint32_t> HeAacBitRates(double rate, uint32_t channels);

// The bit rates offered for HE-AAC v2 (stereo as a mono element with parametric stereo).
std::vector<uint32_t> HeAacV2BitRates(double rate);

// An encoder for an 'aach' description (2048 frames per packet) at one of those rates with one,
// two or six channels (5.1: SBR on each element, the LFE plain), or an 'aacp' one with two;
// null and 'fmt?' for anything else.
std::unique_ptr<AudioEncoder> MakeHeAacEncoder(const AudioStreamBasicDescription& out,
                                               OSStatus* status);

}  // namespace ddat
