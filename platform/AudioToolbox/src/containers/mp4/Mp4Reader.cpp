#include "containers/mp4/Mp4Reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/CodecInfo.h"
#include "codecs/Cookies.h"
#include "containers/mp4/Mp4Amr.h"
#include "containers/mp4/Mp4Boxes.h"
#include "containers/mp4/Mp4Chunks.h"
#include "containers/mp4/Mp4Fragments.h"
#include "containers/mp4/Mp4Pcm.h"
#include "containers/mp4/Mp4Timecode.h"
#include "containers/mp4/Mp4Track.h"
#include "containers/shared/CompressedStream.h"
#include "core/ByteCursor.h"
#include "core/ChunkWalker.h"

namespace ddat {
namespace {

constexpr AudioFileTypeID kMp4Types[] = {kAudioFileM4AType, kAudioFileMPEG4Type, kAudioFileM4BType,
                                         kAudioFile3GPType, kAudioFile3GP2Type};
// A movie box larger than this is not believed (it is read whole into memory).
constexpr uint64_t kMaxMoov = 256 << 20;

bool ProbeMp4(std::span<const uint8_t> p, AudioFileTypeID) {
    if (p.size() < 8) return false;
    static const char* const kFirst[] = {"ftyp", "moov", "mdat", "wide", "free", "skip", "pnot"};
    for (const char* t : kFirst)
        if (std::memcmp(p.data() + 4, t, 4) == 0) return true;
    return false;
}

AudioFileTypeID TypeOfBrand(uint32_t brand) {
    const uint32_t head = brand & 0xFFFFFF00u;
    if (brand == Fcc("M4A ") || brand == Fcc("M4P ")) return kAudioFileM4AType;
    if (brand == Fcc("M4B ")) return kAudioFileM4BType;
    if (head == (Fcc("3gp ") & 0xFFFFFF00u)) return kAudioFile3GPType;
    if (head == (Fcc("3g2 ") & 0xFFFFFF00u)) return kAudioFile3GP2Type;
    return kAudioFileMPEG4Type;
}

// The boxes of a 'trak' a reader looks at, each level's children read once.
struct Trak {
    std::span<const uint8_t> body;
    std::span<const uint8_t> tkhd, elst, mdhd, hdlr, stbl, udta;
};

Trak ReadTrak(std::span<const uint8_t> body) {
    Trak t;
    t.body = body;
    auto bodyOf = [](const Mp4Box* b) { return b ? b->body : std::span<const uint8_t>(); };
    const Mp4BoxList trak(body);
    t.tkhd = bodyOf(trak.Find(Fcc("tkhd")));
    t.udta = bodyOf(trak.Find(Fcc("udta")));
    if (const Mp4Box* edts = trak.Find(Fcc("edts")))
        t.elst = bodyOf(Mp4BoxList(edts->body).Find(Fcc("elst")));
    const Mp4Box* mdia = trak.Find(Fcc("mdia"));
    if (!mdia) return t;
    const Mp4BoxList media(mdia->body);
    t.mdhd = bodyOf(media.Find(Fcc("mdhd")));
    t.hdlr = bodyOf(media.Find(Fcc("hdlr")));
    if (const Mp4Box* minf = media.Find(Fcc("minf")))
        t.stbl = bodyOf(Mp4BoxList(minf->body).Find(Fcc("stbl")));
    return t;
}

// The movie's sound tracks; each opened from its sample table (and the movie fragments).
class Mp4Container final : public Container {
public:
    explicit Mp4Container(ByteSource& source) : source_(source) { viewsFirstPackets_ = true; }
    OSStatus Parse(Refusal* refusal);

    std::unique_ptr<TrackReader> OpenTrack(size_t i, Refusal* refusal) override;
    OSStatus FromFirstPackets(TrackReader& track, std::span<const PacketBytes> first,
                              Refusal* refusal) override;
    void WithView(TrackReader& track, const DecoderView& view) override;

private:
    OSStatus ReadTopLevel(Refusal* refusal);
    OSStatus ReadBody(const ChunkHeader& h, std::vector<uint8_t>* body, bool* cutShort,
                      Refusal* refusal);
    void Describe(const Trak& trak);
    Mp4TrackContext Context(const Trak& trak, const StreamInfo& info) const;
    // A QuickTime movie (not an ISO file): its brand says so, or it has none.
    bool IsQuickTime() const { return !haveBrand_ || brand_ == Fcc("qt  "); }

