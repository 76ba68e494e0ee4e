// Module start-up and shut-down: a plain count the host raises and lowers.
#include "DivaradoDudurIzudod/Module.h"

#include <cstdint>

namespace DivaradoDudurIzudod {

namespace {
std::int32_t gModuleCount = 0;
}

void Initialize() {
    ++gModuleCount;
}

void Terminate() {
    --gModuleCount;
}

}  // namespace DivaradoDudurIzudod
