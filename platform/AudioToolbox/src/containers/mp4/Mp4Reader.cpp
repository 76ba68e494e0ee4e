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

class Mp4Reader final : public ContainerReader {
public:
    using ContainerReader::ContainerReader;
    OSStatus Parse();
    uint32_t AudioTrackCount() const override { return audioTracks_; }

private:
    OSStatus ReadTopLevel(std::vector<uint8_t>* moov);
    OSStatus OpenTrack(std::span<const uint8_t> moov, std::span<const uint8_t> trak);
    OSStatus CompleteFromFirstPacket(std::vector<PacketBytes>* first, std::vector<uint8_t>* bytes);

    uint32_t brand_ = 0;
    uint32_t audioTracks_ = 1;
    // Movie fragments, in file order: where each 'moof' box starts and its body.
    struct Fragment {
        int64_t offset;
        std::vector<uint8_t> body;
    };
    std::vector<Fragment> fragments_;
};

// Finds 'ftyp' and reads 'moov' whole; 'mdat' and the rest are passed over.
OSStatus Mp4Reader::ReadTopLevel(std::vector<uint8_t>* moov) {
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
            return Refuse(kAudioFileInvalidChunkError, "MPEG-4: " + FccText(type) + " box of " +
                                                           std::to_string(boxSize) +
                                                           " bytes, less than its header");
        if (uint32_t brand = 0; type == Fcc("ftyp") && c.FourCC(&brand)) brand_ = brand;
        if (type == Fcc("moof") && !moov->empty()) {
            // A movie fragment: its sample tables are read whole, as the movie box is.
            const uint64_t whole = boxSize - header;
            if (whole > kMaxMoov)
                return Refuse(
                    kAudioFileInvalidChunkError,
                    "MPEG-4: 'moof' box of " + std::to_string(whole) + " bytes is not believed");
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
                return Refuse(
                    kAudioFileInvalidChunkError,
                    "MPEG-4: 'moov' box of " + std::to_string(whole) + " bytes is not believed");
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
                return Refuse(kAudioFileInvalidChunkError, "MPEG-4: 'moov' box of " +
                                                               std::to_string(whole) +
                                                               " bytes runs past what can be read");
            // Fragmented files keep their samples in fragments after the movie box: the
            // walk goes on to gather them (a stream cannot go back for them).
            if (!Mp4Child(*moov, Fcc("mvex"))) return noErr;
            if (source_.IsSequential())
                return Refuse(kAudioFileUnsupportedDataFormatError,
                              "MPEG-4: a fragmented stream ('mvex' box) read in order");
        }
        if (boxSize > uint64_t(INT64_MAX - pos)) break;
        pos += int64_t(boxSize);
    }
    if (!moov->empty()) return noErr;
    return Refuse(kAudioFileInvalidChunkError, "MPEG-4: no 'moov' box");
}

OSStatus Mp4Reader::Parse() {
    std::vector<uint8_t> moov;
    if (OSStatus st = ReadTopLevel(&moov); st != noErr) return st;
    info_.fileType = TypeOfBrand(brand_);
    // The first sound track is read; the others are counted, so that a host can say so.
    std::optional<std::span<const uint8_t>> first;
    uint32_t sound = 0;
    for (const Mp4Box& trak : Mp4Children(moov)) {
        if (trak.type != Fcc("trak")) continue;
        static constexpr uint32_t kHdlr[] = {Fcc("mdia"), Fcc("hdlr")};
        const auto hdlr = Mp4Find(trak.body, kHdlr);
        if (!hdlr || Mp4HandlerType(hdlr->body) != Fcc("soun")) continue;
        if (!first) first = trak.body;
        ++sound;
    }
    // No audio (a video-only file): not a file of ours.
    if (!first) return Refuse(kAudioFileUnsupportedFileTypeError, "MPEG-4: no sound track");
    audioTracks_ = sound;
    return OpenTrack(moov, *first);
}

