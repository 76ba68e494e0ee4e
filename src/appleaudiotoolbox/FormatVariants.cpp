#include "appleaudiotoolbox/FormatVariants.h"

#include <AudioToolbox/AudioConverter.h>
#include <AudioToolbox/AudioFile.h>
#include <AudioToolbox/AudioFormat.h>

#include "Utilities/Trace/TraceSite.h"
#include "appleaudiotoolbox/ATError.h"
#include "appleaudiotoolbox/ChannelLayout.h"
#include "appleaudiotoolbox/CodecLibrary.h"
#include "appleaudiotoolbox/FormatDescriptions.h"

namespace appleaudiotoolbox {

namespace {

constexpr char kTraceCategory[] = "appleaudiotoolbox";
constexpr UInt32 kAnyChannelCount = 0xFFFFFFFF;

// A bit rate from a range bound, truncated toward zero; out-of-range values are pinned.
UInt32 BitRateOf(double value) {
    if (!(value > 0.0)) return 0;
    if (value >= 4294967295.0) return 0xFFFFFFFF;
    return static_cast<UInt32>(value);
}

// A list property of the format services with a stream description as specifier; false when
// either step fails. A read that reports fewer bytes shortens the list.
template <class T>
bool ReadFormatList(AudioFormatPropertyID id, const AudioStreamBasicDescription& specifier,
                    moxcore::Vector<T>& out) {
    out.clear();
    UInt32 size = 0;
    if (AudioFormatGetPropertyInfo(id, sizeof specifier, &specifier, &size) != noErr) return false;
    out.resize(size / sizeof(T));
    UInt32 read = static_cast<UInt32>(out.size() * sizeof(T));
    if (AudioFormatGetProperty(id, sizeof specifier, &specifier, &read, out.data()) != noErr) {
        out.clear();
        return false;
    }
    if (read / sizeof(T) < out.size()) out.resize(read / sizeof(T));
    return true;
}

// The same for a converter property.
bool ReadConverterRanges(AudioConverterRef converter, AudioConverterPropertyID id,
                         moxcore::Vector<AudioValueRange>& out) {
    out.clear();
    UInt32 size = 0;
    if (AudioConverterGetPropertyInfo(converter, id, &size, nullptr) != noErr) return false;
    out.resize(size / sizeof(AudioValueRange));
    UInt32 read = static_cast<UInt32>(out.size() * sizeof(AudioValueRange));
    if (AudioConverterGetProperty(converter, id, &read, out.data()) != noErr) {
        out.clear();
        return false;
    }
    if (read / sizeof(AudioValueRange) < out.size()) out.resize(read / sizeof(AudioValueRange));
    return true;
}

moxcore::UTF16String FormatLine(std::uint32_t formatID, const moxcore::UTF16String& text) {
    moxcore::UTF16String line(u"\t   '");
    line.append(FourCCText(static_cast<std::int32_t>(formatID)));
    line.append(u"' ");
    line.append(text);
    line.push_back(u'\n');
    return line;
}

// Stream descriptions the platform can write for the format in the file type.
moxcore::Vector<AudioStreamBasicDescription> StreamDescriptions(std::uint32_t fileType,
                                                                std::uint32_t formatID) {
    moxcore::Vector<AudioStreamBasicDescription> list;
    AudioFileTypeAndFormatID specifier{fileType, formatID};
    UInt32 size = 0;
    if (AudioFileGetGlobalInfoSize(kAudioFileGlobalInfo_AvailableStreamDescriptionsForFormat,
                                   sizeof specifier, &specifier, &size) != noErr ||
        size < sizeof(AudioStreamBasicDescription))
        return list;
    list.resize(size / sizeof(AudioStreamBasicDescription));
    UInt32 read = static_cast<UInt32>(list.size() * sizeof(AudioStreamBasicDescription));
    if (AudioFileGetGlobalInfo(kAudioFileGlobalInfo_AvailableStreamDescriptionsForFormat,
                               sizeof specifier, &specifier, &read, list.data()) != noErr) {
        list.clear();
        return list;
    }
    if (read / sizeof(AudioStreamBasicDescription) < list.size())
        list.resize(read / sizeof(AudioStreamBasicDescription));
    return list;
}

// Channel counts, layouts and sample rates; each step needs the one before it.
void QueryChannelsAndRates(FormatVariant& variant) {
    moxcore::Vector<UInt32> counts;
    if (!ReadFormatList(kAudioFormatProperty_AvailableEncodeNumberChannels,
                        variant.streamDescription, counts))
        return;
    for (UInt32 count : counts)
        if (count != kAnyChannelCount) variant.channelCounts.insert(count);
    variant.streamDescription.mChannelsPerFrame =
        variant.channelCounts.size() == 1 ? *variant.channelCounts.begin() : 0;

    AudioStreamBasicDescription anyChannels = variant.streamDescription;
    anyChannels.mChannelsPerFrame = 0;
    moxcore::Vector<AudioChannelLayoutTag> tags;
    if (!ReadFormatList(kAudioFormatProperty_AvailableEncodeChannelLayoutTags, anyChannels, tags))
        return;
    for (AudioChannelLayoutTag tag : tags) {
        AudioChannelLayout tagOnly{};
        tagOnly.mChannelLayoutTag = tag;
        moxmediatypes::ChannelLayout layout = ToHostChannelLayout(tagOnly);
        static Utilities::TraceSite sLayoutTrace(kTraceCategory, 7);
        if (sLayoutTrace.Enabled()) {
            moxcore::UTF16String line(u"\t      ");
            line.append(DescribeChannelLayout(layout));
            line.push_back(u'\n');
            sLayoutTrace.Write(line);
        }
        variant.channelLayouts.push_back(std::move(layout));
    }

    UInt32 size = 0;
    if (AudioFormatGetPropertyInfo(kAudioFormatProperty_AvailableEncodeSampleRates,
                                   sizeof anyChannels, &anyChannels, &size) != noErr ||
        size == 0)
        return;
    moxcore::Vector<AudioValueRange> rates;
    if (ReadFormatList(kAudioFormatProperty_AvailableEncodeSampleRates, anyChannels, rates))
        variant.sampleRates.insert(variant.sampleRates.end(), rates.begin(), rates.end());
}

}  // namespace

void EnumerateFormatVariants(std::uint32_t fileType, std::uint32_t formatID,
                             FormatVariantList& out) {
    out.clear();
    const moxcore::Vector<AudioStreamBasicDescription> descriptions =
        StreamDescriptions(fileType, formatID);
    out.reserve(descriptions.size());
    for (const AudioStreamBasicDescription& listed : descriptions) {
        FormatVariant variant;
        variant.streamDescription = listed;
        // Neither the name nor the probe may depend on the channel count, which comes later.
        variant.streamDescription.mChannelsPerFrame = 0;
        variant.description = DescribeFormat(0, variant.streamDescription);
        UInt32 size = sizeof variant.streamDescription;
        AudioFormatGetProperty(kAudioFormatProperty_FormatInfo, 0, nullptr, &size,
                               &variant.streamDescription);
        static Utilities::TraceSite sVariantTrace(kTraceCategory, 6);
        if (sVariantTrace.Enabled())
            sVariantTrace.Write(
                FormatLine(variant.streamDescription.mFormatID, variant.description));
        ProbeEncoderBitRates(variant, nullptr);
        QueryChannelsAndRates(variant);
        out.push_back(std::move(variant));
    }
}

void ProbeEncoderBitRates(FormatVariant& variant, const AudioStreamBasicDescription* source) {
    AudioStreamBasicDescription input{};
    if (source) {
        input = *source;
    } else {
        input.mSampleRate = 44100.0;
        input.mFormatID = kAudioFormatLinearPCM;
        input.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsBigEndian |
                             kAudioFormatFlagIsPacked;
        input.mBytesPerPacket = 4;
        input.mFramesPerPacket = 1;
        input.mBytesPerFrame = 4;
        input.mChannelsPerFrame = 2;
        input.mBitsPerChannel = 16;
    }
    AudioConverterRef converter = nullptr;
    if (const OSStatus st = AudioConverterNew(&input, &variant.streamDescription, &converter);
        st != noErr || !converter) {
        TraceIfCodecLibraryMissing(st);
        return;
    }

    struct ModeProbe {
        BitRateMode mode;
        const char* trace;
        moxcore::Vector<AudioValueRange>* list;  // null: the VBR mode, which keeps no list
    };
    const ModeProbe probes[] = {
        {kBitRateMode_Constant, "\t\t  Supports CBR\n", &variant.cbrBitRates},
        {kBitRateMode_LongTermAverage, "\t\t  Supports Long-Term Average\n", &variant.ltaBitRates},
        {kBitRateMode_Variable, "\t\t  Supports VBR\n", nullptr},
        {kBitRateMode_VariableConstrained, "\t\t  Supports VBR (Constrained)\n",
         &variant.constrainedVbrBitRates},
    };
    static Utilities::TraceSite sModeTrace(kTraceCategory, 8);
    for (const ModeProbe& probe : probes) {
        const UInt32 mode = probe.mode;
        if (AudioConverterSetProperty(converter, kAudioCodecPropertyBitRateControlMode, sizeof mode,
                                      &mode) != noErr)
            continue;
        moxcore::Vector<AudioValueRange> ranges;
        if (!ReadConverterRanges(converter, kAudioConverterApplicableEncodeBitRates, ranges))
            continue;
        if (sModeTrace.Enabled()) sModeTrace.Write(probe.trace);
        // From the last entry to the first, so that removing keeps the indices ahead valid.
        for (std::size_t i = ranges.size(); i-- > 0;) {
            bool keep = ranges[i].mMinimum != 0.0;
            if (keep && source && probe.list) {
                const UInt32 rate = BitRateOf(ranges[i].mMinimum);
                keep = AudioConverterSetProperty(converter, kAudioConverterEncodeBitRate,
                                                 sizeof rate, &rate) == noErr;
            }
            if (!keep) ranges.erase(ranges.begin() + static_cast<std::ptrdiff_t>(i));
        }
        if (probe.list)
            *probe.list = std::move(ranges);
        else
            variant.supportsVbr = !ranges.empty();
    }
    AudioConverterDispose(converter);
}

}  // namespace appleaudiotoolbox
