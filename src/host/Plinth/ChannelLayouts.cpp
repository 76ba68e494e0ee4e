/*
 * Defines the two shared layouts by channel count and copies a layout's labels into a caller's
 * array.
 */
#include "host/Plinth/ChannelLayouts.h"

namespace Plinth {

const moxmediatypes::ChannelLayout kAudioChannelLayout_Stereo =
    moxmediatypes::CreateMultichannelLayout(2);
const moxmediatypes::ChannelLayout kAudioChannelLayout_51 =
    moxmediatypes::CreateMultichannelLayout(6);

void BEToSDKAudioChannelLayout(const moxmediatypes::ChannelLayout& layout, int& ioChannelCount,
                               TkAudioChannelLabel* labels) {
    // A negative capacity or null labels counts as zero, so nothing is written and ioChannelCount
    // becomes 0.
    int count = ioChannelCount < 0 || !labels ? 0 : ioChannelCount;
    if (static_cast<std::size_t>(count) > layout.size()) count = static_cast<int>(layout.size());
    for (int i = 0; i < count; ++i) labels[i] = layout[static_cast<std::size_t>(i)].label;
    ioChannelCount = count;
}

}  // namespace Plinth
