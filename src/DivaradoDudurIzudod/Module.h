// Start-up and shut-down of the library: the host calls Initialize once it has loaded it and
// Terminate before it unloads it.
#pragma once

#include "DivaradoDudurIzudod/Export.h"

namespace DivaradoDudurIzudod {

DIVARADO_API void Initialize();
DIVARADO_API void Terminate();

}  // namespace DivaradoDudurIzudod
