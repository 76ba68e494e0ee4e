#include "appleaudiotoolbox/ATReaderInternal.h"

#include <CoreAudioUtility/CAStreamBasicDescription.h>

namespace appleaudiotoolbox::detail {

namespace {

template <class Info, class Get>
PropertyRead TwoStepRead(Info info, Get get, void* out, std::uint32_t capacity) {
    PropertyRead r;
    UInt32 size = 0;
    if (OSStatus st = info(&size); st != noErr) return {PropertyRead::kInfoFailed, st, 0};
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

}  // namespace appleaudiotoolbox::detail
