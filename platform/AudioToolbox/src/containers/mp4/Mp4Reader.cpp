#include "containers/mp4/Mp4Reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "codecs/CodecInfo.h"
#include "containers/mp4/Mp4Amr.h"
#include "containers/mp4/Mp4Fragments.h"
#include "containers/mp4/Mp4Timecode.h"
#include "containers/mp4/Mp4Track.h"
#include "containers/shared/CompressedStream.h"
#include "core/ByteCursor.h"
#include "formats/EsScanner.h"
#include "formats/MpegAudio.h"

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

// Formats whose frames say what the sample entry may not: the first packet is read (and,
// with the next ones, shown to the decoder).
OSStatus CompleteFromFirstPacket(StreamInfo& info, std::span<const PacketBytes> first,
                                 Refusal* refusal) {
    AudioStreamBasicDescription& f = info.format;
    if (first.empty()) return noErr;
    const PacketBytes& p = first.front();
    if (f.mFormatID == kAudioFormatMPEGLayer3) {
        MpegHeader h;
        if (p.size < kMpegHeaderSize || !ParseMpegHeader(p.data, h))
            return refusal->Set(kAudioFileUnsupportedDataFormatError,
                                "the first packet is no MPEG audio frame");
        static constexpr AudioFormatID kLayers[3] = {kAudioFormatMPEGLayer1, kAudioFormatMPEGLayer2,
                                                     kAudioFormatMPEGLayer3};
        f.mFormatID = kLayers[h.layer - 1];
        f.mSampleRate = h.sampleRate;
        f.mChannelsPerFrame = h.channels;
        f.mFramesPerPacket = h.samplesPerFrame;
        if (h.layer == 3) info.prerollPackets = kLayer3PrerollUnscanned;
    } else if (f.mFormatID == kAudioFormatAC3 || f.mFormatID == kAudioFormatEnhancedAC3) {
        EsScanner s(EsKind::kAc3);
        std::vector<EsPacket> frames;
        s.Scan(p.data, p.size, true, frames);
        if (s.HasInfo()) {
            f.mChannelsPerFrame = s.Info().channels;
            f.mSampleRate = s.Info().sampleRate;
            f.mFramesPerPacket = s.Info().framesPerPacket;
        }
    }
    return noErr;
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
    void Describe(std::span<const uint8_t> trak);

    ByteSource& source_;
    uint32_t brand_ = 0;
    std::vector<uint8_t> moov_;
    std::vector<std::span<const uint8_t>> traks_;  // the sound tracks' 'trak' bodies, in moov_
    // Movie fragments, in file order: where each 'moof' box starts and its body.
    struct Fragment {
        int64_t offset;
        std::vector<uint8_t> body;
    };
    std::vector<Fragment> fragments_;
    // The track being opened, for the steps after its first packets.
    struct Opening {
        std::span<const uint8_t> trak;
        Mp4SampleTable table;
        uint32_t mediaTs = 0;
    } opening_;
};

