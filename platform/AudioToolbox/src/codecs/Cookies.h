// Magic cookies as the files store them, turned into the configuration bytes the decoders take.
#pragma once

#include <AudioToolbox/CoreAudioTypes.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/Adts.h"  // Mpeg4RateIndex, for the writers of configurations

namespace ddat {

// The decoder configuration for `formatID` from a cookie (which may be empty). For AAC the
// AudioSpecificConfig (from an ES descriptor, an 'esds' box or a bare config; made from the
// description when there is no cookie); for ALAC the 36-byte 'alac' box; for FLAC the 34-byte
// STREAMINFO. False when the cookie is required and unusable.
bool DecoderConfigFromCookie(const AudioStreamBasicDescription& format, const uint8_t* cookie,
                             size_t size, std::vector<uint8_t>& config);

}  // namespace ddat
