/*
 * Converts text between UTF-8 and UTF-16 one code point at a time, keeping no state between calls.
 * Each direction gathers a sequence into a char32_t, replaces what is not a valid code point, and
 * writes the result in the other form, so malformed input neither stops a conversion nor raises an
 * error. UTF16ToUTF8 passes its code points to EncodeUTF8, while UTF8ToUTF16 writes surrogate
 * pairs itself.
 */
#include "UnicodeConversion.h"

namespace cfplatform {

// Writes one to four bytes and returns how many; no NUL is added, so out needs room for four.
// U+20AC takes the three-byte branch and gives E2 82 AC.
size_t EncodeUTF8(char32_t cp, char* out) {
    // Replaced before the length is chosen, so a surrogate or an out-of-range value comes out as
    // the three bytes EF BF BD.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

std::u16string UTF8ToUTF16(std::string_view in) {
    std::u16string out;
    // Enough for any input: a step consumes at least one byte per unit written, and a surrogate
    // pair comes from four bytes.
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        char32_t cp = 0xFFFD;
        size_t len = 1;
        size_t need = 0;
        // Smallest code point that needs the sequence's length; anything below it is an overlong
        // form. E0 80 80 decodes to 0, under 0x800, and is rejected.
        char32_t min = 0;
        // C0 and C1 could only start overlong forms and F5 upwards only values past 0x10FFFF, so
        // they fall to the last branch with stray continuation bytes and cost one byte each.
        if (c < 0x80) {
            cp = c;
        } else if (c >= 0xC2 && c <= 0xDF) {
            need = 1, cp = c & 0x1F, min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need = 2, cp = c & 0x0F, min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3, cp = c & 0x07, min = 0x10000;
        } else {
            cp = 0xFFFD;
        }
        if (need) {
            size_t k = 1;
            for (; k <= need && i + k < in.size(); ++k) {
                unsigned char cc = static_cast<unsigned char>(in[i + k]);
                if ((cc & 0xC0) != 0x80) break;
                cp = (cp << 6) | (cc & 0x3F);
            }
            // The loop ended early, at the end of input or at a byte that is no continuation. That
            // byte is not consumed: E2 82 41 stops with k = 2, gives one U+FFFD, and 41 is then
            // decoded as 'A'.
            if (k <= need) {
                cp = 0xFFFD;
                len = k;  // skip the bytes that formed the broken prefix
            } else {
                len = need + 1;
                if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
            }
        }
        i += len;
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600; its top ten bits, 0x3D, give D83D and its low ten, 0x200,
            // give DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string UTF16ToUTF8(std::u16string_view in) {
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        char32_t cp = in[i];
        // A high surrogate counts only with a low one right after it; the bounds test comes first
        // so that a high surrogate in last place reads nothing past the end.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 &&
            in[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // Only the lone surrogate is consumed, so the unit after it is still decoded on its
            // own.
            cp = 0xFFFD;
        }
        char buf[4];
        // The encoder fills buf while the arguments are evaluated, before append reads it. The
        // explicit length keeps U+0000 as a byte of the output.
        out.append(buf, EncodeUTF8(cp, buf));
    }
    return out;
}

}  // namespace cfplatform
