// JSON values made of other values, for the listings of caps and formats. Each function returns
// the value's text; JsonString (Json.h) makes the strings.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace divarado {

// [a, b, ...] from the texts of the elements.
std::string JsonArray(const std::vector<std::string>& elements);
std::string JsonNumbers(const std::vector<std::int64_t>& values);
std::string JsonReals(const std::vector<double>& values);
std::string JsonStrings(const std::vector<std::string>& values);
// {"key": value, ...} from keys and the texts of their values, in the order given.
std::string JsonMembers(const std::vector<std::pair<std::string, std::string>>& members);

}  // namespace divarado
