/*
 * Wraps the two-call property protocol of AudioFile, AudioConverter and ExtAudioFile, and turns
 * platform data into trace text. The ReadProperty overloads differ only in the platform calls they
 * hand to TwoStepRead, which owns the order of steps and the size check. The text helpers give an
 * empty string when the platform has nothing to tell, so a caller can test for that instead of
 * handling an error.
 */
#include "appleaudiotoolbox/ATReaderInternal.h"

#include <algorithm>

#include <CoreAudioUtility/CAStreamBasicDescription.h>

namespace appleaudiotoolbox::detail {

namespace {

// Runs info, then get, and stops at the first step that fails. A property smaller than capacity is
// accepted and leaves the rest of out as it was, so callers should initialise the receiver.
template <class Info, class Get>
PropertyRead TwoStepRead(Info info, Get get, void* out, std::uint32_t capacity) {
    PropertyRead r;
    UInt32 size = 0;
    if (OSStatus st = info(&size); st != noErr) return {PropertyRead::kInfoFailed, st, 0};
    // Checked before get runs, since get is offered the reported size rather than capacity and
    // could otherwise write past out.
    if (size > capacity) return {PropertyRead::kTooLarge, noErr, size};
    if (OSStatus st = get(&size, out); st != noErr) return {PropertyRead::kGetFailed, st, 0};
    r.size = size;
    return r;
}

}  // namespace

PropertyRead ReadProperty(AudioFileID file, AudioFilePropertyID id, void* out,
                          std::uint32_t capacity) {
    return TwoStepRead(
        [&](UInt32* size) { return AudioFileGetPropertyInfo(file, id, size, nullptr); },
        [&](UInt32* size, void* data) { return AudioFileGetProperty(file, id, size, data); }, out,
        capacity);
}

PropertyRead ReadProperty(AudioConverterRef converter, AudioConverterPropertyID id, void* out,
                          std::uint32_t capacity) {
    return TwoStepRead(
        [&](UInt32* size) {
            Boolean writable = 0;
            return AudioConverterGetPropertyInfo(converter, id, size, &writable);
        },
        [&](UInt32* size, void* data) {
            return AudioConverterGetProperty(converter, id, size, data);
        },
        out, capacity);
}

PropertyRead ReadProperty(ExtAudioFileRef file, ExtAudioFilePropertyID id, void* out,
                          std::uint32_t capacity) {
    return TwoStepRead(
        [&](UInt32* size) {
            Boolean writable = 0;
            return ExtAudioFileGetPropertyInfo(file, id, size, &writable);
        },
        [&](UInt32* size, void* data) { return ExtAudioFileGetProperty(file, id, size, data); },
        out, capacity);
}

std::string DescriptionText(const AudioStreamBasicDescription& description) {
    char text[1024];
    CAStreamDescriptionText(description, text, sizeof text);
    return text;
}

moxcore::UTF8String ToUTF8(CFStringRef text) {
    moxcore::UTF8String result;
    if (!text) return result;
    const CFIndex length = CFStringGetLength(text);
    if (length <= 0) return result;
    const CFStringEncoding utf8 = CFStringConvertNSStringEncodingToEncoding(4);
    if (const char* direct = CFStringGetCStringPtr(text, utf8)) return result.assign(direct);
    const CFIndex capacity = CFStringGetMaximumSizeForEncoding(length, utf8);
    if (capacity <= 0) return result;
    // Room for the worst case; the unused tail is cut off below once the real byte count is known.
    result.assign(static_cast<std::size_t>(capacity), '\0');
    CFIndex used = 0;
    CFStringGetBytes(text, CFRangeMake(0, length), utf8, 0, false,
                     reinterpret_cast<UInt8*>(result.data()), capacity, &used);
    result.resize(static_cast<std::size_t>(std::clamp<CFIndex>(used, 0, capacity)));
    return result;
}

std::string OpenRefusalText(OSStatus status) {
    CFStringRef reason = nullptr;
    UInt32 size = sizeof reason;
    if (AudioFileGetGlobalInfo(kAudioFileGlobalInfo_DD_OpenRefusal, 0, nullptr, &size, &reason) !=
            noErr ||
        !reason || size != sizeof reason)
        return {};
    // The text is taken over before the release, because reason must not be used after it.
    const moxcore::UTF8String why = ToUTF8(reason);
    CFRelease(reason);
    if (why.empty()) return {};
    // The status as its four characters, first one first.
    std::string code = "'";
    // Walks from the top byte down: 0x63686B3F gives c, h, k and ?. Unprintable bytes also become
    // a question mark, which keeps the trace line readable.
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((static_cast<std::uint32_t>(status) >> shift) & 0xFF);
        code += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    code += "'";
    // A negative status, such as -50, is shown as a decimal number without quotes.
    if (status < 0) code = std::to_string(status);
    return "AudioFile open refused (" + code + "): " + std::string(why.c_str()) + "\n";
}

std::string StreamNoteText(AudioFileID file) {
    UInt32 size = 0;
    // Bounds the allocation below: a note over 4096 bytes is treated like no note.
    if (AudioFileGetPropertyInfo(file, kAudioFilePropertyDD_StreamNote, &size, nullptr) != noErr ||
        size == 0 || size > 4096)
        return {};
    std::string note(size, '\0');
    if (AudioFileGetProperty(file, kAudioFilePropertyDD_StreamNote, &size, note.data()) != noErr)
        return {};
    // The second call may return fewer bytes than the first announced, so the text shrinks to what
    // was read.
    note.resize(std::min<std::size_t>(size, note.size()));
    return "AudioFile stream: " + note + "\n";
}

}  // namespace appleaudiotoolbox::detail
