#include "containers/mxf/MxfStructure.h"

#include <algorithm>

namespace ddat {
namespace {

// Data definitions: 06.0e.2b.34.04.01.01.vv.01.03.02.01 (timecode) or .01.03.02.02.kind
// (1 picture, 2 sound, 3 data).
MxfDataKind DataKindOf(const MxfUl& d) {
    if (!IsSmpteLabel(d) || d[4] != 0x04 || d[8] != 0x01 || d[9] != 0x03 || d[10] != 0x02)
        return MxfDataKind::kOther;
    if (d[11] == 0x01) return MxfDataKind::kTimecode;
    if (d[11] != 0x02) return MxfDataKind::kOther;
    switch (d[12]) {
        case 0x01:
            return MxfDataKind::kPicture;
        case 0x02:
            return MxfDataKind::kSound;
        case 0x03:
            return MxfDataKind::kData;
        default:
            return MxfDataKind::kOther;
    }
}

// Sound essence coding: a label of the compressed sound codings (04.02.02.02) names one this
// reader does not decode; uncompressed ones (04.02.02.01) and none are PCM.
bool NamesCompression(const MxfUl& coding) {
    return IsSmpteLabel(coding) && coding[8] == 0x04 && coding[9] == 0x02 && coding[10] == 0x02 &&
           coding[11] == 0x02;
}

class Builder {
public:
    explicit Builder(const MxfMetadata& m) : m_(m) {}

    // The set uid refers to, when it is of one of the kinds given.
    const MxfSet* Get(const MxfUid& uid, std::initializer_list<uint8_t> kinds) const {
        const MxfSet* s = m_.Find(uid);
        if (!s) return nullptr;
        return std::find(kinds.begin(), kinds.end(), s->Kind()) != kinds.end() ? s : nullptr;
    }

    MxfComponent Component(const MxfSet& s) const {
        MxfComponent c;
        c.kind = s.Kind();
        s.I64(0x0202, &c.duration);
        s.I64(0x1201, &c.startPosition);
        s.Umid(0x1101, &c.package);
        s.U32(0x1102, &c.trackId);
        s.I64(0x1501, &c.startTimecode);
        s.U16(0x1502, &c.timecodeBase);
        uint8_t drop = 0;
        if (s.U8(0x1503, &drop)) c.dropFrame = drop != 0;
        return c;
    }

    MxfTrack Track(const MxfSet& s) const {
        MxfTrack t;
        s.U32(0x4801, &t.id);
        s.U32(0x4804, &t.number);
        t.name = s.Text(0x4802);
        s.Rational(0x4B01, &t.editRate);
        s.I64(0x4B02, &t.origin);
        MxfUid ref{};
        // The track's segment: a sequence of components, or one component alone.
        const MxfSet* segment =
            s.Uid(0x4803, &ref) ? Get(ref, {kMxfSequence, kMxfSourceClip, kMxfTimecode, kMxfFiller})
                                : nullptr;
        if (!segment) return t;
        MxfUl definition{};
        if (segment->Label(0x0201, &definition)) t.kind = DataKindOf(definition);
        segment->I64(0x0202, &t.duration);
        if (segment->Kind() != kMxfSequence) {
            t.components.push_back(Component(*segment));
            return t;
        }
        for (const MxfUid& u : segment->Uids(0x1001)) {
            const MxfSet* c = m_.Find(u);
            // A nested sequence counts by its duration alone, so that no chain is followed.
            if (c) t.components.push_back(Component(*c));
        }
        return t;
    }

    MxfSoundDescriptor Sound(const MxfSet& s) const {
        MxfSoundDescriptor d;
        d.kind = s.Kind();
        s.U32(0x3006, &d.linkedTrack);
        s.Label(0x3004, &d.essenceContainer);
        s.Rational(0x3001, &d.editRate);
        s.Rational(0x3D03, &d.audioRate);
        s.U32(0x3D07, &d.channels);
        s.U32(0x3D01, &d.bits);
        s.U16(0x3D0A, &d.blockAlign);
        s.I64(0x3002, &d.containerDuration);
        MxfUl coding{};
        d.compressed = s.Label(0x3D06, &coding) && NamesCompression(coding);
        return d;
    }

