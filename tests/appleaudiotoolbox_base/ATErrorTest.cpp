// Error messages of the AudioToolbox steps, and the four-character-code text.
#include "appleaudiotoolbox/ATError.h"

#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace appleaudiotoolbox;
using moxcore::string::UTF16toStdString;
using moxcore::string::UTF8to16;

// Runs BuildATErrorMessage in place on an error that already carries the text in before, and
// returns the resulting message as UTF-8. It also checks that kind and status come through
// unchanged, so the tests need to compare only the text.
std::string Message(std::uint32_t kind, std::int32_t status, const char* before = "") {
    ATError err;
    err.kind = kind;
    err.status = status;
    err.message = UTF8to16(before);
    BuildATErrorMessage(err);
    EXPECT_EQ(err.kind, kind);
    EXPECT_EQ(err.status, status);
    return UTF16toStdString(err.message);
}

const std::string kOpen = "Apple AudioToolbox cannot open the specified file.";
const std::string kProcessing = "Apple AudioToolbox reported an error while processing this file.";
const std::string kCreate = "Apple AudioToolbox cannot create the specified file.";
const std::string kUnsupported = "Unsupported Data Format for Apple AudioToolbox.";

// In these cases the sign of the status picks the form of the last line. A positive status is
// shown as a quoted four-character code, even when it is a small number: 0x7768743F is the bytes
// 77 68 74 3F, so 'wht?', while 1 and 0x0A give four spaces. Zero and negative statuses, down to
// INT32_MIN, are shown in decimal.
TEST(BuildATErrorMessage, TextOfTheKindThenTheStatusLine) {
    struct Case {
        std::uint32_t kind;
        std::int32_t status;
        std::string expected;
    };
    // The rows for kATError_PropertyAccess and kATError_None have no text of their own, so with an
    // empty earlier message the result begins with the line break.
    const Case cases[] = {
        {kATError_AudioFileOpenURL, 0x7768743F, kOpen + "\nError Code: 'wht?'"},
        {kATError_AudioConverterFillComplexBuffer, -50, kProcessing + "\nError Code: -50"},
        {kATError_ExtAudioFileRead, -50, kProcessing + "\nError Code: -50"},
        {kATError_ExtAudioFileWrapAudioFileID, -43, kCreate + "\nError Code: -43"},
        {kATError_ExtAudioFileCreateWithURL, 0x666D743F, kCreate + "\nError Code: 'fmt?'"},
        {kATError_UnsupportedDataFormatError, 0, kUnsupported + "\nError Code: 0"},
        {kATError_PropertyAccess, 0x0000000A, "\nError Code: '    '"},
        {kATError_None, 0, "\nError Code: 0"},
        {kATError_AudioFileOpenURL, INT32_MIN, kOpen + "\nError Code: -2147483648"},
        {kATError_AudioFileGetPacketSizeUpperBound, 0,
         "Apple AudioToolbox was unable to read the maximum packet size for this VBR file."
         "\nError Code: 0"},
        {kATError_AudioConverterSetPrimeInfo, 1,
         "Apple AudioToolbox was unable to set the "
         "priming info to convert the compressed file.\nError Code: '    '"},
    };
    for (const Case& c : cases) EXPECT_EQ(Message(c.kind, c.status), c.expected) << c.kind;
}

