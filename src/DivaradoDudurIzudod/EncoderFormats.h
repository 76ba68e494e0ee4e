// What the platform can write and read, for tools that list it: the writable file types with
// their names, extensions and encodable data formats (each with its variants, as the encoder
// sees them), and the readable file types with the data formats they hold.
#pragma once

#include <cstdint>

#include "DivaradoDudurIzudod/Export.h"
#include "host/moxcore/String.h"
#include "host/moxmediatypes/ChannelLayout.h"

namespace DivaradoDudurIzudod {

struct ValueRange {
    double minimum = 0;
    double maximum = 0;
};

// One stream description an encoder writes, and what the encoder takes for it.
struct FormatVariantInfo {
    moxcore::UTF16String description;
    double sampleRate = 0;  // 0: any
    std::uint32_t formatID = 0;
    std::uint32_t formatFlags = 0;
    std::uint32_t framesPerPacket = 0;
    std::uint32_t channelsPerFrame = 0;  // the encoder's only channel count, or 0
    std::uint32_t bitsPerChannel = 0;
    moxcore::Vector<ValueRange> cbrBitRates;  // bits per second, for 44100 Hz stereo
    moxcore::Vector<ValueRange> ltaBitRates;
    moxcore::Vector<ValueRange> constrainedVbrBitRates;
    bool supportsVbr = false;
    moxcore::Vector<std::uint32_t> channelCounts;
    moxcore::Vector<moxmediatypes::ChannelLayout> channelLayouts;
    moxcore::Vector<ValueRange> sampleRates;  // Hz
};

struct DataFormatInfo {
    std::uint32_t formatID = 0;
    moxcore::Vector<FormatVariantInfo> variants;  // none for readable types
};

struct FileTypeInfo {
    std::uint32_t fileType = 0;
    moxcore::UTF16String name;
    moxcore::Vector<moxcore::UTF8String> extensions;  // without the dot, in byte order
    moxcore::Vector<DataFormatInfo> formats;          // in ascending order of format ID
};

// The writable types that have an encodable format, from the catalogue the Encoder uses.
DIVARADO_API moxcore::Vector<FileTypeInfo> GetWritableFileTypes();
// Every type the platform reads, with the formats it can hold.
DIVARADO_API moxcore::Vector<FileTypeInfo> GetReadableFileTypes();

}  // namespace DivaradoDudurIzudod
