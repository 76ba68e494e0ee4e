// Whether the codec library (libavcodec and the libavutil it needs) is on this machine. Every
// path that would decode or encode through it asks first, so a machine without it refuses
// those formats with one status of its own instead of a failure that looks like bad data.
#pragma once

#include <AudioToolbox/CoreAudioTypes.h>

#include <string>

namespace ddat {

// noErr when the library loads (the first call loads it), else
// kAudio_DD_CodecLibraryMissingError.
OSStatus CodecLibraryStatus();
// The loader's reason, naming the soname; empty when the library loads.
std::string CodecLibraryFailure();

}  // namespace ddat
