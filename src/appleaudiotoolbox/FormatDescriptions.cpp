#include "appleaudiotoolbox/FormatDescriptions.h"

#include <cstdio>

#include <AudioToolbox/AudioFile.h>
#include <AudioToolbox/AudioFormat.h>
#include <CoreFoundation/CoreFoundation.h>

#include "appleaudiotoolbox/ATError.h"
#include "appleaudiotoolbox/ChannelLayout.h"
#include "host/moxcore/Localizer.h"

namespace appleaudiotoolbox {

const char kEmptyFormatDescriptionKey[] =
    "$$$/appleaudiotoolbox/EmptyFormatDescription=(Unnamed Format: '@0', 0x@1)";
const char kUnnamedFileTypeKey[] =
    "$$$/appleaudiotoolbox/UnnamedFileType=(Unnamed File Type: '@0', 0x@1)";

namespace {

// The name queries answer with one CFString reference, which the caller then owns.
class OwnedString {
public:
    OwnedString() = default;
    OwnedString(const OwnedString&) = delete;
    OwnedString& operator=(const OwnedString&) = delete;
    ~OwnedString() {
        if (mString) CFRelease(mString);
    }
    CFStringRef* Out() { return &mString; }

    moxcore::UTF16String Text() const {
        moxcore::UTF16String text;
        if (!mString) return text;
        const CFIndex length = CFStringGetLength(mString);
        if (length <= 0) return text;
        text.resize(static_cast<std::size_t>(length));
        static_assert(sizeof(UniChar) == sizeof(char16_t));
        CFStringGetCharacters(mString, CFRangeMake(0, length),
                              reinterpret_cast<UniChar*>(text.data()));
        return text;
    }

private:
    CFStringRef mString = nullptr;
};

moxcore::UTF16String Placeholder(const char* key, std::uint32_t code) {
    char hex[9];
    std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(code));
    return moxcore::string::ReplaceInString(moxcore::config::Localizer::Get().GetString(key),
                                            FourCCText(static_cast<std::int32_t>(code)),
                                            moxcore::string::AsciiToUTF16(hex));
}

}  // namespace

moxcore::UTF16String DescribeFormat(std::uint32_t fileType,
                                    AudioStreamBasicDescription streamDescription) {
    moxcore::UTF16String result;
    if (fileType != 0) {
        result = GetFileTypeName(fileType);
        result += u'\n';
    }
    OwnedString name;
    UInt32 size = 0;
    moxcore::UTF16String text;
    if (AudioFormatGetPropertyInfo(kAudioFormatProperty_FormatName, sizeof streamDescription,
                                   &streamDescription, &size) == noErr &&
        size == sizeof(CFStringRef)) {
        if (AudioFormatGetProperty(kAudioFormatProperty_FormatName, sizeof streamDescription,
                                   &streamDescription, &size, name.Out()) == noErr)
            text = name.Text();
    }
    if (text.empty()) text = Placeholder(kEmptyFormatDescriptionKey, streamDescription.mFormatID);
    result += text;
    return result;
}

moxcore::UTF16String GetFileTypeName(std::uint32_t fileType) {
    if (fileType == 0) return {};
    UInt32 size = 0;
    // The answer is one CFString reference; any other size cannot be received.
    if (AudioFileGetGlobalInfoSize(kAudioFileGlobalInfo_FileTypeName, 0, nullptr, &size) != noErr ||
        size != sizeof(CFStringRef))
        return {};
    AudioFileTypeID type = fileType;
    OwnedString name;
    if (AudioFileGetGlobalInfo(kAudioFileGlobalInfo_FileTypeName, sizeof type, &type, &size,
                               name.Out()) != noErr)
        return {};
    moxcore::UTF16String text = name.Text();
    if (text.empty()) text = Placeholder(kUnnamedFileTypeKey, fileType);
    return text;
}

moxcore::UTF16String DescribeChannelLayout(const moxmediatypes::ChannelLayout& layout) {
    const CAAudioChannelLayout platformLayout = ToATChannelLayout(layout);
    const AudioChannelLayout* record = platformLayout;
    const UInt32 recordSize = platformLayout.Size();
    OwnedString name;
    moxcore::UTF16String text;
    UInt32 size = 0;
    if (AudioFormatGetPropertyInfo(kAudioFormatProperty_ChannelLayoutName, recordSize, record,
                                   &size) == noErr &&
        size == sizeof(CFStringRef)) {
        if (AudioFormatGetProperty(kAudioFormatProperty_ChannelLayoutName, recordSize, record,
                                   &size, name.Out()) == noErr)
            text = name.Text();
    }
    if (text.empty()) text = moxmediatypes::AudioChannelLayoutDescription(layout);
    return text;
}

}  // namespace appleaudiotoolbox
