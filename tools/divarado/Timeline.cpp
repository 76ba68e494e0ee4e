#include "Timeline.h"

#include <algorithm>

namespace divarado {

OutputSpan SpanOnTimeline(std::int64_t audioStart, std::int64_t duration, std::int64_t first,
                          std::optional<std::int64_t> count) {
    OutputSpan span;
    // Both are bounded by the file (a start within a day), so their sum cannot overflow.
    const std::int64_t end = audioStart + duration;
    if (first < 0 || first >= end) return span;
    const std::int64_t frames = std::min(count.value_or(end - first), end - first);
    if (frames <= 0) return span;
    span.silence = std::clamp<std::int64_t>(audioStart - first, 0, frames);
    span.audioFirst = std::max<std::int64_t>(first - audioStart, 0);
    span.audioCount = frames - span.silence;
    return span;
}

}  // namespace divarado
