// UTF-8 / UTF-16 conversion for CFString storage. Invalid input becomes U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cfplatform {

size_t EncodeUTF8(char32_t cp, char* out);
std::u16string UTF8ToUTF16(std::string_view in);
std::string UTF16ToUTF8(std::u16string_view in);

}  // namespace cfplatform
