// What a demuxer tells of the container's audio streams beside the one it serves, and how
// another is chosen. The concrete demuxers implement it beside ExternalAudioDemuxer, whose
// operations stay as they are; a demuxer without it serves its one stream and lists nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/rational.hpp>

struct DemuxedTrack {
    std::uint32_t streamType = 0;  // in the demuxer's own numbering, as GetStreamType gives it
    std::uint32_t sampleRate = 0;
    std::uint32_t channels = 0;
    boost::rational<long long> duration{0};  // seconds; 0 where unknown
    // Seconds from the container's zero (the earliest start of any stream of its programme,
    // normally the picture's) to the first frame served; nothing where the container cannot
    // place it, and then `startProblem` says why (empty: it says nothing at all).
    std::optional<boost::rational<long long>> start;
    std::string startProblem;
    std::string language;    // ISO 639-2 where the container names one
    std::string name;        // the stream's title where the container gives one
    bool isDefault = false;  // the one served when none is chosen
};

class DemuxedTracks {
public:
    virtual ~DemuxedTracks() = default;

    // Before Open: the track Open serves, an index into the list it makes; -1 (and an index
    // the container turns out not to have) leaves the demuxer's own choice.
    virtual void ChooseTrack(std::int64_t index) = 0;
    // After a successful Open: the container's audio tracks, the default first where the
    // container ranks them; and the index of the one served.
    virtual const std::vector<DemuxedTrack>& GetTracks() const = 0;
    virtual std::size_t GetServedTrack() const = 0;
};
