/*
 * Returns the version string that was fixed at compile time.
 */
#include "DivaradoDudurIzudod/Version.h"

namespace DivaradoDudurIzudod {

const char* GetVersionString() {
    return DIVARADO_VERSION_STRING;
}

}  // namespace DivaradoDudurIzudod
