// Readable names of data formats, file types and channel layouts: the platform's own names,
// or a localised placeholder (formats, file types) or the host's description (layouts).
#pragma once

#include <cstdint>

#include <AudioToolbox/CoreAudioTypes.h>

#include "host/moxcore/String.h"
#include "host/moxmediatypes/ChannelLayout.h"

namespace appleaudiotoolbox {

// Placeholder keys (@0: the code as four characters, @1: its hexadecimal digits).
extern const char kEmptyFormatDescriptionKey[];
extern const char kUnnamedFileTypeKey[];

// The file type's name and a line break (no line when fileType is 0), then the format's name.
moxcore::UTF16String DescribeFormat(std::uint32_t fileType,
                                    AudioStreamBasicDescription streamDescription);

// The platform's name of a file type; the placeholder when the name is empty, and an empty
// string for type 0 or when the platform cannot be asked.
moxcore::UTF16String GetFileTypeName(std::uint32_t fileType);

// The platform's name of a layout, else the host's own description of it.
moxcore::UTF16String DescribeChannelLayout(const moxmediatypes::ChannelLayout& layout);

}  // namespace appleaudiotoolbox