    ByteSource& source_;
    uint32_t brand_ = 0;
    bool haveBrand_ = false;
    std::vector<uint8_t> moov_;
    uint32_t movieTimescale_ = 0;
    std::vector<Trak> traks_;  // the sound tracks, in moov_
    // Movie fragments, in file order: where each 'moof' box starts and its body.
    struct Fragment {
        int64_t offset;
        std::vector<uint8_t> body;
    };
    std::vector<Fragment> fragments_;
    // The track being opened, for the steps after its first packets.
    struct Opening {
        Trak trak;
        Mp4SampleTable table;
        uint32_t mediaTs = 0;
        bool byChunks = false;  // constant-size packets, read by chunks
    } opening_;
};

// Reads the body of a top-level box whole (a movie or fragment box), within what is believed.
OSStatus Mp4Container::ReadBody(const ChunkHeader& h, std::vector<uint8_t>* body, bool* cutShort,
                                Refusal* refusal) {
    const int64_t size = source_.Size();
    const uint64_t whole = h.sizeUnknown ? uint64_t(std::max<int64_t>(0, size - h.body)) : h.size;
    if (whole > kMaxMoov)
        return refusal->Set(
            kAudioFileInvalidChunkError,
            FccText(h.id) + " box of " + std::to_string(whole) + " bytes is not believed");
    // A file cut short keeps what it has of the box (its boxes are cut off there); a stream's
    // must lie within what the open may read.
    uint64_t held = whole;
    if (size >= 0) held = std::min<uint64_t>(held, uint64_t(std::max<int64_t>(0, size - h.body)));
    if (source_.IsSequential()) held = std::min<uint64_t>(held, kOpenPrefixBytes);
    body->resize(size_t(held));
    uint32_t got = 0;
    if (OSStatus st = source_.Read(h.body, uint32_t(held), body->data(), &got); st != noErr)
        return st;
    body->resize(got);
    *cutShort = got < whole;
    return noErr;
}

// Finds 'ftyp' and reads 'moov' whole, and the movie fragments after it; 'mdat' and the rest
// are passed over.
OSStatus Mp4Container::ReadTopLevel(Refusal* refusal) {
    auto Refuse = [refusal](OSStatus st, std::string why) { return refusal->Set(st, why); };
    ChunkWalker walker(source_, kIsoBoxes, 0);
    ChunkHeader h;
    OSStatus st = noErr;
    while (walker.Next(&h, &st)) {
        if (h.damaged)
            return Refuse(kAudioFileInvalidChunkError, FccText(h.id) + " box of " +
                                                           std::to_string(h.size) +
                                                           " bytes, less than its header");
        // A box of unknown size runs to the end: of a stream, nothing can be said of it.
        if (h.sizeUnknown && source_.Size() < 0) break;
        if (h.id == Fcc("ftyp") && !haveBrand_) {
            uint8_t brand[4];
            uint32_t got = 0;
            if (walker.ReadHead(h, 4, brand, &got) == noErr && got == 4) {
                brand_ = LoadBE32(brand);
                haveBrand_ = true;
            }
        }
        if (h.id == Fcc("moof") && !moov_.empty()) {
            // A movie fragment: its sample tables are read whole, as the movie box is.
            Fragment f{h.offset, {}};
            bool cut = false;
            if (st = ReadBody(h, &f.body, &cut, refusal); st != noErr) return st;
            // A fragment cut off at the end of the file ends the stream before it.
            if (cut) return noErr;
            fragments_.push_back(std::move(f));
        }
        if (h.id == Fcc("moov") && moov_.empty()) {
            bool cut = false;
            if (st = ReadBody(h, &moov_, &cut, refusal); st != noErr) return st;
            if (source_.IsSequential() && cut)
                return Refuse(kAudioFileInvalidChunkError, "'moov' box of " +
                                                               std::to_string(h.size) +
                                                               " bytes runs past what can be read");
            // Fragmented files keep their samples in fragments after the movie box: the
            // walk goes on to gather them (a stream cannot go back for them).
            if (!Mp4Child(moov_, Fcc("mvex"))) return noErr;
            if (source_.IsSequential())
                return Refuse(kAudioFileUnsupportedDataFormatError,
                              "a fragmented stream ('mvex' box) read in order");
        }
    }
    if (st != noErr) return st;
    if (!moov_.empty()) return noErr;
    return Refuse(kAudioFileInvalidChunkError, "no 'moov' box");
}

OSStatus Mp4Container::Parse(Refusal* refusal) {
    if (OSStatus st = ReadTopLevel(refusal); st != noErr) return st;
    fileType_ = TypeOfBrand(brand_);
    const Mp4BoxList movie(moov_);
    uint64_t movieDuration = 0;
    if (const Mp4Box* mvhd = movie.Find(Fcc("mvhd")))
        ParseMp4Header(mvhd->body, &movieTimescale_, &movieDuration);
    // The movie's timeline starts where its first picture or sound does: a track's start is
    // its wait on the timeline less the shortest wait of any of them.
    int64_t zero = INT64_MAX;
    for (const Mp4Box& box : movie) {
        if (box.type != Fcc("trak")) continue;
        const Trak trak = ReadTrak(box.body);
        const uint32_t handler = Mp4HandlerType(trak.hdlr);
        if (handler == Fcc("soun") || handler == Fcc("vide"))
            zero = std::min(zero, Mp4EmptyEditsBefore(trak.elst));
        if (handler != Fcc("soun")) continue;
        traks_.push_back(trak);
        Describe(trak);
    }
    // No audio (a video-only file): not a file of ours.
    if (traks_.empty()) return refusal->Set(kAudioFileUnsupportedFileTypeError, "no sound track");
    for (TrackDescription& d : tracks_) d.start.value -= zero;
    tracks_[DefaultTrack()].isDefault = true;
    timecode_ = FindMp4Timecode(moov_, source_);
    return noErr;
}

// What the track table says of a sound track without opening it.
void Mp4Container::Describe(const Trak& trak) {
    TrackDescription d;
    const Mp4TrackHeader tkhd = ParseMp4TrackHeader(trak.tkhd);
    d.id = tkhd.id;
    d.enabled = tkhd.enabled;
    uint64_t duration = 0;
    uint32_t timescale = 0;
    if (ParseMp4Header(trak.mdhd, &timescale, &duration))
        d.duration = MediaTime{int64_t(std::min<uint64_t>(duration, INT64_MAX)), timescale};
    d.language = Mp4Language(trak.mdhd);
    d.name = Mp4TrackName(trak.udta);
    const Mp4BoxList stbl(trak.stbl);
    Mp4SampleEntry entry;
    StreamInfo info;
    std::string why;
    if (const Mp4Box* stsd = stbl.Find(Fcc("stsd"));
        stsd && ParseMp4SampleEntry(stsd->body, IsQuickTime(), &entry, &why) &&
        DescribeMp4Format(entry, &info, &why) == noErr)
        d.format = info.format;
    if (!(d.format.mSampleRate > 0)) d.format.mSampleRate = timescale;
    // Empty edits before the first that shows media delay the track on the movie's timeline.
    d.start = MediaTime{Mp4EmptyEditsBefore(trak.elst), movieTimescale_};
    // What the edits show, where they say (the media's own length counts its priming).
    if (const int64_t edited = Mp4EditedDuration(trak.elst); edited > 0 && movieTimescale_ > 0)
        d.duration = MediaTime{edited, movieTimescale_};
    tracks_.push_back(d);
}

Mp4TrackContext Mp4Container::Context(const Trak& trak, const StreamInfo& info) const {
    Mp4TrackContext c{moov_, trak.elst, movieTimescale_, 0};
    OpusHeader opus;
    if (info.format.mFormatID == kAudioFormatOpus &&
        ParseOpusHeader(info.magicCookie.data(), info.magicCookie.size(), &opus))
        c.codecPriming = opus.preSkip;
    return c;
}

std::unique_ptr<TrackReader> Mp4Container::OpenTrack(size_t i, Refusal* refusal) {
    if (i >= traks_.size()) {
        refusal->Set(kAudio_ParamError, "no sound track " + std::to_string(i));
        return nullptr;
    }
    auto Refuse = [refusal](OSStatus st, std::string why) {
        refusal->Set(st, std::move(why));
        return nullptr;
    };
    const Trak& trak = traks_[i];
    StreamInfo info;
    info.fileType = fileType_;
    uint32_t mediaTs = 0;
    uint64_t mediaDuration = 0;
    if (!ParseMp4Header(trak.mdhd, &mediaTs, &mediaDuration))
        return Refuse(kAudioFileInvalidChunkError, "sound track without a readable 'mdhd' box");
    if (trak.stbl.empty())
        return Refuse(kAudioFileInvalidChunkError, "sound track without an 'stbl' box");
    const Mp4BoxList stbl(trak.stbl);
    const Mp4Box* stsd = stbl.Find(Fcc("stsd"));
    Mp4SampleEntry entry;
    std::string why;
    if (!stsd) return Refuse(kAudioFileInvalidChunkError, "sound track without an 'stsd' box");
    if (!ParseMp4SampleEntry(stsd->body, IsQuickTime(), &entry, &why))
        return Refuse(kAudioFileInvalidChunkError, why);
    if (entry.cut)
        return Refuse(kAudioFileInvalidChunkError,
                      "sample entry " + FccText(entry.entryType) +
                          " is cut short: a box in it runs past its end");
    if (OSStatus st = DescribeMp4Format(entry, &info, &why); st != noErr) return Refuse(st, why);
    if (!(info.format.mSampleRate > 0)) info.format.mSampleRate = mediaTs;

    Mp4SampleTable table;
    if (!ParseMp4SampleTable(trak.stbl, &table, &why))
        return Refuse(kAudioFileInvalidChunkError, why);
    if (const auto mvex = Mp4Child(moov_, Fcc("mvex"))) {
        const Mp4TrackDefaults defaults =
            FindMp4TrackDefaults(mvex->body, ParseMp4TrackHeader(trak.tkhd).id);
        for (const Fragment& f : fragments_)
            if (!AppendMp4Fragment(f.body, f.offset, defaults, source_.Size(), &table))
                return Refuse(kAudioFileInvalidChunkError,
                              "damaged movie fragment at byte " + std::to_string(f.offset));
    }
    opening_ = Opening{trak, {}, mediaTs, IsMp4ConstantCoding(entry.type)};
    if (opening_.byChunks) {
        Mp4Chunks chunks;
        if (OSStatus st = LayMp4Chunks(table, info.format, source_.Size(), &chunks, &why);
            st != noErr)
            return Refuse(st, why);
        if (!chunks.offsets.empty()) info.dataOffset = int64_t(chunks.offsets[0]);
        const int64_t frames = chunks.packets * info.format.mFramesPerPacket;
        FindMp4PacketTable(Context(trak, info), mediaTs, info.format.mSampleRate, frames, 1, &info);
        auto locator = MakeMp4ChunkLocator(source_, info.format, std::move(chunks));
        return std::make_unique<TrackReader>(source_, std::move(info), std::move(locator));
    }
    PacketIndex index;
    if (OSStatus st = BuildMp4Index(table, mediaTs, info.format, source_.Size(), &index);
        st != noErr)
        return Refuse(st, "sound track without a timescale or sample rate");
    if (const AudioFormatID id = info.format.mFormatID;
        id == kAudioFormatAMR || id == kAudioFormatAMR_WB) {
        const AmrKind kind = id == kAudioFormatAMR ? AmrKind::kNarrowband : AmrKind::kWideband;
        if (OSStatus st = SplitAmrSamples(source_, kind, &index); st != noErr) {
            refusal->status = st;  // a failed read says nothing more
            return nullptr;
        }
    }
    if (index.Count() > 0) info.dataOffset = index.At(0).offset;
    opening_.table = std::move(table);
    return std::make_unique<TrackReader>(
        source_, std::move(info), std::make_unique<PacketLocator>(source_, std::move(index)));
}

OSStatus Mp4Container::FromFirstPackets(TrackReader& track, std::span<const PacketBytes> first,
                                        Refusal* refusal) {
    const AudioStreamBasicDescription entryFormat = track.Info().format;
    // Formats whose frames say what the sample entry may not.
    if (!first.empty() && !DescribeFromFirstPacket(first.front(), &track.Info()))
        return refusal->Set(kAudioFileUnsupportedDataFormatError,
                            "the first packet is no MPEG audio frame");
    const AudioStreamBasicDescription& f = track.Info().format;
    // The first frame told the codec's frame length or rate: the frames are counted again.
    if (!opening_.byChunks && (f.mFramesPerPacket != entryFormat.mFramesPerPacket ||
                               f.mSampleRate != entryFormat.mSampleRate)) {
        PacketIndex index;
        if (BuildMp4Index(opening_.table, opening_.mediaTs, f, source_.Size(), &index) != noErr)
            return refusal->Set(kAudioFileUnsupportedDataFormatError,
                                "the first frame gives no sample rate");
        track.ReplaceLocator(std::make_unique<PacketLocator>(source_, std::move(index)));
    }
    return noErr;
}

void Mp4Container::WithView(TrackReader& track, const DecoderView& view) {
    if (opening_.byChunks) return;  // described at open
    StreamInfo& info = track.Info();
    // iTunSMPB counts at the output rate: twice the core's when the stream has SBR.
    const uint32_t rateFactor = view.sbr       ? 2
                                : view.decoded ? SbrRateFactor(view.coreRate, view.sampleRate)
                                               : 1;
    FindMp4PacketTable(Context(opening_.trak, info), opening_.mediaTs, info.format.mSampleRate,
                       track.Index().TotalFrames(), rateFactor, &info);
}

std::unique_ptr<Container> OpenMp4(ByteSource& source, std::span<const uint8_t>, AudioFileTypeID,
                                   Refusal* refusal) {
    return ParsedContainer<Mp4Container>(source, refusal);
}

}  // namespace

const ContainerKind kMp4Kind{"MPEG-4", kMp4Types, ProbeMp4, OpenMp4};

}  // namespace ddat
