// The encoding side of AudioFormat: 'acof' (the formats with an encoder) and, for one format,
// 'avnc' (channel counts), 'aecl' (layout tags) and 'aesr' (sample rates).
#pragma once

#include <cstddef>
#include <vector>

#include <AudioToolbox/AudioFormat.h>

namespace ddat {

bool IsEncodeFormatProperty(AudioFormatPropertyID id);

// The value as bytes, made of items of *itemSize bytes (a read returns the whole items that
// fit); 'fmt?' for a format without an encoder, '!spc' when the specifier is not a stream
// description.
OSStatus EncodeFormatProperty(AudioFormatPropertyID id, UInt32 specifierSize, const void* specifier,
                              std::vector<uint8_t>* bytes, size_t* itemSize);

}  // namespace ddat
