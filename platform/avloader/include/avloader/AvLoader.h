// The FFmpeg libraries, opened on first use. Every libav* function the project calls is
// defined here as a forwarder to the real one: the first call opens the library (by its
// Debian soname, the major version the headers were built for); when it cannot be opened,
// the forwarder returns the function's failure value (NULL, a negative AVERROR, 0). Callers
// that must tell "the library is missing" from "the codec failed" ask Require first.
#pragma once

#include <string>

namespace ddav {

enum class Library { kUtil, kCodec, kFormat };

// The library's soname, e.g. "libavcodec.so.59".
const char* Soname(Library lib);
// Opens the library if it is not open yet; false when it cannot be, with the loader's reason,
// which names the soname: "libavcodec.so.59: cannot open shared object file: ...". An attempt
// is made once per process; later calls give the same answer.
bool Load(Library lib, std::string* why = nullptr);
// Load for lib and the libraries our forwarders reach beside it: libavutil for libavcodec,
// libavutil and libavcodec for libavformat (packets). False with the first failure's reason.
bool Require(Library lib, std::string* why = nullptr);
// Whether the library has been opened by this process (without opening it).
bool Loaded(Library lib);
// The address of a function of the library, or nullptr when it or the library is missing.
void* Symbol(Library lib, const char* name);

// libav*'s log. From the moment the libraries are opened, its lines go to this sink and never
// to standard error; without a sink they go nowhere. wants(level) says whether lines of that
// av_log level are wanted (so that no other line is composed); write receives a whole line,
// "[aac @ 0x...] " prefix included. Set it before the libraries are used.
struct LogSink {
    bool (*wants)(int level) = nullptr;
    void (*write)(int level, const char* line) = nullptr;
};
void SetLogSink(LogSink sink);

}  // namespace ddav