// Finds 'ftyp' and reads 'moov' whole; 'mdat' and the rest are passed over.
OSStatus Mp4Container::ReadTopLevel(Refusal* refusal) {
    std::vector<uint8_t>* moov = &moov_;
    auto Refuse = [refusal](OSStatus st, std::string why) { return refusal->Set(st, why); };
    const int64_t size = source_.Size();
    int64_t pos = 0;
    // A box may claim to reach the end of the 64-bit range: no position past it is read.
    while (pos <= INT64_MAX - 16 && (size < 0 || pos <= size - 8)) {
        uint8_t h[16];
        uint32_t got = 0;
        if (OSStatus st = source_.Read(pos, 16, h, &got); st != noErr) return st;
        ByteCursor c({h, got});
        Mp4BoxHeader box;
        if (!ReadMp4BoxHeader(c, &box)) break;
        const uint32_t type = box.type;
        const uint64_t header = box.bytes;
        uint64_t boxSize = box.size;
        if (boxSize == 0) {
            if (size < 0) break;
            boxSize = uint64_t(size - pos);
        }
        if (boxSize < header)
            return Refuse(kAudioFileInvalidChunkError, FccText(type) + " box of " +
                                                           std::to_string(boxSize) +
                                                           " bytes, less than its header");
        if (uint32_t brand = 0; type == Fcc("ftyp") && c.FourCC(&brand)) brand_ = brand;
        if (type == Fcc("moof") && !moov->empty()) {
            // A movie fragment: its sample tables are read whole, as the movie box is.
            const uint64_t whole = boxSize - header;
            if (whole > kMaxMoov)
                return Refuse(kAudioFileInvalidChunkError,
                              "'moof' box of " + std::to_string(whole) + " bytes is not believed");
            Fragment f{pos, std::vector<uint8_t>(size_t(whole))};
            if (OSStatus st =
                    source_.Read(pos + int64_t(header), uint32_t(whole), f.body.data(), &got);
                st != noErr)
                return st;
            // A fragment cut off at the end of the file ends the stream before it.
            if (got < whole) return noErr;
            fragments_.push_back(std::move(f));
        }
        if (type == Fcc("moov") && moov->empty()) {
            const uint64_t whole = boxSize - header;
            if (whole > kMaxMoov)
                return Refuse(kAudioFileInvalidChunkError,
                              "'moov' box of " + std::to_string(whole) + " bytes is not believed");
            // A file cut short keeps what it has of the box (its boxes are cut off there); a
            // stream's must lie within what the open may read.
            const int64_t at = pos + int64_t(header);
            uint64_t body = whole;
            if (size >= 0)
                body = std::min<uint64_t>(body, uint64_t(std::max<int64_t>(0, size - at)));
            if (source_.IsSequential()) body = std::min<uint64_t>(body, kOpenPrefixBytes);
            moov->resize(size_t(body));
            if (OSStatus st = source_.Read(at, uint32_t(body), moov->data(), &got); st != noErr)
                return st;
            if (got < body || (source_.IsSequential() && got < whole))
                return Refuse(
                    kAudioFileInvalidChunkError,
                    "'moov' box of " + std::to_string(whole) + " bytes runs past what can be read");
            // Fragmented files keep their samples in fragments after the movie box: the
            // walk goes on to gather them (a stream cannot go back for them).
            if (!Mp4Child(*moov, Fcc("mvex"))) return noErr;
            if (source_.IsSequential())
                return Refuse(kAudioFileUnsupportedDataFormatError,
                              "a fragmented stream ('mvex' box) read in order");
        }
        if (boxSize > uint64_t(INT64_MAX - pos)) break;
        pos += int64_t(boxSize);
    }
    if (!moov->empty()) return noErr;
    return Refuse(kAudioFileInvalidChunkError, "no 'moov' box");
}

OSStatus Mp4Container::Parse(Refusal* refusal) {
    if (OSStatus st = ReadTopLevel(refusal); st != noErr) return st;
    fileType_ = TypeOfBrand(brand_);
    // The movie's timeline starts where its first picture or sound does: a track's start is
    // its wait on the timeline less the shortest wait of any of them.
    int64_t zero = INT64_MAX;
    for (const Mp4Box& trak : Mp4Children(moov_)) {
        if (trak.type != Fcc("trak")) continue;
        static constexpr uint32_t kHdlr[] = {Fcc("mdia"), Fcc("hdlr")};
        const auto hdlr = Mp4Find(trak.body, kHdlr);
        const uint32_t handler = hdlr ? Mp4HandlerType(hdlr->body) : 0;
        if (handler == Fcc("soun") || handler == Fcc("vide"))
            zero = std::min(zero, Mp4EmptyEditsBefore(trak.body));
        if (handler != Fcc("soun")) continue;
        traks_.push_back(trak.body);
        Describe(trak.body);
    }
    // No audio (a video-only file): not a file of ours.
    if (traks_.empty()) return refusal->Set(kAudioFileUnsupportedFileTypeError, "no sound track");
    for (TrackDescription& d : tracks_) d.start.value -= zero;
    tracks_[DefaultTrack()].isDefault = true;
    timecode_ = FindMp4Timecode(moov_, source_);
    return noErr;
}

