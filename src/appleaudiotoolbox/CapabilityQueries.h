// What the encoder behind a host format code accepts: extensions, the channel layout for a
// channel count, sample rates and bit rates. Failures give empty answers.
#pragma once

#include <cstdint>

#include <AudioToolbox/CoreAudioTypes.h>

#include "appleaudiotoolbox/FormatVariants.h"
#include "appleaudiotoolbox/WritableFormatCatalogue.h"
#include "host/moxcore/String.h"
#include "host/moxmediatypes/ChannelLayout.h"

namespace appleaudiotoolbox {

// Host format codes.
enum : std::uint32_t {
    kEncoderFormat_AAC = 0x41414320,       // 'AAC '
    kEncoderFormat_AAC_HE = 0x41414331,    // 'AAC1'
    kEncoderFormat_AAC_HEv2 = 0x41414332,  // 'AAC2'
};
constexpr std::uint32_t kNoEncoderFormat = 0xFFFFFFFF;

struct EncoderFormatIDs {
    std::uint32_t fileType = kNoEncoderFormat;
    std::uint32_t formatID = kNoEncoderFormat;
};

// 'adts' with 'aac ', 'aach' or 'aacp' for the three AAC codes; 0xFFFFFFFF for both else.
EncoderFormatIDs MapEncoderFormatCode(std::int32_t format);

// The applicable bit rates (bits per second) of the format's first variant in the catalogue
// for mode 0, 1 or 2. With a target (the format at a sample rate and channel count), they are
// probed again from linear PCM of that rate and count, falling back to the catalogue's list
// when the probe gives none.
moxcore::Vector<AudioValueRange> GetFormatBitRates(std::uint32_t fileType, std::uint32_t formatID,
                                                   std::uint32_t mode,
                                                   const AudioStreamBasicDescription* target);
moxcore::Vector<AudioValueRange> GetFormatBitRates(WritableFormatCatalogue& catalogue,
                                                   std::uint32_t fileType, std::uint32_t formatID,
                                                   std::uint32_t mode,
                                                   const AudioStreamBasicDescription* target);

OrderedSet<moxcore::UTF8String> GetSupportedExtensions(std::int32_t format);
moxmediatypes::ChannelLayout GetSupportedChannelLayout(std::int32_t format,
                                                       std::int32_t channelCount);
moxcore::Vector<std::int32_t> GetSupportedSampleRates(std::int32_t format);  // Hz
moxcore::Vector<std::int32_t> GetSupportedBitRates(std::int32_t format, std::int32_t mode,
                                                   std::int32_t sampleRate,
                                                   std::int32_t channelCount);  // kbit/s

}  // namespace appleaudiotoolbox
