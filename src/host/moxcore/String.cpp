/*
 * Converts strings between ASCII, UTF-8 and UTF-16, fills numbered placeholders and parses decimal
 * integers. Both UTF-16 to UTF-8 functions run one template that joins surrogate pairs and passes
 * each code point to AppendUTF8. The way back loops over DecodeOne, which yields either a
 * character or the length of a bad run to replace. Pointer overloads turn null into an empty
 * string before any view is built from it. No state is kept between calls.
 */
#include "host/moxcore/String.h"

#include <climits>
#include <cstring>

namespace moxcore::string {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// Expects a code point that EncodeUTF8 has already cleared of surrogates; nothing is checked here.
// Each branch puts the high bits in the lead byte and six bits in each following byte: U+20AC
// gives E2 82 AC.
template <class Out>
void AppendUTF8(Out& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

template <class Out>
void EncodeUTF8(Out& out, std::u16string_view text) {
    // Only a starting size: it is exact for ASCII, while other text can need up to three bytes per
    // unit and makes the string grow.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600. The extra step below passes the low half, which would otherwise be read
            // again as a lone surrogate.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // Reached by a low surrogate with no high one before it, or a high one at the end or
            // before anything else. Only this unit is replaced; the next is still read on its own.
            c = kReplacement;
        }
        AppendUTF8(out, c);
    }
}

// Decodes one character at text[i]; returns the bytes it takes, or 0 when the bytes there do
// not start a valid character (the caller then skips the maximal bad run that ends at the
// returned 'bad' length, at least one byte).
std::size_t DecodeOne(std::string_view text, std::size_t i, char32_t& c, std::size_t& bad) {
    // The caller must keep i below text.size(); only the later bytes are checked against the end.
    const auto b0 = static_cast<unsigned char>(text[i]);
    std::size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b0 < 0x80) {
        c = b0;
        return 1;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        // Lead bytes C0 and C1 are left out of this range because they could only start overlong
        // forms of ASCII.
        need = 1;
        c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        c = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
        if (b0 == 0xED) hi = 0x9F;  // no surrogate code points
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        c = b0 & 0x07;
        // A smaller second byte would encode a value below 0x10000, which fits in three bytes.
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        bad = 1;
        return 0;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        if (i + k >= text.size()) {
            // The k bytes before the end were a valid beginning, so they count as one run: a text
            // ending in E2 82 gives bad = 2 and a single U+FFFD.
            bad = k;
            return 0;
        }
        const auto b = static_cast<unsigned char>(text[i + k]);
        const bool ok = k == 1 ? (b >= lo && b <= hi) : IsContinuation(b);
        if (!ok) {
            // The byte that failed is not part of the run, so it is decoded afresh: E2 41 gives
            // bad = 1, then the letter A survives.
            bad = k;
            return 0;
        }
        c = (c << 6) | (b & 0x3F);
    }
    return need + 1;
}

bool IsSpace(char32_t c) {
    return c == ' ' || c == '\t';
}

// Serves both view types. Of the flags only AllowSpace is tested, and out is written only after
// every check has passed.
template <class View>
bool ParseNumber(int& out, View text, int flags) {
    std::size_t begin = 0, end = text.size();
    if (flags & kStringToNumber_AllowSpace) {
        while (begin < end && IsSpace(text[begin])) ++begin;
        while (end > begin && IsSpace(text[end - 1])) --end;
    }
    bool negative = false;
    if (begin < end && (text[begin] == '+' || text[begin] == '-')) {
        negative = text[begin] == '-';
        ++begin;
    }
    // Catches empty text, text of blanks alone and a sign without digits.
    if (begin == end) return false;
    long long value = 0;
    for (std::size_t i = begin; i < end; ++i) {
        // A negative char becomes a huge char32_t here and so fails the digit test.
        const char32_t ch = static_cast<char32_t>(text[i]);
        if (ch < '0' || ch > '9') return false;
        value = value * 10 + (ch - '0');
        // The bound is one above INT_MAX so that the magnitude of INT_MIN gets through. Stopping
        // inside the loop keeps value from overflowing, however many digits follow.
        if (value > static_cast<long long>(INT_MAX) + 1) return false;
    }
    if (negative) value = -value;
    // With a 32-bit int, 2147483648 passes the loop but is refused here, while -2147483648 is
    // accepted.
    if (value > INT_MAX || value < INT_MIN) return false;
    out = static_cast<int>(value);
    return true;
}

}  // namespace

