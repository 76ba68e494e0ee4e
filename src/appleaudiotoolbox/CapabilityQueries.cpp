/*
 * Answers what the AAC encoders accept for a host format code. Each query first maps the code to a
 * file type and format ID, then looks at the first variant found for that pair and converts its
 * data to host units. Bit rates go further: the rate and channel count are checked through the
 * other queries, and the encoder is then probed again for that target. Codes without a mapping
 * carry a marker value through the same path, and lookups that find nothing give empty results.
 */
#include "appleaudiotoolbox/CapabilityQueries.h"

#include <algorithm>
#include <limits>

#include <AudioToolbox/AudioFile.h>

namespace appleaudiotoolbox {

namespace {

// value truncated toward zero into an int; out-of-range values are pinned, NaN gives 0.
std::int32_t TruncateToInt(double value) {
    // NaN is the only value unequal to itself; it must be caught before the cast, where it would
    // be undefined.
    if (!(value == value)) return 0;
    if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

// 16-bit big-endian linear PCM at the target's sample rate and channel count.
AudioStreamBasicDescription PCMSourceFor(const AudioStreamBasicDescription& target) {
    AudioStreamBasicDescription pcm{};
    pcm.mSampleRate = target.mSampleRate;
    pcm.mFormatID = kAudioFormatLinearPCM;
    pcm.mFormatFlags =
        kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsBigEndian | kAudioFormatFlagIsPacked;
    pcm.mFramesPerPacket = 1;
    pcm.mChannelsPerFrame = target.mChannelsPerFrame;
    pcm.mBitsPerChannel = 16;
    // Two bytes for each 16-bit sample, so stereo has 4-byte frames.
    pcm.mBytesPerFrame = 2 * target.mChannelsPerFrame;
    pcm.mBytesPerPacket = pcm.mBytesPerFrame;
    return pcm;
}

// Picks the variant's list for a bit rate mode. Whether the result is null depends on mode alone,
// which GetFormatBitRates relies on when it calls this for two variants.
const moxcore::Vector<AudioValueRange>* ModeList(const FormatVariant& variant, std::uint32_t mode) {
    switch (mode) {
        case kBitRateMode_Constant:
            return &variant.cbrBitRates;
        case kBitRateMode_LongTermAverage:
            return &variant.ltaBitRates;
        case kBitRateMode_VariableConstrained:
            return &variant.constrainedVbrBitRates;
        default:
            return nullptr;
    }
}

}  // namespace

EncoderFormatIDs MapEncoderFormatCode(std::int32_t format) {
    const std::uint32_t code = static_cast<std::uint32_t>(format);
    EncoderFormatIDs ids;
    // 'AAC ', 'AAC1' and 'AAC2' are 0, 17 and 18 above 'AAC '.
    const std::uint32_t offset = code - kEncoderFormat_AAC;
    // 0x60001 has bits 0, 17 and 18 set, one for each known offset. A code below the first wraps
    // to a huge unsigned offset, and the <= 18 test rejects it and also keeps the shift within
    // range.
    if (offset <= 18 && ((0x60001u >> offset) & 1) != 0) ids.fileType = kAudioFileAAC_ADTSType;
    if (code == kEncoderFormat_AAC)
        ids.formatID = kAudioFormatMPEG4AAC;
    else if (code == kEncoderFormat_AAC_HE)
        ids.formatID = kAudioFormatMPEG4AAC_HE;
    else if (code == kEncoderFormat_AAC_HEv2)
        ids.formatID = kAudioFormatMPEG4AAC_HE_V2;
    // An unknown code matches nothing above, so both fields keep kNoEncoderFormat.
    return ids;
}

moxcore::Vector<AudioValueRange> GetFormatBitRates(WritableFormatCatalogue& catalogue,
                                                   std::uint32_t fileType, std::uint32_t formatID,
                                                   std::uint32_t mode,
                                                   const AudioStreamBasicDescription* target) {
    // Keeps the variants alive for the whole call, since first and stored point into them; the
    // lists are returned as copies.
    const FormatVariantList variants = catalogue.Variants(fileType, formatID);
    if (variants.empty()) return {};
    const FormatVariant& first = variants.front();
    const moxcore::Vector<AudioValueRange>* stored = ModeList(first, mode);
    if (!target) return stored ? *stored : moxcore::Vector<AudioValueRange>();

    // A separate variant takes the probe results, so the stored lists stay intact as the fallback.
    FormatVariant probed;
    probed.streamDescription = first.streamDescription;
    probed.streamDescription.mSampleRate = target->mSampleRate;
    probed.streamDescription.mChannelsPerFrame = target->mChannelsPerFrame;
    // The encoder is fed linear PCM: a converter from the (compressed) target itself to the
    // format would not be made, and the answer would never depend on the rate and channels.
    const AudioStreamBasicDescription source = PCMSourceFor(*target);
    ProbeEncoderBitRates(probed, &source);
    if (!stored) return {};
    // Can't be null here: stored came from the same mode and has just been checked.
    const moxcore::Vector<AudioValueRange>* fresh = ModeList(probed, mode);
    return !fresh->empty() ? *fresh : *stored;
}

moxcore::Vector<AudioValueRange> GetFormatBitRates(std::uint32_t fileType, std::uint32_t formatID,
                                                   std::uint32_t mode,
                                                   const AudioStreamBasicDescription* target) {
    return GetFormatBitRates(ProcessCatalogue(), fileType, formatID, mode, target);
}

OrderedSet<moxcore::UTF8String> GetSupportedExtensions(std::int32_t format) {
    OrderedSet<moxcore::UTF8String> extensions;
    GetFileTypeExtensions(MapEncoderFormatCode(format).fileType, extensions);
    return extensions;
}

moxmediatypes::ChannelLayout GetSupportedChannelLayout(std::int32_t format,
                                                       std::int32_t channelCount) {
    const EncoderFormatIDs ids = MapEncoderFormatCode(format);
    FormatVariantList variants;
    EnumerateFormatVariants(ids.fileType, ids.formatID, variants);
    // The negative check must come before the cast below, which would turn -1 into a huge size.
    if (variants.empty() || channelCount < 0) return {};
    // The first layout with the right number of channels wins, so the order in the variant matters
    // when several share a count.
    for (const moxmediatypes::ChannelLayout& layout : variants.front().channelLayouts)
        if (layout.size() == static_cast<std::size_t>(channelCount)) return layout;
    return {};
}

moxcore::Vector<std::int32_t> GetSupportedSampleRates(std::int32_t format) {
    const EncoderFormatIDs ids = MapEncoderFormatCode(format);
    FormatVariantList variants;
    EnumerateFormatVariants(ids.fileType, ids.formatID, variants);
    moxcore::Vector<std::int32_t> rates;
    if (variants.empty()) return rates;
    // Each range is represented by its lower end, so a range with equal ends is reported exactly.
    for (const AudioValueRange& range : variants.front().sampleRates)
        rates.push_back(TruncateToInt(range.mMinimum));
    return rates;
}

moxcore::Vector<std::int32_t> GetSupportedBitRates(std::int32_t format, std::int32_t mode,
                                                   std::int32_t sampleRate,
                                                   std::int32_t channelCount) {
    const EncoderFormatIDs ids = MapEncoderFormatCode(format);
    moxcore::Vector<std::int32_t> rates;
    // Only rates Initialize takes: at a sample rate the format lists and a channel count it
    // has a layout for. Without these checks the rates stored for 44.1 kHz stereo would answer
    // for any rate and count the probe refuses. Modes other than 0 to 2 have no list.
    const moxcore::Vector<std::int32_t> sampleRates = GetSupportedSampleRates(format);
    // The sample rate must equal a listed one, with no nearest match. A channel count of 0 is
    // refused too, because its layout could only be empty.
    if (std::find(sampleRates.begin(), sampleRates.end(), sampleRate) == sampleRates.end() ||
        GetSupportedChannelLayout(format, channelCount).empty())
        return rates;
    const moxcore::Vector<AudioStreamBasicDescription> descriptions =
        GetFormatStreamDescriptions(ids.fileType, ids.formatID);
    if (descriptions.empty()) return rates;
    // The first description serves as a template; only rate and channel count are replaced.
    AudioStreamBasicDescription target = descriptions.front();
    target.mSampleRate = static_cast<double>(sampleRate);
    target.mChannelsPerFrame = static_cast<std::uint32_t>(channelCount);
    // A negative mode becomes a large unsigned value and so has no list. Rates go from bits to
    // kilobits and drop the fraction: 128000 gives 128 and 11500 gives 11.
    for (const AudioValueRange& range :
         GetFormatBitRates(ids.fileType, ids.formatID, static_cast<std::uint32_t>(mode), &target))
        rates.push_back(TruncateToInt(range.mMinimum / 1000.0));
    return rates;
}

}  // namespace appleaudiotoolbox
