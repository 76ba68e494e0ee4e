// The object behind an AudioFileID: the byte source, the container parsed from it and the
// reader of the track being read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <AudioToolbox/AudioFile.h>

#include "audiofile/ContainerRegistry.h"
#include "core/ByteSource.h"
#include "core/TrackReader.h"

struct OpaqueAudioFileID {
    std::unique_ptr<ddat::ByteSource> source;
    ddat::OpenedContainer container;            // parsed from source
    std::unique_ptr<ddat::TrackReader> reader;  // the track read, through source
    size_t track = 0;                           // its index in the container's table
    uint32_t wraps = 0;  // ExtAudioFiles reading through reader: it may not be replaced
};

namespace ddat {

// The answer to one AudioFile property, as bytes.
struct PropertyValue {
    std::vector<uint8_t> bytes;
    // 0 for a fixed-size property (the offered size must equal bytes.size()); otherwise
    // the size of one item, and a read returns the whole items that fit.
    uint32_t itemSize = 0;
    // Bytes before the first item (the header of an AudioChannelLayout).
    uint32_t headerSize = 0;
};

// Why the calling thread's last open was refused ('ddrf'); empty when it was not, or when a
// failed read's status says it. Each open sets it.
const std::string& OpenRefusal();

// 'pty?' for a property the file does not have.
OSStatus GetFileProperty(const OpaqueAudioFileID& file, AudioFilePropertyID id,
                         PropertyValue* value);

}  // namespace ddat
