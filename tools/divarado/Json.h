// Just enough JSON for one flat object per line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace divarado {

// text as a JSON string literal; bytes that are not valid UTF-8 become U+FFFD.
std::string JsonString(std::string_view text);

class JsonObject {
public:
    void Add(std::string_view key, std::string_view value);
    void Add(std::string_view key, const char* value) { Add(key, std::string_view(value)); }
    void Add(std::string_view key, std::int64_t value);
    void Add(std::string_view key, int value) { Add(key, std::int64_t{value}); }
    void Add(std::string_view key, std::uint32_t value) { Add(key, std::int64_t{value}); }
    void Add(std::string_view key, bool value);
    void Add(std::string_view key, const std::vector<std::uint32_t>& values);
    void AddNull(std::string_view key);

    std::string Text() const { return "{" + mMembers + "}"; }

private:
    void Key(std::string_view key);
    std::string mMembers;
};

}  // namespace divarado
