// Marks the library's exported interface; the shared library hides everything else.
#pragma once

#define DIVARADO_API __attribute__((visibility("default")))
