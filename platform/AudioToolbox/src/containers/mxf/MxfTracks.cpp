#include "containers/mxf/MxfTracks.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/PcmFormat.h"

namespace ddat {
namespace {

constexpr uint32_t kMaxChannels = 64;
// D-10's AES3 element carries eight channels of at most 24 bits.
constexpr uint32_t kD10Channels = 8;
constexpr uint32_t kD10WordBytes = 4;
constexpr uint32_t kD10HeaderBytes = 4;

// Essence container labels: 06.0e.2b.34.04.01.01.vv.0d.01.03.01.02.mapping.variant.
bool IsContainerLabel(const MxfUl& l) {
    return IsSmpteLabel(l) && l[4] == 0x04 && l[8] == 0x0D && l[9] == 0x01 && l[10] == 0x03 &&
           l[11] == 0x01 && l[12] == 0x02;
}
constexpr uint8_t kMappingD10 = 0x01;
constexpr uint8_t kMappingAes3Bwf = 0x06;
constexpr uint8_t kMappingMultiple = 0x7F;

// D-10's sound elements: a content package's sound item (0x06) of the 8-channel AES3 type.
bool IsD10Element(uint32_t trackNumber) {
    return (trackNumber >> 24) == 0x06 && ((trackNumber >> 8) & 0xFF) == 0x10;
}

// The track's start on the material timeline, in seconds.
std::optional<double> StartSeconds(const MxfTrack& t) {
    int64_t position = 0;
    if (!t.editRate.Valid() || !t.FirstClip(&position)) return std::nullopt;
    return double(position - t.origin) * t.editRate.den / t.editRate.num;
}

}  // namespace

std::vector<MxfSoundTrack> FindSoundTracks(const MxfStructure& s) {
    std::vector<MxfSoundTrack> out;
    if (const MxfPackage* m = s.Material()) {
        for (const MxfTrack& t : m->tracks) {
            MxfSoundTrack st;
            st.shown = &t;
            st.clip = t.FirstClip(&st.clipPosition);
            st.source = st.clip ? s.Package(st.clip->package) : nullptr;
            st.track =
                st.source && !st.source->material ? st.source->Track(st.clip->trackId) : nullptr;
            if (!st.track ||
                (t.kind != MxfDataKind::kSound && st.track->kind != MxfDataKind::kSound))
                continue;
            const MxfEssenceData* e = s.EssenceOf(st.source->umid);
            if (!e) continue;  // its essence is in another file
            st.essence = *e;
            st.sound = st.source->SoundOf(st.track->id);
            out.push_back(st);
        }
    }
    if (!out.empty()) return out;
    for (const MxfPackage& p : s.packages) {
        const MxfEssenceData* e = p.material ? nullptr : s.EssenceOf(p.umid);
        if (!e) continue;
        for (const MxfTrack& t : p.tracks) {
            if (t.kind != MxfDataKind::kSound) continue;
            MxfSoundTrack st;
            st.source = &p;
            st.track = &t;
            st.sound = p.SoundOf(t.id);
            st.essence = *e;
            out.push_back(st);
        }
    }
    return out;
}

OSStatus DescribeMxfSound(const MxfSoundTrack& t, MxfPcm* pcm, std::string* why) {
    auto refuse = [why](std::string text) {
        *why = std::move(text);
        return kAudioFileUnsupportedDataFormatError;
    };
    if (!t.sound)
        return refuse("no sound descriptor describes track " + std::to_string(t.track->id));
    const MxfSoundDescriptor& d = *t.sound;
    if (d.compressed) return refuse("sound essence of a compressed coding");
    const MxfUl& label = d.essenceContainer;
    const bool labelled = IsContainerLabel(label);
    const bool d10 = (labelled && label[13] == kMappingD10) || IsD10Element(t.track->number);
    if (labelled && !d10 && label[13] != kMappingAes3Bwf && label[13] != kMappingMultiple)
        return refuse("essence container " + LabelText(label) + ", which holds no PCM read here");
    const double rate = d.audioRate.Value();
    if (!(rate >= kMinSampleRate && rate <= kMaxSampleRate))
        return refuse("a sound descriptor of " + RateText(rate) + " Hz");
    const uint32_t channels = d.channels;
    if (channels == 0 || channels > (d10 ? kD10Channels : kMaxChannels))
        return refuse("a sound descriptor of " + std::to_string(channels) + " channels");
    const uint32_t bits = d.bits;
    if (bits == 0 || bits > (d10 ? 24u : 32u))
        return refuse("a sound descriptor of " + std::to_string(bits) + "-bit samples");
    // The track's edit rate: writers put the sampling rate in the descriptor's.
    pcm->editRate = t.track->editRate.Valid() ? t.track->editRate : d.editRate;
    if (d10) {
        // Read as whole bytes: 16 bits, or 24.
        const uint32_t outBits = bits <= 16 ? 16 : 24;
        pcm->format = MakePcmDescription(rate, channels, outBits, outBits / 8, false, false, true);
        pcm->layout =
            MxfSampleLayout{kD10Channels * kD10WordBytes, kD10HeaderBytes, true, channels, outBits,
                            channels * outBits / 8};
        return noErr;
    }
    uint32_t container = (bits + 7) / 8;
    if (d.blockAlign != 0) {
        const uint32_t per = d.blockAlign / channels;
        if (d.blockAlign % channels != 0 || per < container || per > 4)
            return refuse("a block align of " + std::to_string(d.blockAlign) + " bytes for " +
                          std::to_string(channels) + " channels of " + std::to_string(bits) +
                          " bits");
        container = per;
    }
    // 8-bit samples are offset binary, as in WAVE.
    pcm->format = MakePcmDescription(rate, channels, bits, container, false, false, bits > 8);
    const uint32_t frame = channels * container;
    pcm->layout = MxfSampleLayout{frame, 0, false, channels, bits, frame};
    const bool clipLabel =
        labelled && label[13] == kMappingAes3Bwf && (label[14] == 0x02 || label[14] == 0x04);
    // Edit units of one sample each: the element holds the clip, whatever the label says.
    const bool sampleUnits = pcm->editRate.Valid() && d.audioRate.Valid() &&
                             int64_t(pcm->editRate.num) * d.audioRate.den ==
                                 int64_t(d.audioRate.num) * pcm->editRate.den;
    pcm->clipWrapped = clipLabel || sampleUnits;
    return noErr;
}

std::vector<TrackDescription> DescribeMxfTracks(const MxfStructure& s,
                                                const std::vector<MxfSoundTrack>& tracks) {
    // The timeline's zero: the earliest start of a picture or sound track.
    double zero = std::numeric_limits<double>::infinity();
    if (const MxfPackage* m = s.Material())
        for (const MxfTrack& t : m->tracks)
            if (t.kind == MxfDataKind::kPicture || t.kind == MxfDataKind::kSound)
                if (const std::optional<double> start = StartSeconds(t))
                    zero = std::min(zero, *start);
    if (!std::isfinite(zero)) zero = 0;
    std::vector<TrackDescription> out;
    for (const MxfSoundTrack& t : tracks) {
        TrackDescription d;
        const MxfTrack& shown = t.shown ? *t.shown : *t.track;
        d.id = shown.id;
        d.name = !shown.name.empty() ? shown.name : t.track->name;
        MxfPcm pcm;
        std::string why;
        if (DescribeMxfSound(t, &pcm, &why) == noErr) d.format = pcm.format;
        const MxfRational& rate = shown.editRate;
        if (rate.Valid()) {
            if (const std::optional<double> start = t.shown ? StartSeconds(shown) : std::nullopt)
                d.start = MediaTime{std::llround((*start - zero) * rate.num), uint32_t(rate.num)};
            else
                d.start = MediaTime{0, uint32_t(rate.num)};
            const int64_t units = shown.duration >= 0 ? shown.duration
                                  : t.clip            ? t.clip->duration
                                                      : -1;
            if (units >= 0 && units <= INT64_MAX / rate.den)
                d.duration = MediaTime{units * rate.den, uint32_t(rate.num)};
        }
        out.push_back(d);
    }
    return out;
}

std::optional<StartTimecode> FindMxfTimecode(const MxfStructure& s) {
    std::vector<const MxfPackage*> order;
    if (const MxfPackage* m = s.Material()) order.push_back(m);
    for (const MxfPackage& p : s.packages)
        if (!p.material && s.EssenceOf(p.umid)) order.push_back(&p);
    for (const MxfPackage* p : order) {
        for (const MxfTrack& t : p->tracks) {
            const MxfComponent* c = t.Timecode();
            if (!c || c->timecodeBase == 0) continue;
            StartTimecode tc = TimecodeOfFrames(uint64_t(std::max<int64_t>(c->startTimecode, 0)),
                                                c->timecodeBase, c->dropFrame);
            tc.rateNumerator = t.editRate.Valid() ? uint32_t(t.editRate.num) : c->timecodeBase;
            tc.rateDenominator = t.editRate.Valid() ? uint32_t(t.editRate.den) : 1;
            return tc;
        }
    }
    return std::nullopt;
}

}  // namespace ddat