// What the track table says of a sound track without opening it.
void Mp4Container::Describe(std::span<const uint8_t> trak) {
    TrackDescription d;
    d.id = Mp4TrackId(trak);
    const Mp4TrackHeader tkhd = ParseMp4TrackHeader(trak);
    d.enabled = tkhd.enabled;
    static constexpr uint32_t kMdhd[] = {Fcc("mdia"), Fcc("mdhd")};
    if (const auto mdhd = Mp4Find(trak, kMdhd)) {
        uint64_t duration = 0;
        uint32_t timescale = 0;
        if (ParseMp4Header(mdhd->body, &timescale, &duration))
            d.duration = MediaTime{int64_t(std::min<uint64_t>(duration, INT64_MAX)), timescale};
        d.language = Mp4Language(mdhd->body);
    }
    static constexpr uint32_t kStsd[] = {Fcc("mdia"), Fcc("minf"), Fcc("stbl"), Fcc("stsd")};
    Mp4SampleEntry entry;
    StreamInfo info;
    if (const auto stsd = Mp4Find(trak, kStsd);
        stsd && ParseMp4SampleEntry(stsd->body, &entry) && DescribeMp4Format(entry, &info) == noErr)
        d.format = info.format;
    // Empty edits before the first that shows media delay the track on the movie's timeline.
    uint32_t movieTs = 0;
    uint64_t movieDuration = 0;
    if (const auto mvhd = Mp4Child(moov_, Fcc("mvhd")))
        ParseMp4Header(mvhd->body, &movieTs, &movieDuration);
    d.start = MediaTime{Mp4EmptyEditsBefore(trak), movieTs};
    // What the edits show, where they say (the media's own length counts its priming).
    if (const int64_t edited = Mp4EditedDuration(trak); edited > 0 && movieTs > 0)
        d.duration = MediaTime{edited, movieTs};
    tracks_.push_back(d);
}

std::unique_ptr<TrackReader> Mp4Container::OpenTrack(size_t i, Refusal* refusal) {
    if (i >= traks_.size()) {
        refusal->Set(kAudio_ParamError, "no sound track " + std::to_string(i));
        return nullptr;
    }
    auto Refuse = [refusal](OSStatus st, std::string why) { return refusal->Set(st, why); };
    const std::span<const uint8_t> trak = traks_[i];
    StreamInfo info;
    info.fileType = fileType_;
    static constexpr uint32_t kMdhd[] = {Fcc("mdia"), Fcc("mdhd")};
    static constexpr uint32_t kStbl[] = {Fcc("mdia"), Fcc("minf"), Fcc("stbl")};
    const auto mdhd = Mp4Find(trak, kMdhd);
    const auto stbl = Mp4Find(trak, kStbl);
    uint32_t mediaTs = 0;
    uint64_t mediaDuration = 0;
    if (!mdhd || !stbl || !ParseMp4Header(mdhd->body, &mediaTs, &mediaDuration)) {
        Refuse(kAudioFileInvalidChunkError, "sound track without a readable 'mdhd' or 'stbl'");
        return nullptr;
    }
    const auto stsd = Mp4Child(stbl->body, Fcc("stsd"));
    Mp4SampleEntry entry;
    if (!stsd || !ParseMp4SampleEntry(stsd->body, &entry)) {
        Refuse(kAudioFileInvalidChunkError, "sound track without a readable 'stsd' sample entry");
        return nullptr;
    }
    if (OSStatus st = DescribeMp4Format(entry, &info); st != noErr) {
        Refuse(st, "sample entry " + FccText(entry.type) +
                       " does not describe a format this reader reads");
        return nullptr;
    }
    if (!(info.format.mSampleRate > 0)) info.format.mSampleRate = mediaTs;

    Mp4SampleTable table;
    if (!ParseMp4SampleTable(stbl->body, source_.Size(), &table)) {
        Refuse(kAudioFileInvalidChunkError, "damaged sample table in the sound track");
        return nullptr;
    }
    if (const auto mvex = Mp4Child(moov_, Fcc("mvex"))) {
        const Mp4TrackDefaults defaults = FindMp4TrackDefaults(mvex->body, Mp4TrackId(trak));
        for (const Fragment& f : fragments_)
            if (!AppendMp4Fragment(f.body, f.offset, defaults, source_.Size(), &table)) {
                Refuse(kAudioFileInvalidChunkError,
                       "damaged movie fragment at byte " + std::to_string(f.offset));
                return nullptr;
            }
    }
    PacketIndex index;
    if (OSStatus st = BuildMp4Index(table, mediaTs, info.format, source_.Size(), &index);
        st != noErr) {
        Refuse(st, "sound track without a timescale or sample rate");
        return nullptr;
    }
    if (const AudioFormatID id = info.format.mFormatID;
        id == kAudioFormatAMR || id == kAudioFormatAMR_WB) {
        const AmrKind kind = id == kAudioFormatAMR ? AmrKind::kNarrowband : AmrKind::kWideband;
        if (OSStatus st = SplitAmrSamples(source_, kind, &index); st != noErr) {
            refusal->status = st;  // a failed read says nothing more
            return nullptr;
        }
    }
    if (index.Count() > 0) info.dataOffset = index.At(0).offset;
    opening_ = Opening{trak, std::move(table), mediaTs};
    return std::make_unique<TrackReader>(
        source_, std::move(info), std::make_unique<PacketLocator>(source_, std::move(index)));
}