OSStatus Mp4Reader::OpenTrack(std::span<const uint8_t> moov, std::span<const uint8_t> trak) {
    static constexpr uint32_t kMdhd[] = {Fcc("mdia"), Fcc("mdhd")};
    static constexpr uint32_t kStbl[] = {Fcc("mdia"), Fcc("minf"), Fcc("stbl")};
    const auto mdhd = Mp4Find(trak, kMdhd);
    const auto stbl = Mp4Find(trak, kStbl);
    uint32_t mediaTs = 0;
    uint64_t mediaDuration = 0;
    if (!mdhd || !stbl || !ParseMp4Header(mdhd->body, &mediaTs, &mediaDuration))
        return Refuse(kAudioFileInvalidChunkError,
                      "MPEG-4: sound track without a readable 'mdhd' or 'stbl'");
    const auto stsd = Mp4Child(stbl->body, Fcc("stsd"));
    Mp4SampleEntry entry;
    if (!stsd || !ParseMp4SampleEntry(stsd->body, &entry))
        return Refuse(kAudioFileInvalidChunkError,
                      "MPEG-4: sound track without a readable 'stsd' sample entry");
    if (OSStatus st = DescribeMp4Format(entry, &info_); st != noErr)
        return Refuse(st, "MPEG-4: sample entry " + FccText(entry.type) +
                              " does not describe a format this reader reads");
    if (!(info_.format.mSampleRate > 0)) info_.format.mSampleRate = mediaTs;

    Mp4SampleTable table;
    if (!ParseMp4SampleTable(stbl->body, source_.Size(), &table))
        return Refuse(kAudioFileInvalidChunkError,
                      "MPEG-4: damaged sample table in the sound track");
    if (const auto mvex = Mp4Child(moov, Fcc("mvex"))) {
        const Mp4TrackDefaults defaults = FindMp4TrackDefaults(mvex->body, Mp4TrackId(trak));
        for (const Fragment& f : fragments_)
            if (!AppendMp4Fragment(f.body, f.offset, defaults, source_.Size(), &table))
                return Refuse(kAudioFileInvalidChunkError,
                              "MPEG-4: damaged movie fragment at byte " + std::to_string(f.offset));
    }
    if (OSStatus st = BuildMp4Index(table, mediaTs, info_.format, source_.Size(), &index_);
        st != noErr)
        return Refuse(st, "MPEG-4: sound track without a timescale or sample rate");
    if (const AudioFormatID id = info_.format.mFormatID;
        id == kAudioFormatAMR || id == kAudioFormatAMR_WB) {
        const AmrKind kind = id == kAudioFormatAMR ? AmrKind::kNarrowband : AmrKind::kWideband;
        if (OSStatus st = SplitAmrSamples(source_, kind, &index_); st != noErr) return st;
    }
    if (index_.Count() > 0) info_.dataOffset = index_.At(0).offset;

    std::vector<PacketBytes> first;
    std::vector<uint8_t> bytes;
    const AudioStreamBasicDescription entryFormat = info_.format;
    if (OSStatus st = CompleteFromFirstPacket(&first, &bytes); st != noErr) return st;
    // The first frame told the codec's frame length or rate: the frames are counted again.
    if ((info_.format.mFramesPerPacket != entryFormat.mFramesPerPacket ||
         info_.format.mSampleRate != entryFormat.mSampleRate) &&
        BuildMp4Index(table, mediaTs, info_.format, source_.Size(), &index_) != noErr)
        return Refuse(kAudioFileUnsupportedDataFormatError,
                      "MPEG-4: the first frame gives no sample rate");
    if (info_.format.mChannelsPerFrame == 0 || !(info_.format.mSampleRate > 0))
        return Refuse(kAudioFileUnsupportedDataFormatError,
                      "MPEG-4: sound track of " + std::to_string(info_.format.mChannelsPerFrame) +
                          " channels at " + RateText(info_.format.mSampleRate) + " Hz");

    Mp4TrackContext c{moov, trak, 0, source_.Size()};
    uint64_t movieDuration = 0;
    if (const auto mvhd = Mp4Child(moov, Fcc("mvhd")))
        ParseMp4Header(mvhd->body, &c.movieTimescale, &movieDuration);
    const DecoderView view = ViewThroughDecoder(info_.format, info_.magicCookie, first);
    // Nothing but concealment would come out: the decoder's own complaint.
    if (view.noneDecoded)
        return Refuse(kAudioCodecBadDataError, "MPEG-4: none of the first packets decodes");
    // iTunSMPB counts at the output rate: twice the core's when the stream has SBR.
    const uint32_t rateFactor = view.sbr       ? 2
                                : view.decoded ? SbrRateFactor(view.coreRate, view.sampleRate)
                                               : 1;
    FindMp4PacketTable(c, mediaTs, info_.format.mSampleRate, index_.TotalFrames(), rateFactor,
                       &info_);

    const uint32_t coreChannels = info_.format.mChannelsPerFrame;
    DescribeAacLayers(info_, view);
    SettleChannelLayout(
        info_, view,
        info_.formatList.empty() ? coreChannels : info_.formatList.front().mASBD.mChannelsPerFrame);
    return noErr;
}

// Formats whose frames say what the sample entry may not: the first packet is read (and,
// with the next ones, shown to the decoder).
OSStatus Mp4Reader::CompleteFromFirstPacket(std::vector<PacketBytes>* first,
                                            std::vector<uint8_t>* bytes) {
    bytes->resize(64 * 1024);
    AudioStreamPacketDescription d[kViewPackets];
    uint32_t n = kViewPackets;
    uint32_t size = uint32_t(bytes->size());
    if (index_.Count() == 0 || ReadPackets(0, &size, d, &n, bytes->data()) != noErr) n = 0;
    for (uint32_t i = 0; i < n; ++i)
        first->push_back(PacketBytes{bytes->data() + d[i].mStartOffset, d[i].mDataByteSize,
                                     d[i].mVariableFramesInPacket});
    AudioStreamBasicDescription& f = info_.format;
    if (first->empty()) return noErr;
    const PacketBytes& p = first->front();
    if (f.mFormatID == kAudioFormatMPEGLayer3) {
        MpegHeader h;
        if (p.size < kMpegHeaderSize || !ParseMpegHeader(p.data, h))
            return Refuse(kAudioFileUnsupportedDataFormatError,
                          "MPEG-4: the first packet is no MPEG audio frame");
        static constexpr AudioFormatID kLayers[3] = {kAudioFormatMPEGLayer1, kAudioFormatMPEGLayer2,
                                                     kAudioFormatMPEGLayer3};
        f.mFormatID = kLayers[h.layer - 1];
        f.mSampleRate = h.sampleRate;
        f.mChannelsPerFrame = h.channels;
        f.mFramesPerPacket = h.samplesPerFrame;
        if (h.layer == 3) info_.prerollPackets = kLayer3PrerollUnscanned;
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

std::unique_ptr<ContainerReader> OpenMp4(ByteSource& source, std::span<const uint8_t>,
                                         OSStatus* status, std::string* reason) {
    return Opened(
        std::make_unique<Mp4Reader>(source), [](Mp4Reader& r) { return r.Parse(); }, status,
        reason);
}

}  // namespace

const ContainerKind kMp4Kind{"MPEG-4", kMp4Types, ProbeMp4, OpenMp4};

}  // namespace ddat
