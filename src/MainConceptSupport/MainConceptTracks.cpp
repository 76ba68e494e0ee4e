#include "MainConceptSupport/MainConceptTracks.h"

namespace MainConceptSupport {

namespace {

constexpr long long kTicksPerSecond = 27000000;
// Timestamps are 33-bit counts of a 90 kHz clock; one "ahead" of another by half the range
// or more lies behind it, the count having wrapped.
constexpr std::int64_t kPtsClock = 90000;
constexpr std::int64_t kPtsMask = (std::int64_t(1) << 33) - 1;
constexpr std::int64_t kPtsHalfRange = std::int64_t(1) << 32;

bool IsAudio(const mp2dmux_stream_format& f) {
    return f.kind == MP2DMUX_KIND_AUDIO || IsWantedAudio(f.format);
}

std::string Text(const char* field, std::size_t size) {
    std::size_t n = 0;
    while (n < size && field[n]) ++n;
    return std::string(field, n);
}

// Where a stream starts playing: audio from its first frame served, pictures from their first
// timestamp (at a cut, pictures stored after it and shown before it lack their references, and
// players drop them); -1 unknown.
std::int64_t StartPts(const mp2dmux_stream_format& f) {
    if (f.kind == MP2DMUX_KIND_AUDIO) return f.first_frame_pts >= 0 ? f.first_frame_pts : -1;
    if (f.kind == MP2DMUX_KIND_VIDEO) return f.start_pts >= 0 ? f.start_pts & kPtsMask : -1;
    // Subtitles and data need not keep to the programme's clock (teletext often does not).
    return -1;
}

DemuxedTrack Describe(const ProgramRecords& program, const mp2dmux_stream_format& f,
                      bool isDefault) {
    DemuxedTrack t;
    t.streamType = f.format;
    t.sampleRate = f.sample_rate;
    t.channels = f.channels;
    t.duration = boost::rational<long long>(f.duration > 0 ? f.duration : 0, kTicksPerSecond);
    t.start = StartOf(program, f, t.startProblem);
    t.language = Text(f.language, sizeof f.language);
    t.isDefault = isDefault;
    return t;
}

}  // namespace

bool IsWantedAudio(std::uint32_t format) {
    return (format >= 131 && format <= 198) || (format >= 201 && format <= 258);
}

ListedTracks ListTracks(const std::vector<ProgramRecords>& programs) {
    ListedTracks out;
    std::size_t chosen = programs.size();
    for (std::size_t p = 0; p < programs.size() && chosen == programs.size(); ++p)
        for (const mp2dmux_stream_format& f : programs[p].streams)
            if (IsWantedAudio(f.format)) chosen = p;
    auto list = [&](std::size_t p) {
        const std::vector<mp2dmux_stream_format>& streams = programs[p].streams;
        for (bool wanted : {true, false})
            for (std::size_t s = 0; s < streams.size(); ++s) {
                const mp2dmux_stream_format& f = streams[s];
                if (!IsAudio(f) || IsWantedAudio(f.format) != wanted || f.continues != 0) continue;
                out.tracks.push_back(Describe(programs[p], f, out.tracks.empty() && wanted));
                out.places.push_back(TrackPlace{std::int32_t(p), std::int32_t(s)});
            }
    };
    if (chosen < programs.size()) list(chosen);
    for (std::size_t p = 0; p < programs.size(); ++p)
        if (p != chosen) list(p);
    return out;
}

std::optional<boost::rational<long long>> StartOf(const ProgramRecords& program,
                                                  const mp2dmux_stream_format& stream,
                                                  std::string& problem) {
    problem.clear();
    const std::int64_t first = StartPts(stream);
    if (first < 0) {
        problem = stream.start_pts < 0 ? "its stream carries no timestamp"
                                       : "frames of unknown length come before its first timestamp";
        return std::nullopt;
    }
    std::vector<std::int64_t> starts;
    for (const mp2dmux_stream_format& f : program.streams)
        if (const std::int64_t pts = StartPts(f); pts >= 0) starts.push_back(pts);
    starts.push_back(first);
    // The zero is the start from which every other lies ahead: the count may have wrapped
    // between them, but only once, and by less than half its range.
    for (const std::int64_t zero : starts) {
        bool earliest = true;
        for (const std::int64_t pts : starts)
            earliest = earliest && ((pts - zero) & kPtsMask) < kPtsHalfRange;
        if (earliest) return boost::rational<long long>((first - zero) & kPtsMask, kPtsClock);
    }
    problem =
        "the starts of its programme's streams lie more than half the 33-bit clock's range "
        "apart, so which came first cannot be told";
    return std::nullopt;
}

}  // namespace MainConceptSupport