TEST(BuildATErrorMessage, KindsWithoutTextKeepTheirMessage) {
    // 1000 and 0xFFFFFFFF lie far beyond the kinds tabulated in the next test; unknown kinds must
    // behave like known kinds without a text.
    for (std::uint32_t kind : {0u, 1u, 15u, 19u, 20u, 21u, 23u, 24u, 25u, 1000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(Message(kind, -1, "earlier"), "earlier\nError Code: -1") << kind;
        EXPECT_EQ(ATErrorMessageKey(kind), nullptr) << kind;
    }
    // Kinds with a text discard the old message.
    EXPECT_EQ(Message(kATError_AudioFileOpenURL, -1, "earlier"), kOpen + "\nError Code: -1");
}

TEST(BuildATErrorMessage, EveryKindUsesItsKey) {
    const std::string prefix = "$$$/appleaudiotoolbox/";
    struct Case {
        std::uint32_t kind;
        const char* entry;  // the key name; null: no text of its own
    };
    // The kinds are plain numbers so that the numbering is pinned along with the keys. Two pairs
    // share a key: 17 with 18, and 12 with 22.
    const Case cases[] = {
        {0, nullptr},
        {1, nullptr},
        {2, "kATError_UnsupportedDataFormatError"},
        {3, "kATError_AudioFileOpenURL"},
        {4, "kATError_AudioFileGetDataFormat"},
        {5, "kATError_AudioFileGetFormatList"},
        {6, "kATError_AudioFileGetMagicCookieData"},
        {7, "kATError_AudioFileGetPacketSizeUpperBound"},
        {8, "kATError_AudioFormatGetDecodeFormatIDs"},
        {9, "kATError_AudioConverterNew"},
        {10, "kATError_AudioConverterGetCurrentInputStreamDescription"},
        {11, "kATError_AudioConverterGetCurrentOutputStreamDescription"},
        {12, "kATError_AudioConverterFillComplexBuffer"},
        {13, "kATError_AudioConverterSetDecompressionMagicCookie"},
        {14, "kATError_AudioConverterSetEncodeBitRate"},
        {15, nullptr},
        {16, "kATError_AudioConverterSetPrimeInfo"},
        {17, "kATError_ExtAudioFileCreateWithURL"},
        {18, "kATError_ExtAudioFileCreateWithURL"},
        {19, nullptr},
        {20, nullptr},
        {21, nullptr},
        {22, "kATError_AudioConverterFillComplexBuffer"},
        {23, nullptr},
        {24, nullptr},
    };
    for (const Case& c : cases) {
        const char* key = ATErrorMessageKey(c.kind);
        if (!c.entry) {
            EXPECT_EQ(key, nullptr) << c.kind;
            continue;
        }
        // This has to stop the test on null, because the next statement builds a std::string from
        // the pointer.
        ASSERT_NE(key, nullptr) << c.kind;
        // A key has the form path=default text; only the part before the equals sign is compared,
        // so the wording can change without touching this table.
        EXPECT_EQ(std::string(key).substr(0, std::string(key).find('=')), prefix + c.entry);
    }
    EXPECT_STREQ(kATErrorKey_Error4CC, "$$$/appleaudiotoolbox/Error4CC=#{endl}Error Code: '@0'");
    EXPECT_STREQ(kATErrorKey_ErrorNumber,
                 "$$$/appleaudiotoolbox/ErrorNumber=#{endl}Error Code: @0");
}

TEST(FourCCText, OneCharacterPerByte) {
    struct Case {
        std::uint32_t code;
        const char* text;
    };
    // The high byte comes first. Bytes below 0x20 become spaces and bytes from 0x80 up become
    // question marks, while 0x7F is kept: 0x7F7E1F20 gives 0x7F, a tilde and two spaces.
    const Case cases[] = {
        {0x80616263, "?abc"}, {0x7768743F, "wht?"}, {0x666D743F, "fmt?"}, {0x6C70636D, "lpcm"},
        {0x0000000A, "    "}, {0xFFFFFFFF, "????"}, {0x20202020, "    "}, {0x7F7E1F20, "\x7F~  "},
    };
    for (const Case& c : cases) {
        const auto text = FourCCText(static_cast<std::int32_t>(c.code));
        EXPECT_EQ(text.size(), 4u);
        EXPECT_EQ(UTF16toStdString(text), c.text) << std::hex << c.code;
    }
}

TEST(WriteUTF16, WritesUTF8UpToTheFirstNulAndFlushes) {
    std::ostringstream out;
    const char16_t text[] = {u'C', u'a', u'f', 0x00E9, u' ', 0xD83D, 0xDE00, 0, u'x'};
    // The length is given as 9 so that the NUL at index 7 lies inside the view; the x after it
    // must not be written.
    std::ostream& returned = WriteUTF16(out, std::u16string_view(text, 9));
    EXPECT_EQ(&returned, &out);
    EXPECT_EQ(out.str(), "Caf\xC3\xA9 \xF0\x9F\x98\x80");
    WriteUTF16(out, u"");
    // Still the ten bytes from before: three letters, two for the accented e, one space and four
    // for the surrogate pair. An empty view adds nothing.
    EXPECT_EQ(out.str().size(), 10u);
}

}  // namespace
