// What the encoder of one data format within one file type accepts, one record per stream
// description the platform lists: bit rates by control mode, VBR, channels, layouts, rates.
#pragma once

#include <cstdint>
#include <functional>
#include <set>

#include <AudioToolbox/CoreAudioTypes.h>

#include "host/moxcore/String.h"
#include "host/moxmediatypes/ChannelLayout.h"

namespace appleaudiotoolbox {

template <class T>
using OrderedSet = std::set<T, std::less<T>, moxcore::allocator::RecyclingAllocator<T>>;

// Bit-rate control modes, the platform's values.
using BitRateMode = std::uint32_t;
enum : BitRateMode {
    kBitRateMode_Constant = 0,
    kBitRateMode_LongTermAverage = 1,
    kBitRateMode_VariableConstrained = 2,
    kBitRateMode_Variable = 3,
};

struct FormatVariant {
    moxcore::UTF16String description;  // DescribeFormat of the stream description
    // As completed by the platform; mChannelsPerFrame is the encoder's only channel count, or 0.
    AudioStreamBasicDescription streamDescription{};
    moxcore::Vector<AudioValueRange> cbrBitRates;             // bits per second, mode 0
    moxcore::Vector<AudioValueRange> ltaBitRates;             // mode 1
    moxcore::Vector<AudioValueRange> constrainedVbrBitRates;  // mode 2
    bool supportsVbr = false;                                 // mode 3
    OrderedSet<std::uint32_t> channelCounts;
    moxcore::Vector<moxmediatypes::ChannelLayout> channelLayouts;  // in the platform's order
    moxcore::Vector<AudioValueRange> sampleRates;                  // Hz, in the platform's order
};

using FormatVariantList = moxcore::Vector<FormatVariant>;

// One variant per stream description the platform lists for the format in the file type,
// asked afresh; failures shorten what a variant knows, never the list.
void EnumerateFormatVariants(std::uint32_t fileType, std::uint32_t formatID,
                             FormatVariantList& out);

// Fills the variant's bit-rate lists and supportsVbr from a throw-away converter from source
// (16-bit stereo 44100 Hz linear PCM when null) to the variant's stream description. With a
// source, every listed minimum is also tried as the bit rate and dropped when refused.
void ProbeEncoderBitRates(FormatVariant& variant, const AudioStreamBasicDescription* source);

}  // namespace appleaudiotoolbox
