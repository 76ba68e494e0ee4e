/*
 * Copies what an open decoder reports about its audio into a Placement, then renders that as text
 * or JSON. DescribePlacement does all the asking; the printing and JSON functions work from the
 * Placement held in an OpenedFile and never touch the decoder. Two rates are in play: the file's
 * start is converted at the OpenedFile's sampleRate, while a track's duration and start use that
 * track's own rate. The --track option and the message for an index outside the list are handled
 * here too.
 */
#include "Tracks.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <numeric>

#include "EncoderChoice.h"
#include "FileInfo.h"
#include "host/moxcore/String.h"

namespace divarado {

namespace {

using DivaradoDudurIzudod::Timecode;

// A rate of zero or less gives 0.0 instead of dividing by it, so a track without a usable rate
// still prints.
double Seconds(std::int64_t frames, int rate) {
    return rate > 0 ? double(frames) / rate : 0.0;
}

std::string SecondsText(std::int64_t frames, int rate) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f s", Seconds(frames, rate));
    return text;
}

// A track's description on one line: "'aac ' 44100 Hz, 1 channel, 1.000000 s, language eng".
std::string TrackLine(const TrackDescription& t) {
    std::string line = "'" + FourCharCode(t.codecID) + "' " + std::to_string(t.sampleRate) +
                       " Hz, " + Channels(static_cast<int>(t.channels));
    // Zero is a known duration and is printed; a negative one means the table does not say, and
    // the field is left out.
    if (t.durationFrames >= 0) line += ", " + SecondsText(t.durationFrames, t.sampleRate);
    if (t.startFrame != 0) line += ", starts at " + SecondsText(t.startFrame, t.sampleRate);
    if (!t.language.empty()) line += ", language " + t.language;
    if (!t.name.empty()) line += ", name \"" + t.name + "\"";
    if (t.isDefault) line += ", default";
    if (!t.enabled) line += ", disabled";
    return line;
}

// Whether the text form lists the tracks: when there is a choice, or the one says something.
bool TracksWorthListing(const Placement& p) {
    return p.tracks.size() > 1 ||
           (p.tracks.size() == 1 && (!p.tracks[0].language.empty() || !p.tracks[0].name.empty()));
}

// The caller decides what counts as known, since the unknown mark (-1 for a duration) is itself a
// valid integer and would otherwise end up in the JSON as a number.
Json Nullable(std::int64_t value, bool known) {
    return known ? Json(value) : Json(nullptr);
}

Json Nullable(const std::string& text) {
    return text.empty() ? Json(nullptr) : Json(text);
}

}  // namespace

// The count tells an explicit '--track 0' from no option at all: index is 0 in both cases.
// Meaningful once the command line has been parsed.
std::optional<std::uint32_t> TrackOption::Chosen() const {
    if (!option || option->count() == 0) return std::nullopt;
    return index;
}

// The parser keeps a reference to track.index and writes it during the parse, so track must stay
// alive and in place until then.
void AddTrackOption(CLI::App& app, TrackOption& track) {
    track.option = app.add_option("--track", track.index,
                                  "the audio track read, by its index in info's list (default:\n"
                                  "the file's default, the one info marks)")
                       ->type_name("N");
}

Placement DescribePlacement(const DivaradoDudurIzudod::Decoder& decoder) {
    Placement p;
    // The values are given by position, so their order must match the fields of TrackDescription.
    // The texts are converted from UTF-16 here, once, for both output forms.
    for (const DivaradoDudurIzudod::AudioTrackInfo& t : decoder.GetAudioTracks())
        p.tracks.push_back({t.codecID, t.sampleRate, t.channels, t.durationFrames, t.startFrame,
                            moxcore::string::UTF16toStdString(t.language),
                            moxcore::string::UTF16toStdString(t.name), t.enabled, t.isDefault});
    p.track = decoder.GetSelectedAudioTrack();
    p.startFrame = decoder.GetStartFrame();
    Timecode timecode;
    // Left empty when the decoder has no timecode, which the output functions test instead of
    // looking for a zero timecode.
    if (decoder.GetStartTimecode(timecode)) p.timecode = timecode;
    return p;
}

std::string TimecodeText(const Timecode& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u%c%02u", t.hours, t.minutes, t.seconds,
                  t.dropFrame ? ';' : ':', t.frames);
    return text;
}