UTF16String AsciiToUTF16(const char* text) {
    return text ? AsciiToUTF16(std::string_view(text)) : UTF16String();
}

UTF16String AsciiToUTF16(const char* text, std::size_t length) {
    return text ? AsciiToUTF16(std::string_view(text, length)) : UTF16String();
}

UTF16String AsciiToUTF16(std::string_view text) {
    UTF16String out;
    out.reserve(text.size());
    for (char ch : text) {
        // Where char is signed, a byte such as E9 would be negative and pass the test below
        // without this cast.
        const auto b = static_cast<unsigned char>(ch);
        out.push_back(b < 0x80 ? static_cast<char16_t>(b) : kReplacement);
    }
    return out;
}

UTF8String UTF16to8(std::u16string_view text) {
    UTF8String out;
    EncodeUTF8(out, text);
    return out;
}

UTF8String UTF16to8(const char16_t* text) {
    return text ? UTF16to8(std::u16string_view(text)) : UTF8String();
}

std::string UTF16toStdString(std::u16string_view text) {
    std::string out;
    EncodeUTF8(out, text);
    return out;
}

UTF16String UTF8to16(std::string_view text, int* errorCode, std::size_t* length) {
    UTF16String out;
    // Enough for the whole result: no sequence gives more UTF-16 units than it has bytes, and a
    // bad run of one or more bytes gives one.
    out.reserve(text.size());
    int error = kConversionOK;
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t c = 0;
        std::size_t bad = 0;
        const std::size_t used = DecodeOne(text, i, c, bad);
        if (used == 0) {
            out.push_back(kReplacement);
            error = kConversionInvalidInput;
            // bad is at least 1, so the loop moves on. The error stays set even when valid text
            // follows.
            i += bad;
            continue;
        }
        i += used;
        if (c >= 0x10000) {
            c -= 0x10000;
            // The reverse of the joining in EncodeUTF8: U+1F600 leaves 0xF600, which splits into
            // D83D and DE00.
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    if (errorCode) *errorCode = error;
    if (length) *length = out.size();
    return out;
}

UTF16String UTF8to16(const char* text, int* errorCode, std::size_t* length) {
    return UTF8to16(text ? std::string_view(text) : std::string_view(), errorCode, length);
}

UTF16String ReplaceInString(std::u16string_view text, std::u16string_view a0,
                            std::u16string_view a1, std::u16string_view a2, std::u16string_view a3,
                            std::u16string_view a4, std::u16string_view a5, std::u16string_view a6,
                            std::u16string_view a7, std::u16string_view a8,
                            std::u16string_view a9) {
    const std::u16string_view args[10] = {a0, a1, a2, a3, a4, a5, a6, a7, a8, a9};
    UTF16String out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // One digit is read, so "@12" is argument 1 followed by the character 2.
        if (text[i] == u'@' && i + 1 < text.size() && text[i + 1] >= u'0' && text[i + 1] <= u'9') {
            // The argument goes straight to out and is never scanned, so an "@1" inside it stays
            // as text.
            out.append(args[text[i + 1] - u'0']);
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

bool StringToNumber(int& out, std::u16string_view text, int flags) {
    return ParseNumber(out, text, flags);
}

bool StringToNumber(int& out, std::string_view text, int flags) {
    return ParseNumber(out, text, flags);
}

}  // namespace moxcore::string
