// Where a file's audio sits, as the Decoder tells it: the audio tracks the file lists (and the
// one read), where the audio read starts on the file's timeline, and the recording's timecode;
// their text and JSON forms for info.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "DivaradoDudurIzudod/Decoder.h"
#include "Json.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace divarado {

struct OpenedFile;

// The --track option of the commands that read one file.
struct TrackOption {
    std::uint32_t index = 0;
    CLI::Option* option = nullptr;
    // The track asked for, or nothing: the file's default.
    std::optional<std::uint32_t> Chosen() const;
};
void AddTrackOption(CLI::App& app, TrackOption& track);

// One audio track as the file's table describes it (UTF-8 texts).
struct TrackDescription {
    std::uint32_t codecID = 0;
    int sampleRate = 0;
    std::uint32_t channels = 0;
    std::int64_t durationFrames = -1;  // -1: the table does not say
    std::int64_t startFrame = 0;       // at sampleRate, against the file's other tracks
    std::string language;              // empty: none
    std::string name;
    bool enabled = true;
    bool isDefault = false;
};

struct Placement {
    std::vector<TrackDescription> tracks;  // empty when the file lists none
    std::uint32_t track = 0;               // the one read
    std::int64_t startFrame = 0;           // 0 where the file says nothing
    std::optional<DivaradoDudurIzudod::Timecode> timecode;
};

// What an open decoder tells of where its audio sits.
Placement DescribePlacement(const DivaradoDudurIzudod::Decoder& decoder);

// "01:02:03:04", with ';' before the frames of a drop-frame timecode.
std::string TimecodeText(const DivaradoDudurIzudod::Timecode& timecode);
// The timecode's frames a second as a decimal ("25", "29.97").
std::string TimecodeRate(const DivaradoDudurIzudod::Timecode& timecode);

// info's lines for the start, the timecode and the tracks (those the file says anything of).
void PrintPlacement(std::ostream& out, const OpenedFile& file);
// The keys start_frames, start_seconds, timecode, timecode_rate, timecode_rate_assumed.
void AddStartJson(Json& json, const OpenedFile& file);
// The keys track (the index read) and tracks (each description), null when none are listed.
void AddTracksJson(Json& json, const OpenedFile& file);

// Why --track `track` is no track of a file listing `listed` tracks: "... has 3 audio tracks
// (--track 0 to 2)". A file that lists none reads its one stream whatever is chosen.
std::string NoSuchTrack(const std::string& path, std::uint32_t track, std::size_t listed);

}  // namespace divarado
