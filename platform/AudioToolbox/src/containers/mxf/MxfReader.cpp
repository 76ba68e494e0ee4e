#include "containers/mxf/MxfReader.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "containers/mxf/MxfFile.h"
#include "containers/mxf/MxfTracks.h"

namespace ddat {
namespace {

constexpr AudioFileTypeID kMxfTypes[] = {kAudioFileDD_MXFType};
// Units checked against the rates at open: a whole five-unit sequence of 29.97 Hz.
constexpr int64_t kCheckedUnits = 5;

bool ProbeMxf(std::span<const uint8_t> p, AudioFileTypeID) {
    // The header partition pack, after a run-in of up to 64 KiB.
    static constexpr uint8_t kHeader[] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01,
                                          0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x02};
    for (size_t i = 0; i + 16 <= p.size(); ++i)
        if (p[i] == 0x06 && std::memcmp(p.data() + i, kHeader, sizeof kHeader) == 0) return true;
    return false;
}

// Edit units of `rate` as frames of `audio`, to the nearest.
int64_t UnitsToFrames(int64_t units, const MxfRational& rate, const MxfRational& audio) {
    if (!rate.Valid() || !audio.Valid() || units <= 0) return 0;
    const __int128 n = (__int128)units * audio.num * rate.den * 2 + (__int128)audio.den * rate.num;
    const __int128 frames = n / ((__int128)audio.den * rate.num * 2);
    return frames > INT64_MAX ? INT64_MAX : int64_t(frames);
}

void AddNote(std::string* note, const std::string& line) {
    if (line.empty()) return;
    *note += (note->empty() ? "" : "; ") + line;
}

class MxfContainer final : public Container {
public:
    explicit MxfContainer(ByteSource& source) : source_(source), file_(source) {}
    bool Parse(std::span<const uint8_t> prefix, Refusal* refusal);
    std::unique_ptr<TrackReader> OpenTrack(size_t i, Refusal* refusal) override;

private:
    // The track's elements found by walking its body, into a table of their frames: every
    // whole element, and of a clip's one element cut short the whole frames there.
    OSStatus Walk(const MxfSoundTrack& t, const MxfPcm& pcm, PacketIndex* table, std::string* note);
    // The track's elements through its index, when the index places them all and they hold
    // what the rates give each edit unit; null otherwise (with a note where the index is at
    // fault), or with *status for a failed read.
    std::unique_ptr<PacketLocator> ThroughIndex(const MxfSoundTrack& t, const MxfPcm& pcm,
                                                int64_t* dataOffset, std::string* note,
                                                OSStatus* status);

