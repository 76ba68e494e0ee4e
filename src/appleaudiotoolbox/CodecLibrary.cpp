#include "appleaudiotoolbox/CodecLibrary.h"

#include <AudioToolbox/AudioFormat.h>

#include "Utilities/Trace/TraceSite.h"
#include "appleaudiotoolbox/ATReaderInternal.h"

namespace appleaudiotoolbox {

bool IsCodecLibraryMissing(OSStatus st) {
    return st == kAudio_DD_CodecLibraryMissingError;
}

std::string CodecLibraryFailure() {
    CFStringRef reason = nullptr;
    UInt32 size = sizeof reason;
    if (AudioFormatGetProperty(kAudioFormatProperty_DD_CodecLibraryFailure, 0, nullptr, &size,
                               &reason) != noErr ||
        !reason || size != sizeof reason)
        return {};
    const moxcore::UTF8String why = detail::ToUTF8(reason);
    CFRelease(reason);
    return std::string(why.c_str());
}

namespace {

Utilities::TraceSite sMissing(detail::kTraceCategory, 5);

void Write(const std::string& why) {
    sMissing.Write("Codec library missing: " + (why.empty() ? "(no reason given)" : why) + "\n");
}

}  // namespace

bool TraceIfCodecLibraryMissing(OSStatus st) {
    if (!IsCodecLibraryMissing(st)) return false;
    if (sMissing.Enabled()) Write(CodecLibraryFailure());
    return true;
}

void TraceCodecLibraryMissing(const std::string& why) {
    if (sMissing.Enabled()) Write(why);
}

}  // namespace appleaudiotoolbox
