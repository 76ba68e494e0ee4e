/*
 * Turns a key into display text: the translation set for its entry or, without one, the English
 * text that the key itself carries. GetString finds the text and replaces line break marks, and
 * ZString hands the result to ReplaceInString with its arguments. All translations sit in one map
 * under a mutex.
 */
#include "host/moxcore/Localizer.h"

#include <map>
#include <mutex>
#include <string>

namespace moxcore {
namespace config {

namespace {

struct Translations {
    std::mutex lock;
    std::map<std::string, UTF16String, std::less<>> entries;
};

// Never destroyed: lookups may come from static destructors elsewhere.
Translations& TheTranslations() {
    static Translations* t = new Translations;
    return *t;
}

UTF16String RenderLineBreaks(std::u16string_view text) {
    static constexpr std::u16string_view kEndl = u"#{endl}";
    UTF16String out;
    out.reserve(text.size());
    std::size_t from = 0;
    // For "a#{endl}b" the mark is found at 1, "a" and a line feed are appended, and from moves to
    // 8, where "b" is left for the last append.
    for (std::size_t at = text.find(kEndl); at != std::u16string_view::npos;
         at = text.find(kEndl, from)) {
        out.append(text.substr(from, at - from)).push_back(u'\n');
        from = at + kEndl.size();
    }
    out.append(text.substr(from));
    return out;
}

}  // namespace

Localizer& Localizer::Get() {
    static Localizer* localizer = new Localizer;
    return *localizer;
}

UTF16String Localizer::GetString(std::string_view key) const {
    // Only the first "=" splits: "Size=a=b" has the entry "Size" and the text "a=b". Without one,
    // the whole key serves as both.
    const std::size_t eq = key.find('=');
    const std::string_view entry = key.substr(0, eq);
    {
        Translations& t = TheTranslations();
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = t.entries.find(entry);
        // Rendered under the lock, because SetTranslation could change or erase the string
        // meanwhile.
        if (it != t.entries.end()) return RenderLineBreaks(it->second);
    }
    const std::string_view english = eq == std::string_view::npos ? key : key.substr(eq + 1);
    return RenderLineBreaks(string::UTF8to16(english));
}

void Localizer::SetTranslation(std::string_view entry, std::u16string_view text) {
    Translations& t = TheTranslations();
    std::lock_guard<std::mutex> guard(t.lock);
    // Empty text removes the entry, so GetString returns to the English text.
    if (text.empty()) {
        auto it = t.entries.find(entry);
        if (it != t.entries.end()) t.entries.erase(it);
    } else {
        t.entries[std::string(entry)] = UTF16String(text);
    }
}

}  // namespace config

UTF16String ZString(std::string_view key, std::u16string_view a0, std::u16string_view a1,
                    std::u16string_view a2, std::u16string_view a3, std::u16string_view a4,
                    std::u16string_view a5, std::u16string_view a6, std::u16string_view a7,
                    std::u16string_view a8, std::u16string_view a9) {
    return string::ReplaceInString(config::Localizer::Get().GetString(key), a0, a1, a2, a3, a4, a5,
                                   a6, a7, a8, a9);
}

}  // namespace moxcore
