// What the Decoder tells of the file's audio tracks and of where its audio sits: each track as
// the file describes it, and the recording's start timecode.
#pragma once

#include <cstdint>

#include "host/moxcore/String.h"

namespace DivaradoDudurIzudod {

struct AudioTrackInfo {
    std::uint32_t codecID = 0;  // the data format's four-character code, as the file gives it
    std::int32_t sampleRate = 0;
    std::uint32_t channels = 0;
    std::int64_t durationFrames = -1;  // at sampleRate, as the file's table gives it; -1 unknown
    // Where its first sample plays against the file's other tracks, as GetStartFrame counts.
    std::int64_t startFrame = 0;
    moxcore::UTF16String language;  // as the file writes it (ISO 639-2, BCP 47); empty: none
    moxcore::UTF16String name;
    bool enabled = true;     // the file says it plays
    bool isDefault = false;  // the one read when the host chooses none
};

struct Timecode {
    std::uint32_t hours = 0;
    std::uint32_t minutes = 0;
    std::uint32_t seconds = 0;
    std::uint32_t frames = 0;
    std::uint32_t rateNumerator = 25;  // frames a second: numerator / denominator
    std::uint32_t rateDenominator = 1;
    bool dropFrame = false;
    // False where the file gives a time but no rate: 25 frames a second, non-drop, assumed.
    bool rateStated = true;
};

}  // namespace DivaradoDudurIzudod