    ByteSource& source_;
    MxfFile file_;
    std::vector<MxfSoundTrack> sounds_;
};

bool MxfContainer::Parse(std::span<const uint8_t> prefix, Refusal* refusal) {
    if (!file_.Open(prefix, refusal)) return false;
    fileType_ = kAudioFileDD_MXFType;
    sounds_ = FindSoundTracks(file_.Structure());
    if (sounds_.empty()) {
        refusal->Set(kAudioFileUnsupportedFileTypeError, "no sound track with essence in the file");
        return false;
    }
    tracks_ = DescribeMxfTracks(file_.Structure(), sounds_);
    tracks_[DefaultTrack()].isDefault = true;
    timecode_ = FindMxfTimecode(file_.Structure());
    return true;
}

OSStatus MxfContainer::Walk(const MxfSoundTrack& t, const MxfPcm& pcm, PacketIndex* table,
                            std::string* note) {
    const MxfSampleLayout& layout = pcm.layout;
    int64_t start = -1;
    if (OSStatus st = file_.EssenceStart(t.essence.bodySid, &start); st != noErr) return st;
    if (start < 0) start = file_.ScanStart();
    const int64_t end = std::min(file_.EssenceEnd(), source_.Size());
    table->StartTable();
    int64_t elements = 0;
    bool kept = false, dropped = false;
    // An element cut short ends the track: the clip's one element keeps its whole frames up to
    // the end; an edit unit's is left out.
    OSStatus st = WalkElements(
        source_, MxfTrackKey{t.track->number}, t.essence.bodySid, start, end,
        [&](const MxfElement& e) {
            const bool whole = e.Within(end);
            if (!whole && (elements > 0 || !pcm.clipWrapped)) {
                dropped = true;
                return false;
            }
            kept = !whole;
            const uint64_t held = whole ? e.size : uint64_t(std::max<int64_t>(0, end - e.value));
            AppendElementFrames(layout, e, layout.FramesIn(held), table);
            ++elements;
            return whole;
        });
    const std::string element = "essence element of track " + std::to_string(t.track->id) +
                                " runs past the end of its partition";
    if (kept) AddNote(note, "the " + element + "; its whole frames up to there are read");
    if (dropped) AddNote(note, "the last " + element + " and is left out");
    table->MarkComplete();
    return st;
}

std::unique_ptr<PacketLocator> MxfContainer::ThroughIndex(const MxfSoundTrack& t, const MxfPcm& pcm,
                                                          int64_t* dataOffset, std::string* note,
                                                          OSStatus* status) {
    const uint32_t indexSid = t.essence.indexSid, bodySid = t.essence.bodySid;
    const MxfIndexSegment* first = nullptr;
    const MxfIndexSegment* last = nullptr;
    if ((*status = file_.Segment(indexSid, 0, &first)) != noErr || !first ||
        (*status = file_.LastSegment(indexSid, &last)) != noErr || !last)
        return nullptr;
    const MxfRational unitRate = first->editRate.Valid() ? first->editRate : pcm.editRate;
    const MxfRational& audio = t.sound->audioRate;
    if (!unitRate.Valid()) return nullptr;
    MxfUnitMap map;
    // The units up to the last segment's last (the ones before are found as reads need them).
    map.units = last->Units() < 0 ? -1 : last->start + last->Units();
    if (map.units < 0) {
        // A constant size to the end: the stream's whole units.
        uint64_t bytes = 0;
        if ((*status = file_.StreamBytes(bodySid, &bytes)) != noErr) return nullptr;
        map.units = int64_t(bytes / last->editUnitBytes);
    }
    if (map.units <= 0) return nullptr;
    map.place = [file = &file_, indexSid, bodySid](int64_t k, size_t j, int64_t* at) -> OSStatus {
        *at = -1;
        const MxfIndexSegment* s = nullptr;
        uint64_t unit = 0, within = 0;
        if (OSStatus st = file->Segment(indexSid, k, &s); st != noErr || !s) return st;
        if (!s->Locate(k, j, &unit, &within)) return noErr;
        return file->StreamPlace(bodySid, unit + within, at);
    };
    map.elements = first->deltas.size();
    map.framesNum = uint64_t(audio.num) * uint64_t(unitRate.den);
    map.framesDen = uint64_t(audio.den) * uint64_t(unitRate.num);
    const uint64_t g = std::gcd(map.framesNum, map.framesDen);
    map.framesNum /= g;
    map.framesDen /= g;
    const MxfTrackKey key{t.track->number};
    MxfElement e;
    bool found = false;
    // Which of a unit's elements is the track's.
    for (size_t j = 0; j < std::max<size_t>(map.elements, 1) && !found; ++j) {
        map.element = j;
        if ((*status = map.Element(source_, key, 0, &e, &found)) != noErr) return nullptr;
    }
    if (!found) return nullptr;
    *dataOffset = e.value + pcm.layout.headerBytes;
    const int64_t end = std::min(file_.EssenceEnd(), source_.Size());
    // Each unit holds what the rates give it (the first ones are checked; a read that finds
    // otherwise walks the body), the last perhaps fewer, and all of them within the file.
    auto holds = [&](int64_t k, bool last, MxfElement* u) {
        bool here = false;
        if ((*status = map.Element(source_, key, k, u, &here)) != noErr || !here || !u->Within(end))
            return int64_t(-1);
        const int64_t frames = pcm.layout.FramesIn(u->size);
        if (frames == map.FramesOf(k) || (last && frames < map.FramesOf(k))) return frames;
        return int64_t(-1);
    };
    for (int64_t k = 0; k < std::min(map.units - 1, kCheckedUnits); ++k)
        if (holds(k, false, &e) < 0) return nullptr;
    const std::string track = " of track " + std::to_string(t.track->id);
    const int64_t lastFrames = holds(map.units - 1, true, &e);
    if (*status != noErr) return nullptr;
    if (lastFrames < 0) {
        AddNote(note, "the index table places edit unit " + std::to_string(map.units - 1) + track +
                          " where its element is not; the body is walked");
        return nullptr;
    }
    // An element after the last one indexed: the index stops short of the essence.
    bool more = false;
    *status = WalkElements(source_, key, t.essence.bodySid, e.value + int64_t(e.size), end,
                           [&](const MxfElement&) {
                               more = true;
                               return false;
                           });
    if (*status != noErr) return nullptr;
    if (more) {
        AddNote(note, "the index table ends before the essence" + track + "; the body is walked");
        return nullptr;
    }
    const int64_t frames = map.FirstFrame(map.units - 1) + lastFrames;
    MxfSampleLayout layout = pcm.layout;
    auto walk = [this, t, pcm](PacketIndex* table) {
        std::string note;
        return Walk(t, pcm, table, &note);
    };
    return std::make_unique<MxfFrameLocator>(source_, layout, key, map, frames, walk);
}

std::unique_ptr<TrackReader> MxfContainer::OpenTrack(size_t i, Refusal* refusal) {
    if (i >= sounds_.size()) {
        refusal->Set(kAudio_ParamError, "no sound track " + std::to_string(i));
        return nullptr;
    }
    const MxfSoundTrack& t = sounds_[i];
    MxfPcm pcm;
    std::string why;
    if (OSStatus st = DescribeMxfSound(t, &pcm, &why); st != noErr) {
        refusal->Set(st, why);
        return nullptr;
    }
    StreamInfo info;
    info.fileType = fileType_;
    info.format = pcm.format;
    AddNote(&info.note, file_.Note());
    AddNote(&info.note, file_.IndexFault());
    std::unique_ptr<PacketLocator> locator;
    OSStatus st = noErr;
    if (!pcm.clipWrapped && file_.PartitionsKnown())
        locator = ThroughIndex(t, pcm, &info.dataOffset, &info.note, &st);
    if (st != noErr) {
        refusal->status = st;  // a failed read says nothing more
        return nullptr;
    }
    if (!locator) {
        PacketIndex table;
        if ((st = Walk(t, pcm, &table, &info.note)) != noErr) {
            refusal->status = st;
            return nullptr;
        }
        if (table.Count() == 0) {
            refusal->Set(kAudioFileInvalidChunkError,
                         "no essence element of track " + std::to_string(t.track->id));
            return nullptr;
        }
        info.dataOffset = table.At(0).offset;
        if (!pcm.layout.aes3Words && table.Count() == 1) {
            // The clip: its frames laid end to end.
            PacketIndex clip;
            clip.SetConstant(table.At(0).offset, pcm.layout.frameBytes, 1, table.At(0).frames);
            locator = std::make_unique<PacketLocator>(source_, std::move(clip));
        } else {
            locator = std::make_unique<MxfFrameLocator>(source_, pcm.layout, std::move(table));
        }
    }
    // The clip plays the source track from its start position on, for its duration.
    const int64_t frames = locator->FrameCount();
    if (t.clip && t.shown) {
        const MxfRational& audio = t.sound->audioRate;
        const int64_t skip = std::min(frames, UnitsToFrames(t.clip->startPosition + t.track->origin,
                                                            t.track->editRate, audio));
        int64_t valid = frames - skip;
        // A partition still open may hold a duration not yet known.
        if (t.clip->duration > 0 && file_.MetadataComplete())
            valid = std::min(valid, UnitsToFrames(t.clip->duration, t.shown->editRate, audio));
        if (skip > 0 || valid < frames - skip)
            info.packetTable = AudioFilePacketTableInfo{
                valid, int32_t(std::min<int64_t>(skip, INT32_MAX)),
                int32_t(std::min<int64_t>(frames - skip - valid, INT32_MAX))};
    }
    return std::make_unique<TrackReader>(source_, std::move(info), std::move(locator));
}

std::unique_ptr<Container> OpenMxf(ByteSource& source, std::span<const uint8_t> prefix,
                                   AudioFileTypeID, Refusal* refusal) {
    // The index and the footer lie behind the essence.
    if (source.IsSequential()) {
        refusal->Set(kAudioFileUnsupportedDataFormatError, "a stream read in order");
        return nullptr;
    }
    auto container = std::make_unique<MxfContainer>(source);
    if (!container->Parse(prefix, refusal)) return nullptr;
    return container;
}

}  // namespace

const ContainerKind kMxfKind{"MXF", kMxfTypes, ProbeMxf, OpenMxf};

}  // namespace ddat
