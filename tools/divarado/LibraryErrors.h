// The library's own words on why an operation failed: its error trace lines
// ("appleaudiotoolbox", level 5) are kept as they come, so that a failure the result code
// cannot explain (a codec library missing on this machine) is reported with its reason. What
// --trace asks for is shown as before; kept lines are shown only with the failure.
#pragma once

#include <string>

namespace divarado {

// Call once, after the --trace settings are made.
void KeepLibraryErrors();
// The lines kept since the last call, joined with "; " (empty when there were none).
std::string TakeLibraryErrors();
// " (LINES)" for a failure's message, or empty when nothing was kept.
std::string WithLibraryErrors();

}  // namespace divarado
