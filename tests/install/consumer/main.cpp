// A host program in miniature: loads the library, uses the host types it exports.
#include <cstdio>
#include <string>

#include <DivaradoDudurIzudod/Version.h>
#include <host/moxcore/String.h>
#include <host/moxmediatypes/ChannelLayout.h>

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