std::string TimecodeRate(const Timecode& t) {
    // Must come before the remainder below, which would divide by zero.
    if (t.rateDenominator == 0) return "0";
    if (t.rateNumerator % t.rateDenominator == 0)
        return std::to_string(t.rateNumerator / t.rateDenominator);
    // Three decimals, then the trailing zeros go: 30000/1001 gives "29.970" and so "29.97". The
    // trimming cannot run past the decimal point.
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", double(t.rateNumerator) / t.rateDenominator);
    std::string rate = text;
    while (rate.back() == '0') rate.pop_back();
    return rate;
}

void PrintPlacement(std::ostream& out, const OpenedFile& file) {
    const Placement& p = file.placement;
    // A start of 0 prints nothing here, whereas AddStartJson writes it as 0.
    if (p.startFrame != 0)
        out << "  start:          " << p.startFrame << " frames, "
            << SecondsText(p.startFrame, file.sampleRate) << " on the file's timeline\n";
    if (p.timecode) {
        out << "  timecode:       " << TimecodeText(*p.timecode) << " at "
            << TimecodeRate(*p.timecode) << " frames a second"
            << (p.timecode->dropFrame ? ", drop frame" : "")
            << (p.timecode->rateStated ? "" : " (assumed: the file states no rate)") << '\n';
    }
    if (!TracksWorthListing(p)) return;
    out << "  audio tracks:   " << p.tracks.size() << " (* is the one read)\n";
    for (std::size_t i = 0; i < p.tracks.size(); ++i) {
        std::string head = (i == p.track ? "    * " : "      ") + std::to_string(i);
        // Padded to 18 characters, the width of the labels above, so that the descriptions line up
        // with their values.
        head.resize(18, ' ');
        out << head << TrackLine(p.tracks[i]) << '\n';
    }
}

void AddStartJson(Json& json, const OpenedFile& file) {
    const Placement& p = file.placement;
    json["start_frames"] = p.startFrame;
    json["start_seconds"] = Seconds(p.startFrame, file.sampleRate);
    if (!p.timecode) {
        // The keys are written as null so that a reader finds the same set with or without a
        // timecode.
        for (const char* key : {"timecode", "timecode_rate", "timecode_rate_assumed"})
            json[key] = nullptr;
        return;
    }
    json["timecode"] = TimecodeText(*p.timecode);
    // In lowest terms, as ffprobe gives a rate ('tmcd' may keep 12800/512).
    const std::uint32_t n = p.timecode->rateNumerator, d = p.timecode->rateDenominator;
    // The gcd of 0 and 0 is 0, so the floor of 1 keeps the divisions below defined. For 60000/2002
    // the gcd is 2, which gives "30000/1001".
    const std::uint32_t common = std::max<std::uint32_t>(std::gcd(n, d), 1);
    json["timecode_rate"] = std::to_string(n / common) + "/" + std::to_string(d / common);
    json["timecode_rate_assumed"] = !p.timecode->rateStated;
}

void AddTracksJson(Json& json, const OpenedFile& file) {
    const Placement& p = file.placement;
    if (p.tracks.empty()) {
        json["track"] = nullptr;
        json["tracks"] = nullptr;
        return;
    }
    json["track"] = p.track;
    Json tracks = Json::array();
    for (std::size_t i = 0; i < p.tracks.size(); ++i) {
        const TrackDescription& t = p.tracks[i];
        // Decides both duration keys, so frames and seconds are null together.
        const bool known = t.durationFrames >= 0;
        Json track;
        track["index"] = i;
        track["codec_id"] = CodecIdText(t.codecID);
        track["sample_rate"] = t.sampleRate;
        track["channels"] = t.channels;
        track["duration_frames"] = Nullable(t.durationFrames, known);
        track["duration_seconds"] =
            known ? Json(Seconds(t.durationFrames, t.sampleRate)) : Json(nullptr);
        track["start_frames"] = t.startFrame;
        track["start_seconds"] = Seconds(t.startFrame, t.sampleRate);
        track["language"] = Nullable(t.language);
        track["name"] = Nullable(t.name);
        track["enabled"] = t.enabled;
        track["default"] = t.isDefault;
        track["selected"] = i == p.track;
        tracks.push_back(std::move(track));
    }
    json["tracks"] = std::move(tracks);
}

std::string NoSuchTrack(const std::string& path, std::uint32_t track, std::size_t listed) {
    const std::string asked = "--track " + std::to_string(track) + ": " + path;
    // Returns before the subtraction below, which would wrap round for an unsigned 0.
    if (listed == 0) return asked + " lists no audio tracks: only --track 0 reads its one stream";
    const std::string last = std::to_string(listed - 1);
    return asked + " has " + std::to_string(listed) +
           (listed == 1 ? " audio track (--track 0)" : " audio tracks (--track 0 to " + last + ")");
}

}  // namespace divarado
