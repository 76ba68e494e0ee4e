// What decode writes of a range, with or without the audio placed on the file's timeline: a
// file whose audio starts after its zero (its picture's start) gets that stretch as silence
// first, so that the output lines up with the picture; audio before the zero is cut.
#pragma once

#include <cstdint>
#include <optional>

namespace divarado {

struct OutputSpan {
    std::int64_t silence = 0;     // frames of silence first
    std::int64_t audioFirst = 0;  // then the audio's frames [audioFirst, audioFirst + audioCount)
    std::int64_t audioCount = 0;
    std::int64_t Frames() const { return silence + audioCount; }
};

// Frames [first, first + count) (count: to the end when not given) of a timeline on which the
// audio of `duration` frames begins at audioStart (0: the audio's own), cut at its end.
OutputSpan SpanOnTimeline(std::int64_t audioStart, std::int64_t duration, std::int64_t first,
                          std::optional<std::int64_t> count);

}  // namespace divarado
