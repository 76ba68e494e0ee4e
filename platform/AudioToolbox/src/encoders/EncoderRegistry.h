// The formats we encode linear PCM into ('acof'), what each encoder takes ('avnc', 'aecl',
// 'aesr') and how to make one (AudioConverterNew). Linear PCM itself is written as it comes and
// has no entry here.
#pragma once

#include <initializer_list>
#include <memory>
#include <span>

#include <AudioToolbox/CoreAudioTypes.h>

#include "core/AudioEncoder.h"

namespace ddat {

struct EncoderEntry {
    AudioFormatID formatID;
    std::initializer_list<UInt32> channelCounts;  // 'avnc'
    // 'aecl', in the encoder's channel orders: for each channel count, the first tag is the
    // order it takes by default; a later tag of the same count holds other channels in the
    // same positions.
    std::initializer_list<AudioChannelLayoutTag> layoutTags;
    std::initializer_list<Float64> sampleRates;  // 'aesr', one value each
    // An encoder to `out`, whose rate and channel count are set; null and a status when the
    // description is one it cannot make.
    std::unique_ptr<AudioEncoder> (*make)(const AudioStreamBasicDescription& out, OSStatus* status);
};

// The entry of a format, or null.
const EncoderEntry* FindEncoderEntry(AudioFormatID format);
// Every entry, in 'acof' order.
std::span<const EncoderEntry> EncoderEntries();

}  // namespace ddat
