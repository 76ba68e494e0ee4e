/*
 * Asks AudioToolbox which data formats a file type can hold, in two calls: one for the size of the
 * list, one to fetch it. A failure in either call gives an empty set, so callers cannot tell it
 * from a type with no formats.
 */
#include "DivaradoDudurIzudod/Engine/FileTypeFormats.h"

#include <algorithm>
#include <vector>

#include <AudioToolbox/AudioFile.h>

namespace DivaradoDudurIzudod {

namespace {
constexpr std::uint32_t kFormatDRMS = 0x64726D73;  // 'drms': protected, never decodable
}

std::set<std::uint32_t> ListFileTypeFormats(std::uint32_t fileType) {
    std::set<std::uint32_t> formats;
    UInt32 specifier = fileType;
    UInt32 size = 0;
    if (AudioFileGetGlobalInfoSize(kAudioFileGlobalInfo_AvailableFormatIDs, sizeof specifier,
                                   &specifier, &size) != noErr ||
        size < sizeof(UInt32))
        return formats;
    // Rounds down to whole IDs: a size of 10 makes 2 entries, and the fetch is then offered 8
    // bytes.
    std::vector<UInt32> ids(size / sizeof(UInt32));
    UInt32 read = static_cast<UInt32>(ids.size() * sizeof(UInt32));
    if (AudioFileGetGlobalInfo(kAudioFileGlobalInfo_AvailableFormatIDs, sizeof specifier,
                               &specifier, &read, ids.data()) != noErr)
        return formats;
    // The read may report fewer bytes than the size query did.
    ids.resize(std::min<std::size_t>(ids.size(), read / sizeof(UInt32)));
    for (UInt32 id : ids)
        if (id != kFormatDRMS) formats.insert(id);
    return formats;
}

}  // namespace DivaradoDudurIzudod
