// The host libraries live inside our shared library, so the host program that loads it must
// see their symbols: they are exported alongside the DivaradoDudurIzudod interface.
#pragma once

#define MOX_API __attribute__((visibility("default")))
