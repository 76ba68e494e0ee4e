// The audio tracks of an MPEG-2 container as the demux library's records describe them: which
// ones there are, in what order, and where each one's first frame plays on its programme's
// 90 kHz clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <mcdemux/mcdemux.h>

#include "MainConceptSupport/DemuxedTracks.h"

namespace MainConceptSupport {

// Audio formats the demuxer hands on (199 and 200 are audio it cannot).
bool IsWantedAudio(std::uint32_t format);

// One programme's records, its streams up to the first the library could not describe.
struct ProgramRecords {
    mp2dmux_program_info info{};
    std::vector<mp2dmux_stream_format> streams;
};

struct TrackPlace {
    std::int32_t program = 0;
    std::int32_t stream = 0;
};

struct ListedTracks {
    std::vector<DemuxedTrack> tracks;
    std::vector<TrackPlace> places;  // where each track's records are
};

// Every audio stream: first the programme of the demuxer's own choice (the first programme
// with a stream it hands on), the streams it hands on in its order (so its choice comes
// first) and then its other audio; then the other programmes' audio in the same order. A
// stream that only takes another's place after a PMT change is no track of its own.
ListedTracks ListTracks(const std::vector<ProgramRecords>& programs);

// Seconds from the programme's zero (the earliest start of its pictures and sound) to the
// first frame of `stream` served; nothing where the timestamps cannot place it, and then
// `problem` says why.
std::optional<boost::rational<long long>> StartOf(const ProgramRecords& program,
                                                  const mp2dmux_stream_format& stream,
                                                  std::string& problem);

}  // namespace MainConceptSupport
