// What the header metadata says of the file's structure: the material package (the timeline
// a player shows), the source packages that hold essence (their tracks, sequences and source
// clips, their sound descriptors) and where each one's essence is (its body and index SIDs).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "containers/mxf/MxfMetadata.h"

namespace ddat {

enum class MxfDataKind { kOther, kPicture, kSound, kTimecode, kData };

struct MxfComponent {
    uint8_t kind = 0;           // MxfSetKind: a source clip, a timecode component, a filler...
    int64_t duration = -1;      // edit units; -1: not given
    int64_t startPosition = 0;  // a source clip's first edit unit in the track it plays
    MxfUmid package{};          // a source clip's package; zeros: the end of the chain
    uint32_t trackId = 0;
    int64_t startTimecode = 0;  // a timecode component's frames since midnight
    uint16_t timecodeBase = 0;  // whole frames a second
    bool dropFrame = false;
};

struct MxfTrack {
    uint32_t id = 0;
    uint32_t number = 0;  // its essence element's key ends with it
    std::string name;
    MxfRational editRate;
    int64_t origin = 0;
    MxfDataKind kind = MxfDataKind::kOther;
    int64_t duration = -1;  // of its sequence, in edit units
    std::vector<MxfComponent> components;

    // The first source clip that names a package, and (in *position) the edit units of the
    // sequence before it; null when there is none.
    const MxfComponent* FirstClip(int64_t* position) const;
    // The first timecode component; null when there is none.
    const MxfComponent* Timecode() const;
};

struct MxfSoundDescriptor {
    uint8_t kind = 0;          // kMxfGenericSound, kMxfWaveSound or kMxfAes3Sound
    uint32_t linkedTrack = 0;  // the track it describes; 0: not said
    MxfUl essenceContainer{};
    MxfRational editRate;   // the container's edit units
    MxfRational audioRate;  // samples
    uint32_t channels = 0;
    uint32_t bits = 0;
    uint16_t blockAlign = 0;  // 0: not given (a generic sound descriptor)
    int64_t containerDuration = -1;
    bool compressed = false;  // its sound essence coding names a compression
};

struct MxfPackage {
    MxfUmid umid{};
    bool material = false;
    std::string name;
    std::vector<MxfTrack> tracks;
    std::vector<MxfSoundDescriptor> sounds;  // a source package's

    const MxfTrack* Track(uint32_t id) const;
    // The descriptor of track id: the one linked to it, or the only one.
    const MxfSoundDescriptor* SoundOf(uint32_t trackId) const;
};

struct MxfEssenceData {
    MxfUmid package{};
    uint32_t bodySid = 0;
    uint32_t indexSid = 0;
};

struct MxfStructure {
    std::vector<MxfPackage> packages;
    std::vector<MxfEssenceData> essence;
    MxfUl pattern{};

    // The (first) material package; null when there is none.
    const MxfPackage* Material() const;
    const MxfPackage* Package(const MxfUmid& umid) const;
    const MxfEssenceData* EssenceOf(const MxfUmid& umid) const;
};

// The structure the sets of m describe. A reference to a set that is missing, or of another
// kind than the property names, is passed over: what it would have added is not there.
void BuildMxfStructure(const MxfMetadata& m, MxfStructure* s);

}  // namespace ddat
