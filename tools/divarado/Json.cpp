/*
 * Writes JSON text by hand. JsonString quotes and escapes a text and repairs bytes that are not
 * valid UTF-8, with Utf8Length as the judge of each sequence. JsonObject gathers its members in
 * one string, mMembers: each Add starts with Key, which writes the separator and the name, and
 * then appends one value.
 */
#include "Json.h"

#include <cstdio>

namespace divarado {

namespace {

// The length of the valid UTF-8 sequence at text[i], or 0.
std::size_t Utf8Length(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length;
    // The smallest code point that needs this length. A smaller result means an overlong form,
    // such as C0 80 for 0, which UTF-8 forbids.
    std::uint32_t min;
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for lengths 2, 3 and
    // 4. For E2 82 AC the code goes 0x2, 0x82, 0x20AC.
    std::uint32_t code = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // Besides overlong forms, refuses surrogates and values past the end of Unicode: F4 90 80 80
    // decodes to 0x110000.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else if (c >= 0x80) {
            const std::size_t length = Utf8Length(text, i);
            // Only one byte is given up, and the search resumes at the next. A text cut off after
            // E2 82 therefore ends in two U+FFFD, while valid characters after a bad byte survive.
            if (length == 0) {
                out += "\xEF\xBF\xBD";
                ++i;
                continue;
            }
            out.append(text.substr(i, length));
            i += length;
            continue;
        } else {
            out += static_cast<char>(c);
        }
        ++i;
    }
    return out + "\"";
}

// A comma goes in only when a member is already there. The caller must append exactly one value
// afterwards; repeated keys are not noticed.
void JsonObject::Key(std::string_view key) {
    if (!mMembers.empty()) mMembers += ", ";
    mMembers += JsonString(key);
    mMembers += ": ";
}

void JsonObject::Add(std::string_view key, std::string_view value) {
    Key(key);
    mMembers += JsonString(value);
}

void JsonObject::Add(std::string_view key, std::int64_t value) {
    Key(key);
    mMembers += std::to_string(value);
}

void JsonObject::Add(std::string_view key, bool value) {
    Key(key);
    mMembers += value ? "true" : "false";
}

// An empty list gives [], not null.
void JsonObject::Add(std::string_view key, const std::vector<std::uint32_t>& values) {
    Key(key);
    mMembers += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) mMembers += ", ";
        mMembers += std::to_string(values[i]);
    }
    mMembers += ']';
}

void JsonObject::AddNull(std::string_view key) {
    Key(key);
    mMembers += "null";
}

}  // namespace divarado