OSStatus Mp4Container::FromFirstPackets(TrackReader& track, std::span<const PacketBytes> first,
                                        Refusal* refusal) {
    const AudioStreamBasicDescription entryFormat = track.Info().format;
    if (OSStatus st = CompleteFromFirstPacket(track.Info(), first, refusal); st != noErr) return st;
    const AudioStreamBasicDescription& f = track.Info().format;
    // The first frame told the codec's frame length or rate: the frames are counted again.
    if (f.mFramesPerPacket != entryFormat.mFramesPerPacket ||
        f.mSampleRate != entryFormat.mSampleRate) {
        PacketIndex index;
        if (BuildMp4Index(opening_.table, opening_.mediaTs, f, source_.Size(), &index) != noErr)
            return refusal->Set(kAudioFileUnsupportedDataFormatError,
                                "the first frame gives no sample rate");
        track.ReplaceLocator(std::make_unique<PacketLocator>(source_, std::move(index)));
    }
    return noErr;
}

void Mp4Container::WithView(TrackReader& track, const DecoderView& view) {
    StreamInfo& info = track.Info();
    Mp4TrackContext c{moov_, opening_.trak, 0, source_.Size()};
    uint64_t movieDuration = 0;
    if (const auto mvhd = Mp4Child(moov_, Fcc("mvhd")))
        ParseMp4Header(mvhd->body, &c.movieTimescale, &movieDuration);
    // iTunSMPB counts at the output rate: twice the core's when the stream has SBR.
    const uint32_t rateFactor = view.sbr       ? 2
                                : view.decoded ? SbrRateFactor(view.coreRate, view.sampleRate)
                                               : 1;
    FindMp4PacketTable(c, opening_.mediaTs, info.format.mSampleRate, track.Index().TotalFrames(),
                       rateFactor, &info);
}

std::unique_ptr<Container> OpenMp4(ByteSource& source, std::span<const uint8_t>, AudioFileTypeID,
                                   Refusal* refusal) {
    auto container = std::make_unique<Mp4Container>(source);
    if (container->Parse(refusal) != noErr) return nullptr;
    return container;
}

}  // namespace

const ContainerKind kMp4Kind{"MPEG-4", kMp4Types, ProbeMp4, OpenMp4};

}  // namespace ddat
