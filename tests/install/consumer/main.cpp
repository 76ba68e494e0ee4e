// A host program in miniature: loads the library, uses the host types it exports.
#include <cstdio>
#include <string>

#include <DivaradoDudurIzudod/Version.h>
#include <host/moxcore/String.h>
#include <host/moxmediatypes/ChannelLayout.h>

// The package states C++20 as a minimum: a consumer's newer standard stays its own.
#ifdef DD_EXPECT_CPLUSPLUS
static_assert(__cplusplus >= DD_EXPECT_CPLUSPLUS, "the package lowered the language standard");
#endif
static_assert(__cplusplus >= 202002L, "the library's headers need C++20");

namespace DivaradoDudurIzudod {
void Initialize();
void Terminate();
}  // namespace DivaradoDudurIzudod

int main() {
    DivaradoDudurIzudod::Initialize();
    const auto name =
        moxmediatypes::AudioChannelLayoutDescription(moxmediatypes::CreateMultichannelLayout(2));
    const auto text = moxcore::string::UTF16to8(name + u" ok");
    // The headers' version is the library's.
    if (std::string(DivaradoDudurIzudod::GetVersionString()) != DIVARADO_VERSION_STRING) return 1;
    std::printf("%s %s\n", text.c_str(), DivaradoDudurIzudod::GetVersionString());
    DivaradoDudurIzudod::Terminate();
    return 0;
}
