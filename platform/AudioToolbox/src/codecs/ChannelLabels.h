// Channel order of decoded audio as CoreAudio channel labels and, where one fits, a layout tag.
#pragma once

#include <AudioToolbox/CoreAudioTypes.h>

#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace ddat {

// Labels of the channels of `layout`, in its order.
std::vector<AudioChannelLabel> ChannelLabelsOf(const AVChannelLayout& layout);

// The standard layout tag whose channel order is exactly `labels`, else
// kAudioChannelLayoutTag_UseChannelDescriptions.
AudioChannelLayoutTag LayoutTagForLabels(const std::vector<AudioChannelLabel>& labels);

}  // namespace ddat
