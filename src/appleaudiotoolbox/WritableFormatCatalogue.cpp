#include "appleaudiotoolbox/WritableFormatCatalogue.h"

#include <AudioToolbox/AudioFile.h>
#include <CoreFoundation/CoreFoundation.h>

#include "Utilities/Trace/TraceSite.h"
#include "appleaudiotoolbox/ATError.h"

namespace appleaudiotoolbox {

namespace {

WritableFormatCatalogue gCatalogue;

moxcore::Vector<UInt32> WritableTypes() {
    moxcore::Vector<UInt32> types;
    UInt32 size = 0;
    if (AudioFileGetGlobalInfoSize(kAudioFileGlobalInfo_WritableTypes, 0, nullptr, &size) != noErr)
        return types;
    types.resize(size / sizeof(UInt32));
    UInt32 read = static_cast<UInt32>(types.size() * sizeof(UInt32));
    if (AudioFileGetGlobalInfo(kAudioFileGlobalInfo_WritableTypes, 0, nullptr, &read,
                               types.data()) != noErr) {
        types.clear();
        return types;
    }
    if (read / sizeof(UInt32) < types.size()) types.resize(read / sizeof(UInt32));
    return types;
}

// The type's name; false when the platform cannot be asked for names at all.
bool FileTypeName(std::uint32_t fileType, moxcore::UTF16String& name) {
    name.clear();
    UInt32 size = 0;
    if (AudioFileGetGlobalInfoSize(kAudioFileGlobalInfo_FileTypeName, 0, nullptr, &size) != noErr)
        return false;
    // The answer is one CFString reference; a size that cannot hold one is not read.
    if (size != sizeof(CFStringRef)) return true;
    UInt32 specifier = fileType;
    CFStringRef text = nullptr;
    if (AudioFileGetGlobalInfo(kAudioFileGlobalInfo_FileTypeName, sizeof specifier, &specifier,
                               &size, &text) != noErr)
        text = nullptr;
    if (text) {
        const CFIndex length = CFStringGetLength(text);
        if (length > 0) {
            name.resize(static_cast<std::size_t>(length));
            static_assert(sizeof(UniChar) == sizeof(char16_t));
            CFStringGetCharacters(text, CFRangeMake(0, length),
                                  reinterpret_cast<UniChar*>(name.data()));
        }
        CFRelease(text);
    }
    return true;
}

void TraceFileType(std::uint32_t fileType, const moxcore::UTF16String& name) {
    static Utilities::TraceSite sTypeTrace("appleaudiotoolbox", 6);
    if (!sTypeTrace.Enabled()) return;
    moxcore::UTF16String line(u"Output:\t'");
    line.append(FourCCText(static_cast<std::int32_t>(fileType)));
    line.append(u"' ");
    line.append(name);
    line.push_back(u'\n');
    sTypeTrace.Write(line);
}

}  // namespace

void WritableFormatCatalogue::Build() {
    if (IsBuilt()) return;
    std::lock_guard<std::mutex> lock(mBuildMutex);
    if (mBuilt.load(std::memory_order_relaxed)) return;
    FileTypeMap entries;
    for (UInt32 fileType : WritableTypes()) {
        FileTypeEntry entry;
        if (!FileTypeName(fileType, entry.name)) continue;
        TraceFileType(fileType, entry.name);
        GetFileTypeExtensions(fileType, entry.extensions);
        CollectEncodableFormats(fileType, entry.formats);
        if (entry.formats.empty()) continue;
        entries[fileType] = std::move(entry);
    }
    // An empty result is not kept: the next lookup enumerates again.
    if (entries.empty()) return;
    mEntries = std::move(entries);
    mBuilt.store(true, std::memory_order_release);
}

void WritableFormatCatalogue::Copy(FileTypeMap& out) {
    Build();
    if (IsBuilt())
        out = mEntries;
    else
        out.clear();
}

FormatVariantList WritableFormatCatalogue::Variants(std::uint32_t fileType,
                                                    std::uint32_t formatID) {
    Build();
    // Until it is built the map may be in the middle of a build on another thread.
    if (!IsBuilt()) return {};
    const auto type = mEntries.find(fileType);
    if (type == mEntries.end()) return {};
    const auto format = type->second.formats.find(formatID);
    if (format == type->second.formats.end()) return {};
    return format->second;
}

moxcore::Vector<AudioStreamBasicDescription> WritableFormatCatalogue::StreamDescriptions(
    std::uint32_t fileType, std::uint32_t formatID) {
    moxcore::Vector<AudioStreamBasicDescription> descriptions;
    for (const FormatVariant& variant : Variants(fileType, formatID))
        descriptions.push_back(variant.streamDescription);
    return descriptions;
}

moxcore::Vector<BitRateMode> WritableFormatCatalogue::BitRateModes(std::uint32_t fileType,
                                                                   std::uint32_t formatID) {
    moxcore::Vector<BitRateMode> modes;
    const FormatVariantList variants = Variants(fileType, formatID);
    if (variants.empty()) return modes;
    // Only the first variant speaks for the format.
    const FormatVariant& first = variants.front();
    if (!first.cbrBitRates.empty()) modes.push_back(kBitRateMode_Constant);
    if (!first.ltaBitRates.empty()) modes.push_back(kBitRateMode_LongTermAverage);
    if (!first.constrainedVbrBitRates.empty()) modes.push_back(kBitRateMode_VariableConstrained);
    if (first.supportsVbr) modes.push_back(kBitRateMode_Variable);
    return modes;
}

WritableFormatCatalogue& ProcessCatalogue() {
    return gCatalogue;
}

void BuildWritableFormatCatalogue() {
    gCatalogue.Build();
}

void CopyWritableFormatCatalogue(FileTypeMap& out) {
    gCatalogue.Copy(out);
}

moxcore::Vector<AudioStreamBasicDescription> GetFormatStreamDescriptions(std::uint32_t fileType,
                                                                         std::uint32_t formatID) {
    return gCatalogue.StreamDescriptions(fileType, formatID);
}

moxcore::Vector<BitRateMode> GetSupportedBitRateModes(std::uint32_t fileType,
                                                      std::uint32_t formatID) {
    return gCatalogue.BitRateModes(fileType, formatID);
}

}  // namespace appleaudiotoolbox
