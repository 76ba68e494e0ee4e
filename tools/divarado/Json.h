// The tool's JSON: nlohmann's, keys in the order they were added.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace divarado {

using Json = nlohmann::ordered_json;

// The value on one line; bytes that are not UTF-8 become U+FFFD.
inline std::string JsonLine(const Json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace divarado
