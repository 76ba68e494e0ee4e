/*
 * Reads the head of a Matroska or WebM source and opens its audio tracks. Parse walks the EBML
 * header and the Segment's elements up to the first cluster, fetches through the SeekHead what was
 * not met on the way, then looks at the first blocks for the tracks' start times. What it learns
 * stays in the container's members, and OpenTrack turns that into the layout an MkvLocator is
 * opened with, so Parse has to succeed first. audio_ and tracks_ are filled in the same order, and
 * one index means the same track in both.
 */
#include "containers/mkv/MkvReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "codecs/CodecInfo.h"
#include "containers/mkv/Ebml.h"
#include "containers/mkv/MkvLocator.h"
#include "containers/mkv/MkvTracks.h"

namespace ddat {
namespace {

constexpr AudioFileTypeID kMkvTypes[] = {kAudioFileDD_MatroskaType, kAudioFileDD_WebMType};
// Elements read whole into memory are not believed beyond these.
constexpr uint64_t kMaxHeadElement = 16 << 20;
// Larger than the limit for the other elements because the Cues grow with the length of the file.
// Both limits have to stay under 4 GiB: ReadBody hands the size to Read as 32 bits.
constexpr uint64_t kMaxCues = 64 << 20;
// Where the start of every track is looked for.
constexpr int kStartBlocks = 4096;

// The EBML magic alone does not tell Matroska from WebM, or from another DocType; ReadSegmentHead
// settles that from the header's fields.
bool ProbeMkv(std::span<const uint8_t> p, AudioFileTypeID) {
    return p.size() >= 4 && LoadBE32(p.data()) == ebml::kHeader;
}

// Builds a layout sized for no channel descriptions, as the tag says it all. The copy is cut to
// that size, which leaves out the description the struct declares at its end.
std::vector<uint8_t> LayoutTag(AudioChannelLayoutTag tag) {
    std::vector<uint8_t> layout(DD_AudioChannelLayoutSize(0));
    AudioChannelLayout l{};
    l.mChannelLayoutTag = tag;
    std::memcpy(layout.data(), &l, layout.size());
    return layout;
}

// PCM names no channels: the usual order for its count.
std::vector<uint8_t> PcmLayout(uint32_t channels) {
    switch (channels) {
        case 3:
            return LayoutTag(kAudioChannelLayoutTag_MPEG_3_0_A);
        case 4:
            return LayoutTag(kAudioChannelLayoutTag_Quadraphonic);
        case 5:
            return LayoutTag(kAudioChannelLayoutTag_MPEG_5_0_A);
        case 6:
            return LayoutTag(kAudioChannelLayoutTag_MPEG_5_1_A);
        case 8:
            return LayoutTag(kAudioChannelLayoutTag_MPEG_7_1_C);
        // Mono, stereo, 7 channels and more than 8 get an empty layout, which says nothing about
        // their order.
        default:
            return {};
    }
}

// The largest packet a codec makes, where the container does not say.
uint32_t PacketBound(const AudioStreamBasicDescription& f) {
    // A track may not say its channel count; counting it as one keeps the products below from
    // becoming zero.
    const uint32_t ch = std::max<uint32_t>(f.mChannelsPerFrame, 1);
    switch (f.mFormatID) {
        case kAudioFormatMPEG4AAC:
            // For stereo this is 768 * 2 * 2 + 1024 = 4096 bytes.
            return 768 * ch * 2 + 1024;  // 6144 bits a channel, twice for SBR's side
        case kAudioFormatAC3:
        case kAudioFormatEnhancedAC3:
            return 4096 * 4;
        case kAudioFormatMPEGLayer1:
        case kAudioFormatMPEGLayer2:
        case kAudioFormatMPEGLayer3:
            return 4096;
        case kAudioFormatOpus:
            // 48 frames of at most 1275 bytes each, and 64 bytes to spare: 61264.
            return 1275 * 48 + 64;
        // Vorbis arrives with mFramesPerPacket 0, so the floor of 8192 counts: in stereo 8192 * 2
        // * 4 + 4096 = 69632 bytes. FLAC or ALAC with 4096 frames a packet get the same.
        default:
            // Lossless and Vorbis: no more than the samples themselves, with room.
            return std::max<uint32_t>(f.mFramesPerPacket, 8192) * ch * 4 + 4096;
    }
}

// Keeps what the Segment's head told, for OpenTrack to build a locator from at any later time. The
// source is held by reference and has to outlive the container.
class MkvContainer final : public Container {
public:
    explicit MkvContainer(ByteSource& source) : source_(source) { viewsFirstPackets_ = true; }
    const char* Name() const override { return "Matroska"; }
    OSStatus Parse(Refusal* refusal);
    size_t DefaultTrack() const override;
    std::unique_ptr<TrackReader> OpenTrack(size_t i, Refusal* refusal) override;
    OSStatus FromFirstPackets(TrackReader& track, std::span<const PacketBytes> first,
                              Refusal* refusal) override;

private:
    OSStatus ReadBody(const ChunkHeader& h, uint64_t max, const char* name,
                      std::vector<uint8_t>* body, Refusal* refusal);
    OSStatus ReadSegmentHead(Refusal* refusal);
    void ParseSeekHead(std::span<const uint8_t> body);
    void ParseInfo(std::span<const uint8_t> body);
    void ParseCues(std::span<const uint8_t> body);
    OSStatus ReadAt(int64_t offset, uint32_t id, const char* name, std::vector<uint8_t>* body,
                    Refusal* refusal);
    OSStatus FindStarts(std::map<uint64_t, int64_t>* first);

