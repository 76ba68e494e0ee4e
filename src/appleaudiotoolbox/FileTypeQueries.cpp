// The per-type questions of the catalogue, asked afresh on every call: extensions, the data
// formats a type can hold, and those of them that have an encoder.
#include <algorithm>

#include <AudioToolbox/AudioFile.h>
#include <AudioToolbox/AudioFormat.h>
#include <CoreFoundation/CoreFoundation.h>

#include "Utilities/Trace/TraceSite.h"
#include "appleaudiotoolbox/ATError.h"
#include "appleaudiotoolbox/ATReaderInternal.h"
#include "appleaudiotoolbox/FormatDescriptions.h"
#include "appleaudiotoolbox/WritableFormatCatalogue.h"

namespace appleaudiotoolbox {

using detail::ToUTF8;

namespace {

constexpr UInt32 kFormatDRMS = 0x64726D73;  // 'drms'

// The 'fmid' list of a file type; empty when the platform cannot say.
moxcore::Vector<UInt32> AvailableFormatIDs(std::uint32_t fileType) {
    moxcore::Vector<UInt32> ids;
    UInt32 specifier = fileType;
    UInt32 size = 0;
    if (AudioFileGetGlobalInfoSize(kAudioFileGlobalInfo_AvailableFormatIDs, sizeof specifier,
                                   &specifier, &size) != noErr)
        return ids;
    ids.resize(size / sizeof(UInt32));
    UInt32 read = static_cast<UInt32>(ids.size() * sizeof(UInt32));
    if (AudioFileGetGlobalInfo(kAudioFileGlobalInfo_AvailableFormatIDs, sizeof specifier,
                               &specifier, &read, ids.data()) != noErr) {
        ids.clear();
        return ids;
    }
    if (read / sizeof(UInt32) < ids.size()) ids.resize(read / sizeof(UInt32));
    return ids;
}

// The format IDs that have an encoder.
moxcore::Vector<UInt32> EncoderFormatIDs() {
    moxcore::Vector<UInt32> ids;
    UInt32 size = 0;
    if (AudioFormatGetPropertyInfo(kAudioFormatProperty_EncodeFormatIDs, 0, nullptr, &size) !=
        noErr)
        return ids;
    ids.resize(size / sizeof(UInt32));
    UInt32 read = static_cast<UInt32>(ids.size() * sizeof(UInt32));
    if (AudioFormatGetProperty(kAudioFormatProperty_EncodeFormatIDs, 0, nullptr, &read,
                               ids.data()) != noErr) {
        ids.clear();
        return ids;
    }
    if (read / sizeof(UInt32) < ids.size()) ids.resize(read / sizeof(UInt32));
    return ids;
}

}  // namespace

void GetFileTypeExtensions(std::uint32_t fileType, OrderedSet<moxcore::UTF8String>& out) {
    out.clear();
    // The platform's own lists for these two differ from what the host expects.
    if (fileType == kAudioFileAIFCType) {
        out.insert("aifc");
        return;
    }
    if (fileType == kAudioFileAIFFType) {
        out.insert("aif");
        out.insert("aiff");
        return;
    }
    UInt32 specifier = fileType;
    CFArrayRef list = nullptr;
    UInt32 size = sizeof list;
    if (AudioFileGetGlobalInfo(kAudioFileGlobalInfo_ExtensionsForType, sizeof specifier, &specifier,
                               &size, &list) != noErr)
        return;
    if (!list) return;
    const CFIndex count = CFArrayGetCount(list);
    for (CFIndex i = 0; i < count; ++i) {
        const void* value = CFArrayGetValueAtIndex(list, i);
        if (!value || CFGetTypeID(value) != CFStringGetTypeID()) continue;
        out.insert(ToUTF8(static_cast<CFStringRef>(value)));
    }
    CFRelease(list);
}

void CollectFileTypeFormats(std::uint32_t fileType, FormatVariantMap& out) {
    out.clear();
    static Utilities::TraceSite sFormatTrace("appleaudiotoolbox", 6);
    for (UInt32 formatID : AvailableFormatIDs(fileType)) {
        if (formatID == kFormatDRMS) continue;
        if (sFormatTrace.Enabled()) {
            AudioStreamBasicDescription onlyID{};
            onlyID.mFormatID = formatID;
            moxcore::UTF16String line(u"\t   '");
            line.append(FourCCText(static_cast<std::int32_t>(formatID)));
            line.append(u"' ");
            line.append(DescribeFormat(0, onlyID));
            line.push_back(u'\n');
            sFormatTrace.Write(line);
        }
        out.try_emplace(formatID);
    }
}

void CollectEncodableFormats(std::uint32_t fileType, FormatVariantMap& out) {
    out.clear();
    const moxcore::Vector<UInt32> formats = AvailableFormatIDs(fileType);
    if (formats.empty()) return;
    const moxcore::Vector<UInt32> encoders = EncoderFormatIDs();
    if (encoders.empty()) return;
    for (UInt32 formatID : formats) {
        if (out.count(formatID) != 0 ||
            std::find(encoders.begin(), encoders.end(), formatID) == encoders.end())
            continue;
        FormatVariantList variants;
        EnumerateFormatVariants(fileType, formatID, variants);
        out[formatID] = std::move(variants);
    }
}

}  // namespace appleaudiotoolbox
