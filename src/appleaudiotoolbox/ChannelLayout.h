// Channel layouts between CoreAudio and the host: labels, layout tags, bitmaps and label lists.
#pragma once

#include <cstddef>
#include <cstdint>

#include <AudioToolbox/CoreAudioTypes.h>
#include <CoreAudioUtility/CAAudioChannelLayout.h>

#include "host/moxmediatypes/ChannelLayout.h"

namespace appleaudiotoolbox {

// CoreAudio label written for host label h (100 <= h <= 137) at index h - 100; 400
// (discrete) for 120 .. 128.
constexpr std::size_t kHostToATChannelLabelCount = 38;
extern const std::uint32_t kHostToATChannelLabel[kHostToATChannelLabelCount];

// The host label of a CoreAudio label; 0 for every label without a host position.
std::uint32_t ToHostChannelLabel(std::uint32_t coreAudioLabel);

// The host layout a CoreAudio layout describes: its descriptions, its bitmap (bits 0 to 17),
// mono, one of the fixed tags, or n discrete channels for an unknown tag with n channels.
// Anything else gives an empty layout. Descriptions are read only when the tag says so.
moxmediatypes::ChannelLayout ToHostChannelLayout(const AudioChannelLayout& layout);
// The same for a record of byteSize bytes (a property read from a file): descriptions that
// the record claims but does not hold are not read, and a record shorter than its header gives
// an empty layout.
moxmediatypes::ChannelLayout ToHostChannelLayout(const AudioChannelLayout& layout,
                                                 std::size_t byteSize);

// The CoreAudio layout for a host layout: the Mono tag for the host's mono layout, else one
// description per channel.
CAAudioChannelLayout ToATChannelLayout(const moxmediatypes::ChannelLayout& hostLayout);

}  // namespace appleaudiotoolbox