    MxfPackage Package(const MxfSet& s) const {
        MxfPackage p;
        p.material = s.Kind() == kMxfMaterialPackage;
        s.Umid(0x4401, &p.umid);
        p.name = s.Text(0x4402);
        for (const MxfUid& u : s.Uids(0x4403))
            if (const MxfSet* t = Get(u, {kMxfTimelineTrack, kMxfEventTrack, kMxfStaticTrack}))
                p.tracks.push_back(Track(*t));
        MxfUid ref{};
        const MxfSet* d = s.Uid(0x4701, &ref) ? m_.Find(ref) : nullptr;
        if (!d) return p;
        if (d->Kind() == kMxfMultipleDescriptor) {
            for (const MxfUid& u : d->Uids(0x3F01))
                if (const MxfSet* sub = Get(u, {kMxfGenericSound, kMxfWaveSound, kMxfAes3Sound}))
                    p.sounds.push_back(Sound(*sub));
        } else if (const MxfSet* one = Get(ref, {kMxfGenericSound, kMxfWaveSound, kMxfAes3Sound})) {
            p.sounds.push_back(Sound(*one));
        }
        return p;
    }

private:
    const MxfMetadata& m_;
};

}  // namespace

const MxfComponent* MxfTrack::FirstClip(int64_t* position) const {
    int64_t at = 0;
    for (const MxfComponent& c : components) {
        if (c.kind == kMxfSourceClip && c.package != MxfUmid{}) {
            *position = at;
            return &c;
        }
        at += std::max<int64_t>(c.duration, 0);
    }
    return nullptr;
}

const MxfComponent* MxfTrack::Timecode() const {
    for (const MxfComponent& c : components)
        if (c.kind == kMxfTimecode) return &c;
    return nullptr;
}

const MxfTrack* MxfPackage::Track(uint32_t id) const {
    for (const MxfTrack& t : tracks)
        if (t.id == id) return &t;
    return nullptr;
}

const MxfSoundDescriptor* MxfPackage::SoundOf(uint32_t trackId) const {
    for (const MxfSoundDescriptor& d : sounds)
        if (d.linkedTrack == trackId) return &d;
    // An unlinked descriptor stands for the package's only sound track.
    if (sounds.size() != 1 || sounds[0].linkedTrack != 0) return nullptr;
    int soundTracks = 0;
    for (const MxfTrack& t : tracks) soundTracks += t.kind == MxfDataKind::kSound;
    return soundTracks == 1 ? &sounds[0] : nullptr;
}

const MxfPackage* MxfStructure::Material() const {
    for (const MxfPackage& p : packages)
        if (p.material) return &p;
    return nullptr;
}

const MxfPackage* MxfStructure::Package(const MxfUmid& umid) const {
    for (const MxfPackage& p : packages)
        if (p.umid == umid) return &p;
    return nullptr;
}

const MxfEssenceData* MxfStructure::EssenceOf(const MxfUmid& umid) const {
    for (const MxfEssenceData& e : essence)
        if (e.package == umid) return &e;
    return nullptr;
}

void BuildMxfStructure(const MxfMetadata& m, MxfStructure* s) {
    const Builder b(m);
    // The content storage lists the packages and essence of the file; without one, every
    // package set found stands in.
    const MxfSet* storage = nullptr;
    for (const MxfSet& set : m.Sets()) {
        if (set.Kind() != kMxfPreface) continue;
        set.Label(0x3B09, &s->pattern);
        MxfUid ref{};
        if (set.Uid(0x3B03, &ref)) storage = b.Get(ref, {kMxfContentStorage});
        break;
    }
    std::vector<const MxfSet*> packages, essence;
    if (storage) {
        for (const MxfUid& u : storage->Uids(0x1901))
            if (const MxfSet* p = b.Get(u, {kMxfMaterialPackage, kMxfSourcePackage}))
                packages.push_back(p);
        for (const MxfUid& u : storage->Uids(0x1902))
            if (const MxfSet* e = b.Get(u, {kMxfEssenceData})) essence.push_back(e);
    } else {
        for (const MxfSet& set : m.Sets()) {
            if (set.Kind() == kMxfMaterialPackage || set.Kind() == kMxfSourcePackage)
                packages.push_back(&set);
            if (set.Kind() == kMxfEssenceData) essence.push_back(&set);
        }
    }
    for (const MxfSet* p : packages) s->packages.push_back(b.Package(*p));
    for (const MxfSet* e : essence) {
        MxfEssenceData d;
        e->Umid(0x2701, &d.package);
        e->U32(0x3F07, &d.bodySid);
        e->U32(0x3F06, &d.indexSid);
        s->essence.push_back(d);
    }
}

}  // namespace ddat
