// The file's sound tracks as its structure leads to them (the material package's sound tracks,
// through their source clips to the packages that hold the essence here), what each one's
// descriptor makes of its samples, what the track table says of each, and the start timecode.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "containers/mxf/MxfLocator.h"
#include "containers/mxf/MxfStructure.h"
#include "containers/shared/Container.h"

namespace ddat {

struct MxfSoundTrack {
    const MxfTrack* shown = nullptr;            // in the material package (null: there is none)
    const MxfComponent* clip = nullptr;         // its source clip
    int64_t clipPosition = 0;                   // edit units of the material track before the clip
    const MxfPackage* source = nullptr;         // the package whose essence it plays
    const MxfTrack* track = nullptr;            // the track there
    const MxfSoundDescriptor* sound = nullptr;  // null: none describes it
    MxfEssenceData essence;
};

// The sound tracks whose essence is in this file, in the material package's order (a source
// package's own, when no material package leads to any).
std::vector<MxfSoundTrack> FindSoundTracks(const MxfStructure& s);

// How a track's samples are stored.
struct MxfPcm {
    AudioStreamBasicDescription format{};
    MxfSampleLayout layout;
    bool clipWrapped = false;  // one element for the whole clip (also an edit unit a sample)
    MxfRational editRate;      // of its container's edit units
};

// From the track's descriptor: 'fmt?' with the reason for a rate, channel count, sample size
// or block align that no PCM has, or for a compressed coding.
OSStatus DescribeMxfSound(const MxfSoundTrack& t, MxfPcm* pcm, std::string* why);

// What the track table says of each track: id, format, name, and its start on the material
// package's timeline relative to the earliest start of any picture or sound track there.
std::vector<TrackDescription> DescribeMxfTracks(const MxfStructure& s,
                                                const std::vector<MxfSoundTrack>& tracks);

// The start of the material package's timecode track (else a source package's).
std::optional<StartTimecode> FindMxfTimecode(const MxfStructure& s);

}  // namespace ddat
