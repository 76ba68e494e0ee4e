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
// STREAMINFO; for Opus an OpusHead with no pre-skip (priming is the reader's to drop). False when
// the cookie is required and unusable.
bool DecoderConfigFromCookie(const AudioStreamBasicDescription& format, const uint8_t* cookie,
                             size_t size, std::vector<uint8_t>& config);

// What an Opus identification header says: OpusHead (little-endian, after its magic), or the
// contents of an ISO 'dOps' box (big-endian, version 0).
struct OpusHeader {
    uint8_t channels = 0;
    uint16_t preSkip = 0;    // frames at 48 kHz the decoder's output starts with: priming
    uint32_t inputRate = 0;  // the encoder's input, for information only
    int16_t outputGain = 0;  // dB in Q7.8, applied by the decoder
    uint8_t mappingFamily = 0;
    uint8_t streams = 1;
    uint8_t coupledStreams = 0;
    uint8_t mapping[255] = {};  // channel to decoded stream channel (255: silent)
};
// False for a header that is cut short or inconsistent: no channels, more than two without a
// mapping table, more than eight in family 1, a stream count or mapping that does not add up.
bool ParseOpusHeader(const uint8_t* cookie, size_t size, OpusHeader* header);

}  // namespace ddat
