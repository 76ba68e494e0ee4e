// Readable names of channel layouts ('lonm'): "Stereo (L R)", "5.1 (L R C LFE Ls Rs)", or
// the labels in channel order ("L R C").
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <AudioToolbox/CoreAudioTypes.h>

namespace ddat {

// The name of the AudioChannelLayout record at layout (size bytes), UTF-8; empty when the
// layout has no name (an unknown tag, no channels) or the record is shorter than it says.
std::string ChannelLayoutName(const void* layout, size_t size);

// The channel labels of a layout tag, in channel order (the Mono tag gives the Mono label);
// false for a tag without a fixed order.
bool LabelsOfLayoutTag(AudioChannelLayoutTag tag, std::vector<AudioChannelLabel>* labels);

}  // namespace ddat
