/*
 * Flattens what the AudioToolbox layer knows about file types into the plain vectors and structs
 * the library exports. The writable list is a walk over a local copy of the format catalogue, with
 * Describe and Ranges turning platform structs into value fields. The readable list starts from
 * the type codes AudioFile reports and then asks for name, extensions and formats type by type.
 * Nothing is kept between calls, and a failed query for the type codes gives an empty list, not an
 * error.
 */
#include "DivaradoDudurIzudod/EncoderFormats.h"

#include <algorithm>

#include <AudioToolbox/AudioFile.h>

#include "appleaudiotoolbox/FormatDescriptions.h"
#include "appleaudiotoolbox/WritableFormatCatalogue.h"

namespace DivaradoDudurIzudod {

namespace {

moxcore::Vector<ValueRange> Ranges(const moxcore::Vector<AudioValueRange>& ranges) {
    moxcore::Vector<ValueRange> out;
    for (const AudioValueRange& r : ranges) out.push_back({r.mMinimum, r.mMaximum});
    return out;
}

// The description's byte sizes per packet and per frame are not passed on. Zero fields go through
// unchanged, since the exported struct gives some of them a meaning of their own.
FormatVariantInfo Describe(const appleaudiotoolbox::FormatVariant& v) {
    FormatVariantInfo info;
    info.description = v.description;
    info.sampleRate = v.streamDescription.mSampleRate;
    info.formatID = v.streamDescription.mFormatID;
    info.formatFlags = v.streamDescription.mFormatFlags;
    info.framesPerPacket = v.streamDescription.mFramesPerPacket;
    info.channelsPerFrame = v.streamDescription.mChannelsPerFrame;
    info.bitsPerChannel = v.streamDescription.mBitsPerChannel;
    info.cbrBitRates = Ranges(v.cbrBitRates);
    info.ltaBitRates = Ranges(v.ltaBitRates);
    info.constrainedVbrBitRates = Ranges(v.constrainedVbrBitRates);
    info.supportsVbr = v.supportsVbr;
    info.channelCounts.assign(v.channelCounts.begin(), v.channelCounts.end());
    info.channelLayouts = v.channelLayouts;
    info.sampleRates = Ranges(v.sampleRates);
    return info;
}

moxcore::Vector<UInt32> ReadableTypes() {
    moxcore::Vector<UInt32> types;
    UInt32 size = 0;
    // The list has no fixed length, so its size in bytes is asked for first and the vector is
    // sized from it.
    if (AudioFileGetGlobalInfoSize(kAudioFileGlobalInfo_ReadableTypes, 0, nullptr, &size) != noErr)
        return types;
    types.resize(size / sizeof(UInt32));
    UInt32 read = static_cast<UInt32>(types.size() * sizeof(UInt32));
    if (AudioFileGetGlobalInfo(kAudioFileGlobalInfo_ReadableTypes, 0, nullptr, &read,
                               types.data()) != noErr)
        return {};
    // The second call sets read to the bytes it really wrote. With room for 10 codes and 32 bytes
    // written, 8 codes stay and the zero entries behind them are cut; the min keeps the vector
    // from growing.
    types.resize(std::min<std::size_t>(types.size(), read / sizeof(UInt32)));
    return types;
}

}  // namespace

moxcore::Vector<FileTypeInfo> GetWritableFileTypes() {
    appleaudiotoolbox::FileTypeMap catalogue;
    appleaudiotoolbox::CopyWritableFormatCatalogue(catalogue);
    moxcore::Vector<FileTypeInfo> types;
    for (const auto& [fileType, entry] : catalogue) {
        FileTypeInfo type;
        type.fileType = fileType;
        type.name = entry.name;
        type.extensions.assign(entry.extensions.begin(), entry.extensions.end());
        for (const auto& [formatID, variants] : entry.formats) {
            DataFormatInfo format;
            format.formatID = formatID;
            for (const appleaudiotoolbox::FormatVariant& v : variants)
                format.variants.push_back(Describe(v));
            type.formats.push_back(std::move(format));
        }
        types.push_back(std::move(type));
    }
    return types;
}

moxcore::Vector<FileTypeInfo> GetReadableFileTypes() {
    moxcore::Vector<FileTypeInfo> types;
    for (UInt32 fileType : ReadableTypes()) {
        FileTypeInfo type;
        type.fileType = fileType;
        type.name = appleaudiotoolbox::GetFileTypeName(fileType);
        appleaudiotoolbox::OrderedSet<moxcore::UTF8String> extensions;
        appleaudiotoolbox::GetFileTypeExtensions(fileType, extensions);
        type.extensions.assign(extensions.begin(), extensions.end());
        appleaudiotoolbox::FormatVariantMap formats;
        appleaudiotoolbox::CollectFileTypeFormats(fileType, formats);
        // Only the format ID is taken. The variant list stays empty because variants describe
        // encoding.
        for (const auto& entry : formats) type.formats.push_back({entry.first, {}});
        types.push_back(std::move(type));
    }
    return types;
}

}  // namespace DivaradoDudurIzudod
