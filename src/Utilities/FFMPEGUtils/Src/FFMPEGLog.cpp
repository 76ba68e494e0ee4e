// libav*'s own log lines go through the host's trace, under a category of their own, never to
// standard error: a host (or `divarado --trace libav:6`) sees them only when it asks.
#include "avloader/AvLoader.h"

#include "Utilities/Trace/TraceSite.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

constexpr char kCategory[] = "libav";

// av_log's levels as the trace's: errors 5, warnings and information 6, verbose 7, debug 8.
Utilities::TraceSite& SiteFor(int avLevel) {
    static Utilities::TraceSite sites[] = {
        {kCategory, 5}, {kCategory, 6}, {kCategory, 7}, {kCategory, 8}};
    const int index = avLevel <= AV_LOG_ERROR     ? 0
                      : avLevel <= AV_LOG_INFO    ? 1
                      : avLevel <= AV_LOG_VERBOSE ? 2
                                                  : 3;
    return sites[index];
}

bool Wants(int avLevel) {
    return SiteFor(avLevel).Enabled();
}

void Write(int avLevel, const char* line) {
    SiteFor(avLevel).Write(line);
}

// Set as the library is loaded, before anything opens libav*.
[[maybe_unused]] const bool kRouted = (ddav::SetLogSink({Wants, Write}), true);

}  // namespace
