// A machine without the platform's codec library: the platform refuses every compressed format
// with a status of its own, and says which library is missing and why.
#pragma once

#include <AudioToolbox/CoreAudioTypes.h>

#include <string>

namespace appleaudiotoolbox {

// Whether st is the platform's "codec library missing" status.
bool IsCodecLibraryMissing(OSStatus st);
// The platform's reason, naming the library's soname; empty when it gives none.
std::string CodecLibraryFailure();
// For a step that failed with st: when st says the codec library is missing, traces the
// reason as an error ("appleaudiotoolbox", level 5). Returns IsCodecLibraryMissing(st).
bool TraceIfCodecLibraryMissing(OSStatus st);
// Traces why a codec library is missing, as TraceIfCodecLibraryMissing does.
void TraceCodecLibraryMissing(const std::string& why);

}  // namespace appleaudiotoolbox
