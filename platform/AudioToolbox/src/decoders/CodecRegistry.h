// The data formats we know: their names ('fnam'), how to complete a description ('fmti'),
// whether and how they decode ('acif', AudioConverterNew). AudioFormat and AudioConverter
// both consult this one table, so a format is decodable in both or in neither.
#pragma once

#include <memory>
#include <span>
#include <string>

#include <AudioToolbox/CoreAudioTypes.h>

#include "core/Decoder.h"

namespace ddat {

struct CodecEntry {
    AudioFormatID formatID;
    // The readable name of a description of this format, UTF-8 ("16-bit Integer (Little
    // Endian)", "µLaw 2:1").
    std::string (*name)(const AudioStreamBasicDescription& asbd);
    // Fills the fields a description leaves at 0 ('fmti'); false when it cannot be completed.
    bool (*complete)(AudioStreamBasicDescription& asbd);
    // A decoder to linear PCM. Null for linear PCM itself, which the converter reads directly.
    std::unique_ptr<Decoder> (*makeDecoder)(const AudioStreamBasicDescription& asbd,
                                            OSStatus* status);
    bool decodes;  // listed in 'acif'
};

// The entry of a format, or null.
const CodecEntry* FindCodecEntry(AudioFormatID format);
// Every entry, in 'acif' order.
std::span<const CodecEntry> CodecEntries();

}  // namespace ddat
