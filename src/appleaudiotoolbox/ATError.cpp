/*
 * Turns an error kind and a status code into the message text kept in an ATError.
 * BuildATErrorMessage takes the kind's key from ATErrorMessageKey, has the host's Localizer supply
 * the text, then appends the status, either as four characters from FourCCText or as a decimal
 * number. The keys sit in a table indexed by kind, so the table's order must follow the numbering
 * of the kinds. WriteUTF16 stands apart from that path and puts UTF-16 text on a byte stream as
 * UTF-8.
 */
#include "appleaudiotoolbox/ATError.h"

#include <cstdio>
#include <iterator>

#include "host/moxcore/Localizer.h"

namespace appleaudiotoolbox {

namespace {

// Joins adjacent literals into one key, so text must be a string literal. The name is taken as
// spelled, not as a value: kATError_AudioFileOpenURL gives
// "$$$/appleaudiotoolbox/kATError_AudioFileOpenURL=" followed by the English text. Respelling a
// name here therefore changes the key.
#define AT_KEY(name, text) "$$$/appleaudiotoolbox/" #name "=" text

constexpr const char* kUnsupportedDataFormatError =
    AT_KEY(kATError_UnsupportedDataFormatError, "Unsupported Data Format for Apple AudioToolbox.");
constexpr const char* kAudioFileOpenURL =
    AT_KEY(kATError_AudioFileOpenURL, "Apple AudioToolbox cannot open the specified file.");
// The order of these constants is free: only a constant's place in kMessageKeys ties it to a kind,
// and this one serves kinds 17 and 18.
constexpr const char* kExtAudioFileCreateWithURL = AT_KEY(
    kATError_ExtAudioFileCreateWithURL, "Apple AudioToolbox cannot create the specified file.");
constexpr const char* kAudioFileGetDataFormat = AT_KEY(
    kATError_AudioFileGetDataFormat, "Unable to get audio data format via Apple AudioToolbox.");
constexpr const char* kAudioFileGetFormatList =
    AT_KEY(kATError_AudioFileGetFormatList,
           "Apple AudioToolbox was unable to get the list of formats from the specified file.");
constexpr const char* kAudioFileGetMagicCookieData =
    AT_KEY(kATError_AudioFileGetMagicCookieData,
           "Apple AudioToolbox was unable to read the Magic Cookie (elementary stream "
           "descriptor) from the specified file.");
constexpr const char* kAudioFileGetPacketSizeUpperBound =
    AT_KEY(kATError_AudioFileGetPacketSizeUpperBound,
           "Apple AudioToolbox was unable to read the maximum packet size for this VBR file.");
constexpr const char* kAudioFormatGetDecodeFormatIDs =
    AT_KEY(kATError_AudioFormatGetDecodeFormatIDs,
           "Apple AudioToolbox was unable to find a decoder for the specified file.");
constexpr const char* kAudioConverterNew =
    AT_KEY(kATError_AudioConverterNew,
           "Apple AudioToolbox was unable to create a converter between the input and output "
           "formats for the specified file.");
constexpr const char* kAudioConverterGetCurrentInputStreamDescription =
    AT_KEY(kATError_AudioConverterGetCurrentInputStreamDescription,
           "Apple AudioToolbox was unable to get the input format to convert the file.");
constexpr const char* kAudioConverterGetCurrentOutputStreamDescription =
    AT_KEY(kATError_AudioConverterGetCurrentOutputStreamDescription,
           "Apple AudioToolbox was unable to get the output format to convert the file.");
constexpr const char* kAudioConverterFillComplexBuffer =
    AT_KEY(kATError_AudioConverterFillComplexBuffer,
           "Apple AudioToolbox reported an error while processing this file.");
constexpr const char* kAudioConverterSetDecompressionMagicCookie =
    AT_KEY(kATError_AudioConverterSetDecompressionMagicCookie,
           "Apple AudioToolbox was unable to set the Decompression Magic Cookie (elementary "
           "stream descriptor) to convert the file.");
constexpr const char* kAudioConverterSetEncodeBitRate =
    AT_KEY(kATError_AudioConverterSetEncodeBitRate,
           "Apple AudioToolbox was unable to set the encode bitrate to convert the file.");
constexpr const char* kAudioConverterSetPrimeInfo =
    AT_KEY(kATError_AudioConverterSetPrimeInfo,
           "Apple AudioToolbox was unable to set the priming info to convert the compressed "
           "file.");

#undef AT_KEY

// Message key of each kind, indexed by kind (0 .. 24); null: no text of its own.
constexpr const char* kMessageKeys[] = {
    nullptr,                                           // 0 None
    nullptr,                                           // 1 PropertyAccess
    kUnsupportedDataFormatError,                       // 2
    kAudioFileOpenURL,                                 // 3
    kAudioFileGetDataFormat,                           // 4
    kAudioFileGetFormatList,                           // 5
    kAudioFileGetMagicCookieData,                      // 6
    kAudioFileGetPacketSizeUpperBound,                 // 7
    kAudioFormatGetDecodeFormatIDs,                    // 8
    kAudioConverterNew,                                // 9
    kAudioConverterGetCurrentInputStreamDescription,   // 10
    kAudioConverterGetCurrentOutputStreamDescription,  // 11
    kAudioConverterFillComplexBuffer,                  // 12
    kAudioConverterSetDecompressionMagicCookie,        // 13
    kAudioConverterSetEncodeBitRate,                   // 14
    nullptr,                                           // 15 SetBitRateMode
    kAudioConverterSetPrimeInfo,                       // 16
    kExtAudioFileCreateWithURL,                        // 17 WrapAudioFileID shares it
    kExtAudioFileCreateWithURL,                        // 18
    nullptr,                                           // 19 SetClientDataFormat
    nullptr,                                           // 20 GetAudioConverter
    nullptr,                                           // 21 SetConverterConfig
    kAudioConverterFillComplexBuffer,                  // 22 ExtAudioFileRead shares it
    nullptr,                                           // 23 ExtAudioFileWrite
    nullptr,                                           // 24 ExtAudioFileDispose
};
// Stops the build when a kind is added or dropped without its row. It checks the count alone, so
// two swapped rows would still compile.
static_assert(std::size(kMessageKeys) == kATError_ExtAudioFileDispose + 1);

}  // namespace

const char kATErrorKey_Error4CC[] = "$$$/appleaudiotoolbox/Error4CC=#{endl}Error Code: '@0'";
const char kATErrorKey_ErrorNumber[] = "$$$/appleaudiotoolbox/ErrorNumber=#{endl}Error Code: @0";

// The range test also keeps the index inside the table, since kind may be any 32-bit value.
const char* ATErrorMessageKey(std::uint32_t kind) {
    // Only kinds 2 .. 22 are looked up.
    if (kind < kATError_UnsupportedDataFormatError || kind > kATError_ExtAudioFileRead)
        return nullptr;
    // Can still be null inside the range, as for kinds 15 and 19 to 21, so callers must test the
    // result.
    return kMessageKeys[kind];
}

// A kind with a key replaces err.message; one without leaves the caller's text in place, and the
// code is appended to it. For such a kind a second call would append the code again.
void BuildATErrorMessage(ATError& err) {
    if (const char* key = ATErrorMessageKey(err.kind))
        err.message = moxcore::config::Localizer::Get().GetString(key);
    // Four ASCII characters packed into 32 bits leave the top bit clear, so such a code is
    // positive. Zero and negative statuses, such as -50, are written as numbers.
    if (err.status > 0) {
        err.message += moxcore::ZString(kATErrorKey_Error4CC, FourCCText(err.status));
    } else {
        // The longest value, -2147483648, needs 11 characters and the terminator.
        char number[16];
        std::snprintf(number, sizeof number, "%i", static_cast<int>(err.status));
        err.message +=
            moxcore::ZString(kATErrorKey_ErrorNumber, moxcore::string::AsciiToUTF16(number));
    }
}

// Reads the code from its high byte down: 0x7479703F gives "typ?".
moxcore::UTF16String FourCCText(std::int32_t code) {
    const auto value = static_cast<std::uint32_t>(code);
    char text[4];
    for (int i = 0; i < 4; ++i) {
        const auto b = static_cast<unsigned char>(value >> (24 - 8 * i));
        // Control bytes become spaces and bytes from 0x80 up become question marks, so what is
        // left is ASCII and valid UTF-8 for the conversion below.
        text[i] = b < 0x20 ? ' ' : (b >= 0x80 ? '?' : static_cast<char>(b));
    }
    // The array has no terminator, so the length is passed explicitly.
    return moxcore::string::UTF8to16(std::string_view(text, 4));
}

std::ostream& WriteUTF16(std::ostream& stream, std::u16string_view text) {
    const moxcore::UTF8String bytes = moxcore::string::UTF16to8(text);
    // Output stops at the first NUL, so a buffer with padding after its text writes only the text.
    // Empty text writes nothing, but the stream is still flushed.
    const std::size_t end = bytes.find('\0');
    stream.write(bytes.data(), static_cast<std::streamsize>(
                                   end == moxcore::UTF8String::npos ? bytes.size() : end));
    return stream.flush();
}

}  // namespace appleaudiotoolbox
