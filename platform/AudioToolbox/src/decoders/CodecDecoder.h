// The compressed formats libavcodec decodes (AAC and its HE layers, MPEG audio, AC-3, E-AC-3,
// ALAC, FLAC, AMR, Opus) behind the converter's Decoder interface, to 32-bit float.
#pragma once

#include <memory>

#include "core/Decoder.h"

namespace ddat {

// A decoder for asbd (its format ID, rate and channel count). Formats that need a magic cookie
// (ALAC, FLAC, Opus of more than two channels) can be created without one; they decode once
// 'dmgc' has given it.
std::unique_ptr<Decoder> MakeCodecDecoder(const AudioStreamBasicDescription& asbd,
                                          OSStatus* status);

}  // namespace ddat
