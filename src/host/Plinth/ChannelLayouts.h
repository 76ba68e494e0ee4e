// The host's canonical channel layouts and their conversion to the SDK's channel labels.
#pragma once

#include "host/HostExport.h"
#include "host/moxmediatypes/ChannelLayout.h"
#include "host/sdk/ImporterRecords.h"

namespace Plinth {

using ::TkAudioChannelLabel;

// {100, 101}
MOX_API extern const moxmediatypes::ChannelLayout kAudioChannelLayout_Stereo;
// {100, 101, 102, 103, 104, 105}: L R C LFE Ls Rs
MOX_API extern const moxmediatypes::ChannelLayout kAudioChannelLayout_51;

// Writes the SDK label of each channel of layout into labels, at most ioChannelCount of them
// (the capacity of labels), and sets ioChannelCount to the number written. Entries past that
// are left as they were. SDK labels use the host label numbers.
MOX_API void BEToSDKAudioChannelLayout(const moxmediatypes::ChannelLayout& layout,
                                       int& ioChannelCount, TkAudioChannelLabel* labels);

}  // namespace Plinth
