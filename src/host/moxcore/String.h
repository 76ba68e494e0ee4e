// Host strings and vectors (on the recycling allocator) and their conversions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/HostExport.h"
#include "host/moxcore/Allocator.h"

namespace moxcore {

using UTF16Char = char16_t;
using UTF16String = std::basic_string<char16_t, std::char_traits<char16_t>,
                                      allocator::RecyclingAllocator<char16_t>>;
using UTF8String =
    std::basic_string<char, std::char_traits<char>, allocator::RecyclingAllocator<char>>;
template <class T>
using Vector = std::vector<T, allocator::RecyclingAllocator<T>>;

namespace string {

// Error codes of UTF8to16.
enum : int {
    kConversionOK = 0,
    kConversionInvalidInput = 1,  // some bytes were not UTF-8; each bad run became U+FFFD
};

// Flags of StringToNumber.
enum : int {
    kStringToNumber_Decimal = 1,     // optional sign, then decimal digits only
    kStringToNumber_AllowSpace = 2,  // leading and trailing spaces and tabs are ignored
};

// The same characters in UTF-16; bytes above 0x7F are not ASCII and become U+FFFD. A null
// text gives an empty string; without a length the text ends at its NUL.
MOX_API UTF16String AsciiToUTF16(const char* text);
MOX_API UTF16String AsciiToUTF16(const char* text, std::size_t length);
MOX_API UTF16String AsciiToUTF16(std::string_view text);

// UTF-16 to UTF-8. Surrogate pairs become one 4-byte character; a lone surrogate becomes
// U+FFFD. Never fails.
MOX_API UTF8String UTF16to8(std::u16string_view text);
MOX_API UTF8String UTF16to8(const char16_t* text);  // NUL-terminated; null gives ""

// UTF-8 to UTF-16. Invalid or truncated sequences, overlong forms, surrogate code points and
// values above U+10FFFF become U+FFFD (one per maximal bad run) and set errorCode to
// kConversionInvalidInput; length receives the number of UTF-16 code units produced.
MOX_API UTF16String UTF8to16(std::string_view text, int* errorCode = nullptr,
                             std::size_t* length = nullptr);
MOX_API UTF16String UTF8to16(const char* text, int* errorCode = nullptr,
                             std::size_t* length = nullptr);  // NUL-terminated; null gives ""

// UTF-8 in a plain std::string: the byte form of a path for the file system and libraries.
MOX_API std::string UTF16toStdString(std::u16string_view text);

// Replaces each placeholder @0 .. @9 with argument n, in one pass (text coming from an
// argument is not searched again). An empty argument removes its placeholder; an "@" not
// followed by a digit stays.
MOX_API UTF16String ReplaceInString(std::u16string_view text, std::u16string_view a0 = {},
                                    std::u16string_view a1 = {}, std::u16string_view a2 = {},
                                    std::u16string_view a3 = {}, std::u16string_view a4 = {},
                                    std::u16string_view a5 = {}, std::u16string_view a6 = {},
                                    std::u16string_view a7 = {}, std::u16string_view a8 = {},
                                    std::u16string_view a9 = {});

// Parses a whole decimal number (see the flags) into out. False, with out untouched, when the
// text is not a number or does not fit an int.
MOX_API bool StringToNumber(int& out, std::u16string_view text, int flags);
MOX_API bool StringToNumber(int& out, std::string_view text, int flags);

}  // namespace string
}  // namespace moxcore
