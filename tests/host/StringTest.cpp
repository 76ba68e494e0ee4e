// Host string conversions, checked against glibc's iconv for every Unicode scalar value.
#include "host/moxcore/String.h"

#include <iconv.h>

#include <string>

#include <gtest/gtest.h>

namespace {

using moxcore::UTF16String;
using namespace moxcore::string;

// iconv's conversion of bytes from one encoding to another (throws nothing; empty on failure).
std::string Iconv(const char* to, const char* from, const std::string& in) {
    // iconv_open takes the target encoding first, then the source.
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    // Four bytes per input byte is ample: a two-byte UTF-16 unit becomes at most three bytes of
    // UTF-8.
    std::string out(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    // iconv moves both pointers on and counts both lengths down, so dstLeft ends as the unused
    // part of the buffer.
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    // Closing before the result is checked releases the descriptor on the failure path too.
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) return {};
    out.resize(out.size() - dstLeft);
    return out;
}

// The explicit byte count matters, since UTF-16 text is full of zero bytes: every ASCII character
// has one.
std::string AsBytes(const UTF16String& s) {
    return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2);
}

TEST(StringConversion, EveryScalarValueMatchesIconv) {
    // All of Unicode but the surrogate range, as UTF-16 (little-endian, as in memory here).
    UTF16String all;
    // Starts at 1, so U+0000 is not part of this sweep.
    for (char32_t c = 1; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        if (c < 0x10000) {
            all.push_back(static_cast<char16_t>(c));
        } else {
            // Above U+FFFF the offset from 0x10000 is split into two halves of ten bits. U+1F600
            // gives 0xF600, whose upper part 0x3D makes 0xD83D and whose lower part 0x200 makes
            // 0xDE00.
            all.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            all.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
    }
    // Naming the byte order in the encoding means iconv does not have to work it out from a byte
    // order mark.
    const std::string reference = Iconv("UTF-8", "UTF-16LE", AsBytes(all));
    // Iconv returns an empty string on failure, so this stops the test before anything is compared
    // with a missing reference.
    ASSERT_FALSE(reference.empty());

    const moxcore::UTF8String utf8 = UTF16to8(all);
    EXPECT_EQ(std::string(utf8.data(), utf8.size()), reference);
    EXPECT_EQ(UTF16toStdString(all), reference);

    int error = -1;
    std::size_t length = 0;
    const UTF16String back = UTF8to16(reference, &error, &length);
    EXPECT_EQ(error, kConversionOK);
    // The length counts UTF-16 units, not characters: each one above U+FFFF adds two.
    EXPECT_EQ(length, all.size());
    EXPECT_TRUE(back == all);
}

TEST(StringConversion, SurrogatePairsAndLoneSurrogates) {
    // U+1F600 as a pair; lone high, lone low and reversed pairs each become U+FFFD.
    EXPECT_EQ(UTF16toStdString(u"\U0001F600"), "\xF0\x9F\x98\x80");
    // The 'b' after the lone high surrogate must survive: a failed pair may consume only the
    // surrogate itself.
    const char16_t loneHigh[] = {u'a', 0xD83D, u'b', 0};
    const char16_t loneLow[] = {0xDE00, 0};
    const char16_t reversed[] = {0xDE00, 0xD83D, 0};
    // Here the high surrogate is followed only by the terminator, which must not be taken as its
    // second half.
    const char16_t highAtEnd[] = {u'x', 0xD83D, 0};
    // The literal is split because a 'b' directly after \xBD would be read as one more hexadecimal
    // digit of the escape.
    EXPECT_EQ(UTF16toStdString(loneHigh),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(UTF16toStdString(loneLow), "\xEF\xBF\xBD");
    EXPECT_EQ(UTF16toStdString(reversed), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(UTF16toStdString(highAtEnd), "x\xEF\xBF\xBD");
    EXPECT_TRUE(UTF8to16("\xF0\x9F\x98\x80") == u"\U0001F600");
}

TEST(StringConversion, InvalidUTF8BecomesReplacementCharacters) {
    struct Case {
        const char* bytes;
        std::u16string expected;
    };
    // Each bad run that could have begun a valid sequence gives one U+FFFD. E2 82 and F0 9F 98 are
    // valid beginnings and give one each; in E0 80 AF the 80 may not follow E0, so all three bytes
    // are replaced separately.
    const Case cases[] = {
        {"\x80", u"\uFFFD"},                                // lone continuation byte
        {"a\xC3", u"a\uFFFD"},                              // truncated at the end
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong '/'
        {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},            // overlong, three bytes
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\xF5\x80", u"\uFFFD\uFFFD"},                      // never a lead byte
        {"\xE2\x82"
         "A",
         u"\uFFFD"
         "A"},                        // maximal bad run, then ASCII
        {"\xF0\x9F\x98", u"\uFFFD"},  // truncated four-byte form
        {"\xFF\xFE", u"\uFFFD\uFFFD"},
    };
    for (const Case& c : cases) {
        int error = 0;
        std::size_t length = 99;
        const UTF16String got = UTF8to16(c.bytes, &error, &length);
        EXPECT_EQ(std::u16string(got.begin(), got.end()), c.expected) << c.bytes;
        // Bad input is reported through the error value, yet the conversion runs to the end and
        // still returns the text.
        EXPECT_EQ(error, kConversionInvalidInput) << c.bytes;
        EXPECT_EQ(length, c.expected.size());
    }
    // Embedded NULs survive when the length is given.
    EXPECT_EQ(UTF8to16(std::string_view("a\0b", 3)).size(), 3u);
    // The casts give the null a pointer type for overload resolution; a null pointer converts to
    // an empty string in both directions.
    EXPECT_TRUE(UTF8to16(static_cast<const char*>(nullptr)).empty());
    EXPECT_TRUE(UTF16to8(static_cast<const char16_t*>(nullptr)).empty());
}

TEST(StringConversion, AsciiToUTF16) {
    EXPECT_TRUE(AsciiToUTF16("-50") == u"-50");
    // The second argument limits how many characters are taken.
    EXPECT_TRUE(AsciiToUTF16("abcdef", 3) == u"abc");
    // A byte outside ASCII becomes U+FFFD; it is not read as Latin-1, where E9 would be a letter.
    EXPECT_TRUE(AsciiToUTF16("caf\xE9") == u"caf\uFFFD");
    EXPECT_TRUE(AsciiToUTF16(static_cast<const char*>(nullptr)).empty());
}

TEST(ReplaceInString, FillsEachPlaceholderOnce) {
    EXPECT_TRUE(ReplaceInString(u"File has a @0 layered data format:", u"3") ==
                u"File has a 3 layered data format:");
    // A placeholder may occur more than once and in any order: both @1 take the second argument.
    EXPECT_TRUE(ReplaceInString(u"@1-@0-@1", u"a", u"b") == u"b-a-b");
    EXPECT_TRUE(ReplaceInString(u"@0@1@2@3@4@5@6@7@8@9", u"0", u"1", u"2", u"3", u"4", u"5", u"6",
                                u"7", u"8", u"9") == u"0123456789");
    // Empty arguments remove their placeholders; text from an argument is not searched again.
    EXPECT_TRUE(ReplaceInString(u"x@5y", u"a") == u"xy");
    EXPECT_TRUE(ReplaceInString(u"@0", u"@1", u"no") == u"@1");
    // An '@' without a digit after it is ordinary text and stays.
    EXPECT_TRUE(ReplaceInString(u"mail@host @ @", u"z") == u"mail@host @ @");
}

TEST(StringToNumber, ParsesWholeDecimalNumbers) {
    struct Case {
        const char* text;
        int flags;
        bool ok;
        int value;
    };
    // With flags 1 the whole text must be a number, so blanks around it fail; with 3 they are
    // accepted, but a blank between digits still fails. 2147483647 is the largest int, and
    // 2147483648 is refused instead of wrapping round.
    const Case cases[] = {
        {"00012", 1, true, 12},
        {"-7", 1, true, -7},
        {"+7", 1, true, 7},
        {"2147483647", 1, true, 2147483647},
        {"-2147483648", 1, true, INT32_MIN},
        {"2147483648", 1, false, -1},
        {"99999999999999999999", 1, false, -1},
        {"", 1, false, -1},
        {"-", 1, false, -1},
        {"12a", 1, false, -1},
        {"0001a", 1, false, -1},
        {" 12", 1, false, -1},
        {" 12\t", 3, true, 12},
        {"1 2", 3, false, -1},
    };
    for (const Case& c : cases) {
        // Both results start at -1, and the failing cases expect -1 again: a failed parse leaves
        // the output as it was. The 8-bit and the 16-bit overloads must agree in every case.
        int out8 = -1, out16 = -1;
        EXPECT_EQ(StringToNumber(out8, std::string_view(c.text), c.flags), c.ok) << c.text;
        EXPECT_EQ(StringToNumber(out16, UTF8to16(c.text), c.flags), c.ok) << c.text;
        EXPECT_EQ(out8, c.value) << c.text;
        EXPECT_EQ(out16, c.value) << c.text;
    }
}

}  // namespace
