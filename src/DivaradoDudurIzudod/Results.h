// The host result codes that the Decoder's operations return, and their names.
#pragma once

namespace DivaradoDudurIzudod {

// The numbers have gaps, so 1 or 4 is no code. A code added here needs its own case in ResultName,
// which otherwise answers null for it.
enum : int {
    kResultSuccess = 0,
    // SelectAndOpenReader also tests for this after the open by path: if the library the demuxers
    // need is missing, it becomes kResultNoDecoder.
    kResultUnsupportedType = 2,
    kResultNoChannelLayout = 3,
    kResultGeneralError = 5,
    // Survives a failed open only when no demuxer could open the file either.
    kResultNoSampleRate = 7,
    kResultNoDecoder = 9,
    kResultPermissionDenied = 23,
    kResultInvalidChunk = 29,
    kResultFileOpenFailed = 31,
    kResultUnsupportedFormat = 34,
    kResultDecodeFailed = 36,
    // Also replaces 0 when SelectAndOpenReader fails with an empty error record.
    kResultUnspecifiedError = 99,
};

// The code's name ("kResultSuccess"), or null for a number that is not a result code.
constexpr const char* ResultName(int result) {
    switch (result) {
        case kResultSuccess:
            return "kResultSuccess";
        case kResultUnsupportedType:
            return "kResultUnsupportedType";
        case kResultNoChannelLayout:
            return "kResultNoChannelLayout";
        case kResultGeneralError:
            return "kResultGeneralError";
        case kResultNoSampleRate:
            return "kResultNoSampleRate";
        case kResultNoDecoder:
            return "kResultNoDecoder";
        case kResultPermissionDenied:
            return "kResultPermissionDenied";
        case kResultInvalidChunk:
            return "kResultInvalidChunk";
        case kResultFileOpenFailed:
            return "kResultFileOpenFailed";
        case kResultUnsupportedFormat:
            return "kResultUnsupportedFormat";
        case kResultDecodeFailed:
            return "kResultDecodeFailed";
        case kResultUnspecifiedError:
            return "kResultUnspecifiedError";
        default:
            // Callers must test for this before making a string of it: ResultName(8) is null.
            return nullptr;
    }
}

}  // namespace DivaradoDudurIzudod