    ByteSource& source_;
    // The positions in the SeekHead and the Cues count from here, not from the start of the file.
    int64_t segment_ = 0;  // the Segment's body
    // -1 where the Segment's size is unknown or runs past the file; the end of the source is the
    // bound then.
    int64_t segmentEnd_ = -1;
    // The offset of the cluster element itself, not of its body. It is -1 until one is found, and
    // ReadSegmentHead does not succeed without one.
    int64_t firstCluster_ = -1;
    uint64_t timestampScale_ = 1000000;
    double duration_ = 0;                // in timestamp units; 0: not given
    std::map<uint32_t, int64_t> seeks_;  // element id to where the SeekHead puts it
    std::vector<MkvCue> cues_;
    // Audio tracks alone, in file order. In a file of one video and two audio tracks, indexes 0
    // and 1 are the second and third entries of 'Tracks'.
    std::vector<MkvTrack> audio_;
    // Set once an element has been read, so that the pass over seeks_ does not read it a second
    // time.
    bool haveTracks_ = false, haveInfo_ = false, haveCues_ = false;
};

// Reads an element's body whole. The size is checked against the limit, the file and the Segment
// before the buffer is allocated, so a damaged size field costs no memory. On noErr the body holds
// exactly h.size bytes.
OSStatus MkvContainer::ReadBody(const ChunkHeader& h, uint64_t max, const char* name,
                                std::vector<uint8_t>* body, Refusal* refusal) {
    const int64_t size = source_.Size();
    if (h.sizeUnknown || h.size > max)
        return refusal->Set(
            kAudioFileInvalidChunkError,
            std::string("'") + name + "' element of " +
                (h.sizeUnknown ? std::string("unknown size") : std::to_string(h.size) + " bytes") +
                " is not believed");
    // Written as a difference, so that no sum can overflow. A source that does not know its size
    // skips this test and relies on the count of bytes read below.
    if (size >= 0 && (h.body > size || h.size > uint64_t(size - h.body)))
        return refusal->Set(kAudioFileInvalidChunkError,
                            std::string("'") + name + "' element of " + std::to_string(h.size) +
                                " bytes runs past the end of the file");
    // The cast and the sum hold because h.size is already known to be within max.
    if (segmentEnd_ >= 0 && h.body + int64_t(h.size) > segmentEnd_)
        return refusal->Set(kAudioFileInvalidChunkError,
                            std::string("'") + name + "' element runs past its Segment");
    body->resize(size_t(h.size));
    uint32_t got = 0;
    if (OSStatus st = source_.Read(h.body, uint32_t(h.size), body->data(), &got); st != noErr)
        return st;
    // A read may succeed with fewer bytes than asked for, as at the end of a source of unknown
    // size.
    if (got < h.size)
        return refusal->Set(kAudioFileInvalidChunkError,
                            std::string("'") + name + "' element cut short");
    return noErr;
}

// Notes where elements lie without reading them; ReadSegmentHead follows the entries it still
// needs once its walk is over. Several SeekHeads add to the same map.
void MkvContainer::ParseSeekHead(std::span<const uint8_t> body) {
    EbmlChildren seeks(body);
    for (EbmlElement e; seeks.Next(&e);) {
        if (e.id != ebml::kSeek) continue;
        uint64_t id = 0, position = 0;
        bool haveId = false, havePosition = false;
        EbmlChildren seek(e.body);
        for (EbmlElement f; seek.Next(&f);) {
            if (f.id == ebml::kSeekId) haveId = EbmlUnsigned(f.body, &id);
            if (f.id == ebml::kSeekPosition) havePosition = EbmlUnsigned(f.body, &position);
        }
        // The bound of half the range keeps the sum with segment_ from overflowing. The first
        // entry for an id wins, and later ones are ignored.
        if (haveId && havePosition && position < uint64_t(INT64_MAX / 2) &&
            !seeks_.count(uint32_t(id)))
            seeks_[uint32_t(id)] = segment_ + int64_t(position);
    }
}

void MkvContainer::ParseInfo(std::span<const uint8_t> body) {
    haveInfo_ = true;
    EbmlChildren info(body);
    for (EbmlElement e; info.Next(&e);) {
        // A value that does not decode falls back to 1000000 ns, one millisecond a tick.
        if (e.id == ebml::kTimestampScale && !EbmlUnsigned(e.body, &timestampScale_))
            timestampScale_ = 1000000;
        if (e.id == ebml::kDuration && !EbmlFloat(e.body, &duration_)) duration_ = 0;
    }
    // A scale of nothing, or of more than a second a tick, is damage.
    if (timestampScale_ == 0 || timestampScale_ > 1000000000) timestampScale_ = 1000000;
    // The test is negated so that NaN, which fails each comparison, ends up as 0 too, the value
    // for "not given".
    if (!(duration_ >= 0 && duration_ < 1e18)) duration_ = 0;
}

// Collects the cue points as absolute cluster offsets in order of time, the form MkvTrackLayout
// asks for. An empty result is valid: the locator then finds clusters by bisection.
void MkvContainer::ParseCues(std::span<const uint8_t> body) {
    haveCues_ = true;
    const int64_t size = source_.Size();
    EbmlChildren points(body);
    for (EbmlElement e; points.Next(&e);) {
        if (e.id != ebml::kCuePoint) continue;
        uint64_t time = 0, position = 0;
        bool haveTime = false, havePosition = false;
        EbmlChildren point(e.body);
        for (EbmlElement f; point.Next(&f);) {
            if (f.id == ebml::kCueTime) haveTime = EbmlUnsigned(f.body, &time);
            if (f.id != ebml::kCueTrackPositions) continue;
            // The first cluster position of a point is taken whatever track it is for. A cue only
            // has to name a cluster that begins at or before its time, and that holds for the
            // other tracks as well.
            EbmlChildren positions(f.body);
            for (EbmlElement g; positions.Next(&g);)
                if (g.id == ebml::kCueClusterPosition && !havePosition)
                    havePosition = EbmlUnsigned(g.body, &position);
        }
        // A point lacking its time or its cluster is dropped alone, and the rest stay usable. The
        // bounds leave room for adding segment_ and for later arithmetic on the time.
        if (!haveTime || !havePosition || position > uint64_t(INT64_MAX / 2) ||
            time > uint64_t(INT64_MAX / 4))
            continue;
        const int64_t offset = segment_ + int64_t(position);
        if (size >= 0 && offset >= size) continue;  // past a file cut short
        cues_.push_back(MkvCue{offset, int64_t(time)});
    }
    // Equal times are ordered by offset. Without that, two points of one time in different
    // clusters could look like clusters running backwards, and the check below would throw away
    // the whole list.
    std::sort(cues_.begin(), cues_.end(), [](const MkvCue& a, const MkvCue& b) {
        return a.timestamp < b.timestamp || (a.timestamp == b.timestamp && a.offset < b.offset);
    });
    // Cues whose clusters run backwards in the file are no help.
    for (size_t i = 1; i < cues_.size(); ++i)
        if (cues_[i].offset < cues_[i - 1].offset) {
            cues_.clear();
            return;
        }
}

// Reads one element at a place the SeekHead gave. If nothing is there, or an element with another
// id, it returns noErr and leaves the body as it was, so the caller has to pass an empty one and
// test it afterwards.
OSStatus MkvContainer::ReadAt(int64_t offset, uint32_t id, const char* name,
                              std::vector<uint8_t>* body, Refusal* refusal) {
    ChunkWalker w(source_, kEbmlElements, offset, segmentEnd_);
    ChunkHeader h;
    OSStatus st = noErr;
    if (!w.Next(&h, &st) || h.id != id) return st;
    return ReadBody(h, id == ebml::kCues ? kMaxCues : kMaxHeadElement, name, body, refusal);
}

// The EBML header, then the Segment's elements up to its first cluster; what the SeekHead
// places after them (Cues written at the end) is read from there.
OSStatus MkvContainer::ReadSegmentHead(Refusal* refusal) {
    auto Refuse = [refusal](OSStatus st, std::string why) { return refusal->Set(st, why); };
    const int64_t size = source_.Size();
    ChunkWalker top(source_, kEbmlElements, 0, size);
    ChunkHeader h;
    OSStatus st = noErr;
    if (!top.Next(&h, &st) || h.id != ebml::kHeader || h.damaged)
        return st != noErr ? st : Refuse(kAudioFileInvalidChunkError, "no EBML header");
    std::vector<uint8_t> head;
    if (OSStatus s = ReadBody(h, 4096, "EBML", &head, refusal); s != noErr) return s;
    // The value that counts when the header has no DocType.
    std::string docType = "matroska";
    EbmlChildren fields(head);
    for (EbmlElement e; fields.Next(&e);)
        if (e.id == ebml::kDocType) docType = EbmlString(e.body);
    if (docType == "webm")
        fileType_ = kAudioFileDD_WebMType;
    else if (docType == "matroska")
        fileType_ = kAudioFileDD_MatroskaType;
    else
        return Refuse(kAudioFileUnsupportedFileTypeError, "DocType '" + docType + "'");
    // Other elements may stand between the header and the Segment and are stepped over; one with a
    // damaged size cannot be, because the next element's place depends on it.
    for (;;) {
        if (!top.Next(&h, &st))
            return st != noErr ? st : Refuse(kAudioFileInvalidChunkError, "no Segment");
        if (h.damaged)
            return Refuse(kAudioFileInvalidChunkError, "a damaged element before the Segment");
        if (h.id == ebml::kSegment) break;
    }
    segment_ = h.body;
    // A Segment of unknown size (a live recording), or one cut short, runs to the end.
    segmentEnd_ = h.sizeUnknown || top.RunsPastEnd(h) ? -1 : h.body + int64_t(h.size);
    ChunkWalker seg(source_, kEbmlElements, segment_, segmentEnd_);
    std::vector<uint8_t> body;
    while (seg.Next(&h, &st)) {
        if (h.damaged)
            return Refuse(kAudioFileInvalidChunkError, "element of " + std::to_string(h.size) +
                                                           " bytes at " + std::to_string(h.offset) +
                                                           " is no element");
        // The walk stops here, as the clusters hold the media itself and may fill the rest of the
        // file. Elements behind them are reached through seeks_.
        if (h.id == ebml::kCluster) {
            firstCluster_ = h.offset;
            break;
        }
        const bool head = h.id == ebml::kSeekHead || h.id == ebml::kInfo || h.id == ebml::kTracks ||
                          h.id == ebml::kCues;
        if (!head) {
            // An element of unknown size gives no place to go on from. The walk ends with
            // firstCluster_ still -1, and the search further down looks for a cluster instead.
            if (h.sizeUnknown) break;
            continue;
        }
        const char* name = h.id == ebml::kSeekHead ? "SeekHead"
                           : h.id == ebml::kInfo   ? "Info"
                           : h.id == ebml::kTracks ? "Tracks"
                                                   : "Cues";
        if (OSStatus s =
                ReadBody(h, h.id == ebml::kCues ? kMaxCues : kMaxHeadElement, name, &body, refusal);
            s != noErr)
            return s;
        if (h.id == ebml::kSeekHead) ParseSeekHead(body);
        if (h.id == ebml::kInfo) ParseInfo(body);
        if (h.id == ebml::kCues) ParseCues(body);
        // A second 'Tracks' is ignored; reading it would list the same tracks twice in audio_.
        if (h.id == ebml::kTracks && !haveTracks_) {
            haveTracks_ = true;
            std::vector<MkvTrack> tracks;
            std::string why;
            if (OSStatus s = ParseMkvTracks(body, &tracks, &why); s != noErr) return Refuse(s, why);
            // Track type 2 is audio. Video, subtitles and the rest are dropped here.
            for (MkvTrack& t : tracks)
                if (t.type == 2) audio_.push_back(std::move(t));
        }
    }
    // Next returns false both at the end and on a failed read; st tells the two apart.
    if (st != noErr) return st;
    struct Later {
        uint32_t id;
        const char* name;
        bool* have;
    };
    // What the walk did not meet before the first cluster. An element that was met, or that the
    // SeekHead does not name, is passed over.
    for (const Later& l :
         {Later{ebml::kInfo, "Info", &haveInfo_}, Later{ebml::kTracks, "Tracks", &haveTracks_},
          Later{ebml::kCues, "Cues", &haveCues_}}) {
        const auto at = seeks_.find(l.id);
        if (*l.have || at == seeks_.end()) continue;
        // ReadAt does not touch the body when it finds another element, so the last one's bytes
        // must not be left in it.
        body.clear();
        Refusal quiet;
        // Cues that cannot be read only cost seeks their help.
        Refusal* r = l.id == ebml::kCues ? &quiet : refusal;
        if (OSStatus s = ReadAt(at->second, l.id, l.name, &body, r); s != noErr) {
            if (l.id == ebml::kCues) continue;
            return s;
        }
        // The SeekHead pointed at something else. That counts as a missing element: fatal for
        // 'Tracks' by the check below, harmless for Info and Cues.
        if (body.empty()) continue;
        if (l.id == ebml::kInfo) ParseInfo(body);
        if (l.id == ebml::kCues) ParseCues(body);
        if (l.id == ebml::kTracks) {
            haveTracks_ = true;
            std::vector<MkvTrack> tracks;
            std::string why;
            if (OSStatus s = ParseMkvTracks(body, &tracks, &why); s != noErr) return Refuse(s, why);
            for (MkvTrack& t : tracks)
                if (t.type == 2) audio_.push_back(std::move(t));
        }
    }
    if (!haveTracks_) return Refuse(kAudioFileInvalidChunkError, "no 'Tracks' element");
    if (audio_.empty()) return Refuse(kAudioFileUnsupportedFileTypeError, "no audio track");
    // Reached when the walk broke off at an element of unknown size, or ran out before it met a
    // cluster.
    if (firstCluster_ < 0) {
        MkvWalk walk(source_, 0, segmentEnd_);
        int64_t ts = 0;
        bool found = false;
        if (OSStatus s = walk.FindCluster(segment_, segmentEnd_, &firstCluster_, &ts, &found);
            s != noErr)
            return s;
        if (!found) return Refuse(kAudioFileInvalidChunkError, "no cluster");
    }
    return noErr;
}

// The first timestamp of every track in the first blocks.
OSStatus MkvContainer::FindStarts(std::map<uint64_t, int64_t>* first) {
    // Reads at most kStartBlocks blocks, so a track that begins later has no entry in the map.
    // Tracks that are not audio are entered too, because Parse measures the starts against the
    // earliest of them all.
    MkvWalk walk(source_, 0, segmentEnd_);
    walk.Start(firstCluster_);
    MkvBlockInfo b;
    bool ended = false;
    for (int n = 0; n < kStartBlocks; ++n) {
        if (OSStatus st = walk.Next(&b, &ended); st != noErr) return st;
        if (ended) break;
        auto it = first->find(b.track);
        // The smallest timestamp is kept, not the first one met, as blocks need not be stored in
        // order of time.
        if (it == first->end())
            (*first)[b.track] = b.timestamp;
        else
            it->second = std::min(it->second, b.timestamp);
        bool all = true;
        for (const MkvTrack& t : audio_) all = all && first->count(t.number);
        // Goes on for a while after each audio track has been seen, so that an earlier timestamp
        // stored a little later still counts.
        if (all && n > 64) break;
    }
    return noErr;
}

OSStatus MkvContainer::Parse(Refusal* refusal) {
    // Cues at the end of the file, bisection and seeks all read out of order, which such a source
    // cannot do.
    if (source_.IsSequential())
        return refusal->Set(kAudioFileUnsupportedDataFormatError, "a stream read in order");
    if (OSStatus st = ReadSegmentHead(refusal); st != noErr) return st;
    std::map<uint64_t, int64_t> first;
    if (OSStatus st = FindStarts(&first); st != noErr) return st;
    // Stays at INT64_MAX if no block was found; the map is empty then, and no start is computed
    // from it.
    int64_t earliest = INT64_MAX;
    for (const auto& [track, ts] : first) earliest = std::min(earliest, ts);
    for (const MkvTrack& t : audio_) {
        TrackDescription d;
        d.id = uint32_t(std::min<uint64_t>(t.number, UINT32_MAX));
        StreamInfo info;
        int64_t priming = 0;
        std::string why;
        // A track whose codec cannot be described is still listed, without a format. Leaving it
        // out would shift the indexes against audio_; OpenTrack refuses it with the reason.
        if (DescribeMkvTrack(t, &info, &priming, &why) == noErr) d.format = info.format;
        const auto it = first.find(t.number);
        // The start is relative to the earliest track, in nanoseconds. At 1000000 ns a tick, a
        // track starting at 23 where the earliest is at 0 gets 23000000 / 1000000000 s, or 23 ms.
        if (it != first.end())
            d.start = MediaTime{int64_t(double(it->second - earliest) * double(timestampScale_)),
                                1000000000};
        // The Segment has one duration, which is given to each track; without it the field keeps
        // its default.
        if (duration_ > 0)
            d.duration = MediaTime{int64_t(duration_ * double(timestampScale_)), 1000000000};
        d.language = t.language;
        d.name = t.name;
        d.enabled = t.enabled;
        d.isDefault = t.isDefault;
        tracks_.push_back(d);
    }
    return noErr;
}

// Prefers the first track that is both enabled and flagged as default, and leaves the choice to
// the base class when there is none.
size_t MkvContainer::DefaultTrack() const {
    for (size_t i = 0; i < tracks_.size(); ++i)
        if (tracks_[i].enabled && tracks_[i].isDefault) return i;
    return Container::DefaultTrack();
}

// Describes the track, opens a locator that measures it, then works out which frames are to be
// trimmed. On failure it returns null with the reason in refusal.
std::unique_ptr<TrackReader> MkvContainer::OpenTrack(size_t i, Refusal* refusal) {
    if (i >= audio_.size()) {
        refusal->Set(kAudio_ParamError, "no audio track " + std::to_string(i));
        return nullptr;
    }
    const MkvTrack& t = audio_[i];
    StreamInfo info;
    info.fileType = fileType_;
    int64_t priming = 0;
    std::string why;
    if (OSStatus st = DescribeMkvTrack(t, &info, &priming, &why); st != noErr) {
        refusal->Set(st, "track " + std::to_string(t.number) + ": " + why);
        return nullptr;
    }
    // A reference into info: it follows later changes, and must not be used once info is moved at
    // the end.
    AudioStreamBasicDescription& f = info.format;
    const bool pcm = f.mFormatID == kAudioFormatLinearPCM;
    if (pcm) info.channelLayout = PcmLayout(f.mChannelsPerFrame);
    MkvTrackLayout layout;
    layout.track = t.number;
    layout.firstCluster = firstCluster_;
    layout.segmentEnd = segmentEnd_;
    layout.nsPerTick = double(timestampScale_);
    layout.rate = f.mSampleRate;
    layout.cues = cues_;
    layout.vorbis = f.mFormatID == kAudioFormatDD_Vorbis;
    // A value other than 0 is what makes the locator index the blocks by frames, as linear PCM,
    // and not by packets.
    layout.bytesPerFrame = pcm ? f.mBytesPerFrame : 0;
    layout.sizeBound = pcm ? 0 : PacketBound(f);
    if (!t.strippedHeader.empty()) {
        // Header stripping: frames are whole only with the bytes the blocks left out, which a
        // reader of samples by the byte has no place for.
        if (pcm || t.strippedHeader.size() > kMaxStrippedHeader) {
            refusal->Set(kAudioFileUnsupportedDataFormatError,
                         "track " + std::to_string(t.number) + ": header stripping of " +
                             std::to_string(t.strippedHeader.size()) + " bytes" +
                             (pcm ? " on linear PCM" : ""));
            return nullptr;
        }
        layout.strippedHeader = t.strippedHeader;
    }
    // A usual packet's length for codecs that give no fixed one: 960 frames for Opus (20 ms at 48
    // kHz), 1024 for Vorbis, and 1152 for MPEG audio, which DescribeMkvTrack leaves at 0.
    uint32_t nominal = f.mFramesPerPacket;
    if (f.mFormatID == kAudioFormatOpus) nominal = 960;
    if (layout.vorbis) nominal = 1024;
    if (nominal == 0) nominal = pcm ? 1 : 1152;
    layout.nominalFrames = nominal;
    // The negated test refuses NaN along with zero and negative rates. frames.Start has to run
    // before the layout is moved into the locator.
    if (!(layout.rate > 0) || layout.rate > kMaxSampleRate ||
        !layout.frames.Start(f, info.magicCookie)) {
        refusal->Set(
            kAudioFileUnsupportedDataFormatError,
            "track " + std::to_string(t.number) + ": a rate of " + RateText(f.mSampleRate) + " Hz");
        return nullptr;
    }
    // From here on the layout belongs to the locator and is read back through Layout().
    auto locator = std::make_unique<MkvLocator>(source_, std::move(layout));
    // The locator returns the invalid chunk error for a track without a whole block, which is
    // worth a message; other codes go on with an empty one.
    if (OSStatus st = locator->Open(); st != noErr) {
        refusal->Set(st, st == kAudioFileInvalidChunkError
                             ? "no whole block of track " + std::to_string(t.number)
                             : std::string());
        return nullptr;
    }
    int64_t total = locator->FrameCount();
    int64_t remainder = locator->EndTrim();
    // ALAC's last packet may be short; only decoding it tells.
    const PacketLocation& last = locator->LastPacket();
    // The size limit keeps a damaged length from a large allocation. If the packet cannot be read
    // or decoded, the total stays as the locator counted it.
    if (f.mFormatID == kAudioFormatAppleLossless && last.size > 0 && last.size < (16u << 20)) {
        std::vector<uint8_t> bytes(last.size);
        uint32_t got = 0;
        if (source_.Read(last.offset, last.size, bytes.data(), &got) == noErr && got == last.size) {
            const uint32_t decoded =
                DecodedFrames(f, info.magicCookie, PacketBytes{bytes.data(), got, last.frames});
            // A last packet counted as 4096 frames that decodes to 1000 takes 3096 off the total.
            if (decoded > 0 && decoded < last.frames) total -= last.frames - decoded;
        }
    }
    // Without anything to trim, no packet table is set.
    if (priming > 0 || remainder > 0 || total != locator->FrameCount()) {
        // Priming is clamped first and the remainder to what is left, so the count of valid frames
        // cannot fall below zero. With 48000 frames, 312 of priming and a remainder of 648, 47040
        // are valid.
        priming = std::clamp<int64_t>(priming, 0, total);
        remainder = std::clamp<int64_t>(remainder, 0, total - priming);
        info.packetTable = AudioFilePacketTableInfo{
            total - priming - remainder, int32_t(std::min<int64_t>(priming, INT32_MAX)),
            int32_t(std::min<int64_t>(remainder, INT32_MAX))};
    }
    if (f.mFormatID == kAudioFormatOpus) {
        // The track's SeekPreRoll where it asks for more than the codec's own.
        const uint32_t n = locator->Layout().nominalFrames;
        // Nanoseconds to frames at 48 kHz, then rounded up to whole packets: 80000000 ns is 3840
        // frames, and (3840 + 959) / 960 gives 4. A track that asks for nothing gives 0, and the
        // codec's own number stands.
        const uint64_t asked = (t.seekPreRoll * 48000 / 1000000000 + n - 1) / n;
        info.prerollPackets = int32_t(std::max<uint64_t>(asked, OpusPrerollPackets(n)));
    }
    info.dataOffset = firstCluster_;
    return std::make_unique<TrackReader>(source_, std::move(info), std::move(locator));
}

// MPEG audio's layer, rate and frame length, and AC-3's channels, are in its frames.
OSStatus MkvContainer::FromFirstPackets(TrackReader& track, std::span<const PacketBytes> first,
                                        Refusal*) {
    // A first packet that is no frame is left to the decoder's view.
    if (!first.empty()) DescribeFromFirstPacket(first.front(), &track.Info());
    // Not finding anything out is no reason to refuse a track that is already open.
    return noErr;
}

// The probed bytes and the type hint go unused, as the DocType decides the file type.
std::unique_ptr<Container> OpenMkv(ByteSource& source, std::span<const uint8_t>, AudioFileTypeID,
                                   Refusal* refusal) {
    return ParsedContainer<MkvContainer>(source, refusal);
}

}  // namespace

// One entry serves both file types, since the probe cannot tell them apart.
const ContainerKind kMkvKind{"Matroska", kMkvTypes, ProbeMkv, OpenMkv};

}  // namespace ddat
