// The library's own words on why an operation failed: its error trace lines
// ("appleaudiotoolbox", level 5) are kept as they come, so that a failure the result code
// cannot explain (a codec library missing on this machine) is reported with its reason, and so
// is the platform's reason for refusing to open a file (what it recognised it as, level 6).
// What --trace asks for is shown as before; kept lines are shown only with the failure.
#pragma once

#include <string>

namespace divarado {

// Call once, after the --trace settings are made.
void KeepLibraryErrors();
// The lines kept since the last call, each once, joined with "; " (empty when there were
// none).
std::string TakeLibraryErrors();
// " (LINES)" for a failure's message, or empty when nothing was kept.
std::string WithLibraryErrors();
// When the lines kept say the codec library is missing: "the codec library is missing:
// REASON" (and the kept lines are taken); else empty, and the lines stay.
std::string CodecLibraryMissing();
// The platform's last reason for refusing to open a file since the last call
// ("recognition: an Ogg stream, which no reader here opens"), or empty.
std::string TakeOpenRefusal();

}  // namespace divarado
