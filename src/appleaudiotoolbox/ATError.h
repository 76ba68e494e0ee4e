// The error record of every AudioToolbox step, its localised message, and two small text
// helpers.
#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>

#include "host/moxcore/String.h"

namespace appleaudiotoolbox {

// Which step failed; named after the failed platform call.
enum : std::uint32_t {
    kATError_None = 0,
    kATError_PropertyAccess = 1,
    kATError_UnsupportedDataFormatError = 2,
    kATError_AudioFileOpenURL = 3,
    kATError_AudioFileGetDataFormat = 4,
    kATError_AudioFileGetFormatList = 5,
    kATError_AudioFileGetMagicCookieData = 6,
    kATError_AudioFileGetPacketSizeUpperBound = 7,
    kATError_AudioFormatGetDecodeFormatIDs = 8,
    kATError_AudioConverterNew = 9,
    kATError_AudioConverterGetCurrentInputStreamDescription = 10,
    kATError_AudioConverterGetCurrentOutputStreamDescription = 11,
    kATError_AudioConverterFillComplexBuffer = 12,
    kATError_AudioConverterSetDecompressionMagicCookie = 13,
    kATError_AudioConverterSetEncodeBitRate = 14,
    kATError_SetBitRateMode = 15,
    kATError_AudioConverterSetPrimeInfo = 16,
    kATError_ExtAudioFileWrapAudioFileID = 17,
    kATError_ExtAudioFileCreateWithURL = 18,
    kATError_SetClientDataFormat = 19,
    kATError_GetAudioConverter = 20,
    kATError_SetConverterConfig = 21,
    kATError_ExtAudioFileRead = 22,
    kATError_ExtAudioFileWrite = 23,
    kATError_ExtAudioFileDispose = 24,
};

struct ATError {
    std::uint32_t kind = kATError_None;
    std::int32_t status = 0;  // OSStatus of the failed call; 0 when the step had none
    moxcore::UTF16String message;
};

// The localisation key whose text describes kind, or null when the kind has none of its own.
const char* ATErrorMessageKey(std::uint32_t kind);
// The keys of the status line (@0: the code).
extern const char kATErrorKey_Error4CC[];
extern const char kATErrorKey_ErrorNumber[];

// Rewrites err.message: the text of the kind's key (kinds without one keep their message),
// then a line with the status, as a four-character code when it is positive, else as a
// signed number.
void BuildATErrorMessage(ATError& err);

// The four bytes of code, most significant first: bytes below 0x20 become spaces, bytes of
// 0x80 and above "?". Always four characters.
moxcore::UTF16String FourCCText(std::int32_t code);

// Writes text as UTF-8, up to its first NUL, and flushes the stream.
std::ostream& WriteUTF16(std::ostream& stream, std::u16string_view text);

}  // namespace appleaudiotoolbox
