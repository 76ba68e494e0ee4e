/*
 * Joins ready-made JSON texts into arrays and objects, with commas and no spaces. The typed list
 * functions turn their values into texts and leave the joining to JsonArray.
 */
#include "NestedJson.h"

#include <cstdio>

#include "Json.h"

namespace divarado {

// Elements go in as they are, neither quoted nor checked: the texts 1 and 2 give [1,2], and no
// elements give [].
std::string JsonArray(const std::vector<std::string>& elements) {
    std::string text = "[";
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (i > 0) text += ',';
        text += elements[i];
    }
    return text + "]";
}

std::string JsonNumbers(const std::vector<std::int64_t>& values) {
    std::vector<std::string> texts;
    for (std::int64_t v : values) texts.push_back(std::to_string(v));
    return JsonArray(texts);
}

std::string JsonReals(const std::vector<double>& values) {
    std::vector<std::string> texts;
    for (double v : values) {
        char text[32];
        // 17 significant digits are enough to read the same double back; 0.1 comes out as
        // 0.10000000000000001. The longest result has 24 characters, so the buffer holds it.
        std::snprintf(text, sizeof text, "%.17g", v);
        texts.push_back(text);
    }
    return JsonArray(texts);
}

std::string JsonStrings(const std::vector<std::string>& values) {
    std::vector<std::string> texts;
    for (const std::string& v : values) texts.push_back(JsonString(v));
    return JsonArray(texts);
}

// Only the keys are quoted and escaped here. A string value must have gone through JsonString
// already.
std::string JsonMembers(const std::vector<std::pair<std::string, std::string>>& members) {
    std::string text = "{";
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i > 0) text += ',';
        text += JsonString(members[i].first) + ":" + members[i].second;
    }
    return text + "}";
}

}  // namespace divarado
