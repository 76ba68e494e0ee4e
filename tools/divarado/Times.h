// Positions and lengths on the command line, spelled as ffmpeg and sox spell them: a bare number
// is seconds ("90", "1.5"), with ffmpeg's suffixes "s", "ms" and "us", or [HH:]MM:SS[.fraction];
// a count of frames says so with the suffix "f" ("4410f").
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace divarado {

// A time held exactly as a decimal fraction of a second, or a count of frames.
struct TimeValue {
    bool isFrames = false;
    std::int64_t frames = 0;
    std::int64_t numerator = 0;    // seconds = numerator / denominator
    std::int64_t denominator = 1;  // a power of ten
    // Frames at rate Hz, rounded to the nearest frame.
    std::int64_t FramesAt(int rate) const;
};

// A time or an "f" count; nothing when text is neither.
std::optional<TimeValue> ParseTime(std::string_view text);
// A count of frames: digits, with or without the "f"; nothing otherwise.
std::optional<std::int64_t> ParseFrameCount(std::string_view text);

// The spellings, for the commands' help.
constexpr const char kTimeHelp[] =
    "TIME is seconds ('90', '1.5', with ffmpeg's suffixes '1.5s', '250ms', '40us') or\n"
    "[HH:]MM:SS[.fraction], converted at the stream's rate to the nearest frame; a count of\n"
    "frames ends in 'f' ('4410f').\n";

}  // namespace divarado
