// The host's localiser. A key is "$$$/" namespace "/" name "=" English text; no translations
// ship, so a lookup gives the English text unless the host has installed a translation.
#pragma once

#include <string_view>

#include "host/HostExport.h"
#include "host/moxcore/String.h"

namespace moxcore {
namespace config {

class MOX_API Localizer {
public:
    // The process's localiser.
    static Localizer& Get();

    // The text for a complete key: the translation of its entry, else the English text after
    // "=" (the whole key when it has no "="). "#{endl}" becomes a line feed.
    UTF16String GetString(std::string_view key) const;

    // Host side: installs (or, with an empty text, removes) the translation of an entry, named
    // by the part of the key before "=". Thread-safe.
    void SetTranslation(std::string_view entry, std::u16string_view text);

private:
    Localizer() = default;
};

}  // namespace config

// Looks the key up and fills @0 .. @9 with the arguments.
MOX_API UTF16String ZString(std::string_view key, std::u16string_view a0 = {},
                            std::u16string_view a1 = {}, std::u16string_view a2 = {},
                            std::u16string_view a3 = {}, std::u16string_view a4 = {},
                            std::u16string_view a5 = {}, std::u16string_view a6 = {},
                            std::u16string_view a7 = {}, std::u16string_view a8 = {},
                            std::u16string_view a9 = {});

}  // namespace moxcore
