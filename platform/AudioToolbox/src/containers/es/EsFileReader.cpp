#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "codecs/CodecInfo.h"
#include "containers/es/Ac3Layout.h"
#include "containers/es/EsDescribe.h"
#include "containers/es/EsReaders.h"
#include "containers/es/FlacFrames.h"
#include "containers/es/MpegCbr.h"
#include "containers/shared/CompressedStream.h"
#include "formats/Flac.h"
#include "formats/Loas.h"
#include "formats/Recognise.h"
#include "formats/Tags.h"

namespace ddat {
namespace {

constexpr size_t kScanWindow = 1 << 20;
// Reads of an index built on demand: a seek reads a frame or two, not a megabyte.
constexpr size_t kLazyWindow = 64 << 10;
// A frame longer than this is not believed (the largest FLAC frames are about 1 MiB).
constexpr size_t kMaxScanWindow = 16 << 20;
// A reserve no larger than this (about 50 MB of table): more is grown as it comes.
constexpr int64_t kMaxReservedPackets = 2 << 20;
// Packets the open scans: enough to describe the stream through the decoder.
constexpr int64_t kOpenPackets = kViewPackets + 1;
// A read this far past the packets located reads on; further, it locates again.
constexpr int64_t kReadOnPackets = 256;
// The metadata looked at for a SEEKTABLE.
constexpr int64_t kMaxMetadataBytes = 4 << 20;

class EsFileReader final : public ContainerReader {
public:
    EsFileReader(ByteSource& source, EsKind kind, const EsRange& range)
        : ContainerReader(source), kind_(kind), range_(range), scanner_(kind, range.start) {}

    OSStatus Open();

    OSStatus ReadPackets(int64_t startPacket, uint32_t* ioNumBytes,
                         AudioStreamPacketDescription* descriptions, uint32_t* ioNumPackets,
                         void* buffer) override;
    OSStatus LocateFrame(int64_t frame, int64_t* prerollPackets) override;
    bool LengthKnown() const override {
        return lazy_ != Lazy::kNo || ContainerReader::LengthKnown();
    }
    int64_t PacketCount() const override {
        return lazy_ != Lazy::kNo ? packets_ : ContainerReader::PacketCount();
    }
    int64_t FrameCount() const override;
    int64_t AudioByteCount() const override {
        return lazy_ != Lazy::kNo ? end_ - info_.dataOffset : ContainerReader::AudioByteCount();
    }

private:
    // How the index is built: by one scan at open, forward as reads need it (a length from
    // the MPEG info frame), or in stretches located by frame number (FLAC) or by arithmetic
    // (MPEG audio at a constant bit rate, AC-3 at its mean rate, E-AC-3 packets of one size).
    enum class Lazy : uint8_t { kNo, kForward, kFlac, kCbr, kAc3 };

    OSStatus ScanStep();
    bool OnLayout(int64_t n, int64_t offset) const;
    OSStatus ScanWhole();
    OSStatus ScanRest();
    OSStatus ScanUntil(int64_t packet);
    OSStatus Cover(int64_t first, int64_t last);
    int64_t AudioEnd(int64_t size);
    bool ChooseFlac();
    bool ChooseForward();
    bool ChooseCbr();
    bool ChooseAc3();
    void TakeBackLastFrame();
    OSStatus UnpackLatm(int64_t startPacket, uint32_t capacity,
                        AudioStreamPacketDescription* descriptions, uint32_t* ioNumPackets,
                        uint32_t* ioNumBytes, uint8_t* bytes);

    EsKind kind_;
    EsRange range_;
    EsScanner scanner_;
    std::vector<uint8_t> window_;
    std::vector<EsPacket> found_;  // the packets of a window, on their way to the index
    size_t have_ = 0;              // bytes of window_ from scanner_.Position()
    int64_t readAt_ = 0;           // next byte to read
    int64_t end_ = 0;              // where the audio ends
    bool scanDone_ = false;
    Lazy lazy_ = Lazy::kNo;
    int64_t packets_ = 0;  // of a lazy index: from the header
    int64_t frames_ = 0;
    FlacLayout flac_;
    MpegCbrLayout cbr_;
    Ac3Layout ac3_;
    std::vector<FlacLanding> seekPoints_;
    std::vector<uint8_t> unpacked_;  // LOAS access units on their way to the caller
};

// Where the audio ends: before ID3v1 and APE tags.
int64_t EsFileReader::AudioEnd(int64_t size) {
    if (kind_ != EsKind::kMpegAudio && kind_ != EsKind::kAdts) return size;
    uint8_t tail[kTrailingTagProbeSize];
    const uint32_t n = uint32_t(std::min<int64_t>(size, sizeof tail));
    uint32_t got = 0;
    if (source_.Read(size - n, n, tail, &got) != noErr || got != n) return size;
    return size - int64_t(TrailingTagBytes(tail, n, uint64_t(size)));
}

// One window of the stream through the scanner, its packets into the index.
OSStatus EsFileReader::ScanStep() {
    if (have_ == window_.size()) {
        // One frame fills the window: look further, up to a limit.
        if (window_.size() >= kMaxScanWindow) {
            scanDone_ = true;
            return noErr;
        }
        window_.resize(window_.size() * 2);
    }
    const uint32_t want =
        uint32_t(std::min<int64_t>(int64_t(window_.size() - have_), end_ - readAt_));
    uint32_t got = 0;
    if (want > 0) {
        if (OSStatus st = source_.Read(readAt_, want, window_.data() + have_, &got); st != noErr)
            return st;
    }
    readAt_ += got;
    have_ += got;
    const bool final = got < want || readAt_ >= end_;
    found_.clear();
    const size_t used = scanner_.Scan(window_.data(), have_, final, found_);
    for (size_t i = 0; i < found_.size(); ++i)
        if (!OnLayout(index_.Count() + int64_t(i), found_[i].offset)) return ScanWhole();
    for (const EsPacket& p : found_) index_.Append(p.offset, p.size, p.frames);
    std::memmove(window_.data(), window_.data() + used, have_ - used);
    have_ -= used;
    if (final) scanDone_ = true;
    return noErr;
}

// Whether packet n, found at `offset` by scanning a stretch, is where the arithmetic put it.
bool EsFileReader::OnLayout(int64_t n, int64_t offset) const {
    if (lazy_ != Lazy::kCbr && lazy_ != Lazy::kAc3) return true;
    const FrameArithmetic& a = lazy_ == Lazy::kCbr ? cbr_.at : ac3_.at;
    return n < a.frames && std::llabs(offset - MeanPlace(a, n)) <= a.slack + 1;
}

// Frames the open's checks did not see (a run of another rate whose bytes add up to whole
// mean frames) break the arithmetic: the stream is indexed by one scan from the start after
// all, and its length is the scan's.
OSStatus EsFileReader::ScanWhole() {
    const int64_t first = lazy_ == Lazy::kCbr ? cbr_.at.first : ac3_.at.first;
    lazy_ = Lazy::kNo;
    index_.StartTable();
    scanner_.Resume(first);
    readAt_ = first;
    have_ = 0;
    scanDone_ = false;
    if (OSStatus st = ScanRest(); st != noErr) return st;
    index_.MarkComplete();
    info_.packetSizeUpperBound = std::max(info_.packetSizeUpperBound, index_.MaxPacketSize());
    return noErr;
}

// The rest of the stream, from where the scanner stands, in one pass.
OSStatus EsFileReader::ScanRest() {
    if (index_.Count() > 0) {
        // Room for as many packets as the first ones promise, so that a long file's
        // table is not copied each time it doubles.
        const PacketLocation a = index_.At(0);
        const PacketLocation b = index_.At(index_.Count() - 1);
        const int64_t first = b.offset + b.size - a.offset;
        const int64_t estimate =
            (end_ - a.offset) / std::max<int64_t>(first, 1) * index_.Count() * 11 / 10;
        index_.Reserve(size_t(std::clamp<int64_t>(estimate, 0, kMaxReservedPackets)));
    }
    window_.resize(std::max(window_.size(), kScanWindow));
    return ScanUntil(std::numeric_limits<int64_t>::max());
}

OSStatus EsFileReader::ScanUntil(int64_t packet) {
    // A long way to go (a seek far ahead of an index built forward): larger reads.
    if (packet - index_.Count() > kReadOnPackets && window_.size() < kScanWindow)
        window_.resize(kScanWindow);
    while (!scanDone_ && index_.Count() <= packet)
        if (OSStatus st = ScanStep(); st != noErr) return st;
    return noErr;
}

// Makes the index hold packets first to last (as far as the stream has them).
OSStatus EsFileReader::Cover(int64_t first, int64_t last) {
    first = std::clamp<int64_t>(first, 0, std::max<int64_t>(packets_ - 1, 0));
    last = std::clamp<int64_t>(last, first, std::max<int64_t>(packets_ - 1, 0));
    if (lazy_ != Lazy::kForward && !index_.Has(first) &&
        (first < index_.FirstPacket() || first > index_.Count() + kReadOnPackets)) {
        // A frame not found where the arithmetic puts it: read on from the start.
        FlacLanding at{info_.dataOffset, 0};
        int64_t offset = 0;
        if (lazy_ == Lazy::kFlac) {
            at = LocateFlacFrame(source_, flac_, seekPoints_, first);
        } else if (lazy_ == Lazy::kCbr ? FindMpegCbrFrame(source_, cbr_, first, &offset)
                                       : FindAc3Packet(source_, ac3_, first, &offset)) {
            at = FlacLanding{offset, first};
        }
        index_.StartTable(at.number, at.number * int64_t(info_.format.mFramesPerPacket));
        scanner_.Resume(at.offset);
        readAt_ = at.offset;
        have_ = 0;
        // A read after a seek wants a frame or two: the window starts at two frames' worth.
        const size_t bound = scanner_.Info().packetSizeBound;
        window_.assign(std::clamp<size_t>(bound * 2, 4096, kLazyWindow), 0);
        scanDone_ = false;
    }
    return ScanUntil(last);
}

OSStatus EsFileReader::ReadPackets(int64_t startPacket, uint32_t* ioNumBytes,
                                   AudioStreamPacketDescription* descriptions,
                                   uint32_t* ioNumPackets, void* buffer) {
    const bool inStream = startPacket >= 0 && startPacket < packets_;
    if (lazy_ != Lazy::kNo && inStream && *ioNumPackets > 0) {
        if (OSStatus st = Cover(startPacket, startPacket + *ioNumPackets - 1); st != noErr) {
            *ioNumPackets = 0;
            *ioNumBytes = 0;
            return st;
        }
    }
    const uint32_t capacity = *ioNumBytes;
    const OSStatus st =
        ContainerReader::ReadPackets(startPacket, ioNumBytes, descriptions, ioNumPackets, buffer);
    if (st != noErr || kind_ != EsKind::kLoas || !descriptions) return st;
    return UnpackLatm(startPacket, capacity, descriptions, ioNumPackets, ioNumBytes,
                      static_cast<uint8_t*>(buffer));
}

// LOAS: each access unit, unpacked from its bit-aligned LATM payload, in place of its frame.
// A frame of another configuration than the first goes behind an ADTS header that says it,
// from which the decoder takes it.
OSStatus EsFileReader::UnpackLatm(int64_t startPacket, uint32_t capacity,
                                  AudioStreamPacketDescription* descriptions,
                                  uint32_t* ioNumPackets, uint32_t* ioNumBytes, uint8_t* bytes) {
    const auto& changes = scanner_.LatmChanges();
    auto change = std::upper_bound(
        changes.begin(), changes.end(), startPacket,
        [](int64_t n, const EsScanner::LatmChange& c) { return n < int64_t(c.packet); });
    const AudioSpecificConfig* config =
        change == changes.begin() ? nullptr : &std::prev(change)->config;
    unpacked_.clear();
    std::vector<uint8_t> au;
    uint32_t kept = 0;
    for (; kept < *ioNumPackets; ++kept) {
        const int64_t n = startPacket + kept;
        for (; change != changes.end() && int64_t(change->packet) <= n; ++change)
            config = &change->config;
        AudioStreamPacketDescription& d = descriptions[kept];
        if (!LatmPayload(bytes + d.mStartOffset, d.mDataByteSize, &au)) au.clear();
        uint8_t header[kAdtsHeaderSize];
        bool other = config && !(*config == scanner_.Info().latm) && !au.empty() &&
                     MakeAdtsHeader(*config, uint32_t(au.size() + sizeof header), header);
        if (unpacked_.size() + au.size() + (other ? sizeof header : 0) > capacity) {
            if (kept > 0) break;
            other = false;  // no room for it: the unit is shorter than its frame
        }
        const size_t need = au.size() + (other ? sizeof header : 0);
        d.mStartOffset = int64_t(unpacked_.size());
        d.mDataByteSize = uint32_t(need);
        if (other) unpacked_.insert(unpacked_.end(), header, header + sizeof header);
        unpacked_.insert(unpacked_.end(), au.begin(), au.end());
    }
    if (!unpacked_.empty()) std::memcpy(bytes, unpacked_.data(), unpacked_.size());
    *ioNumPackets = kept;
    *ioNumBytes = uint32_t(unpacked_.size());
    return noErr;
}

// A last FLAC frame whose CRC fails is part of the stream when it decodes all the same (a
// damaged one often does; one cut short does not), as it is for ffmpeg.
void EsFileReader::TakeBackLastFrame() {
    const std::optional<EsPacket>& p = scanner_.DroppedLastPacket();
    if (!p || kind_ != EsKind::kFlac || !scanner_.HasInfo()) return;
    std::vector<uint8_t> bytes(p->size);
    uint32_t got = 0;
    if (source_.Read(p->offset, p->size, bytes.data(), &got) != noErr || got != p->size) return;
    const FlacStreamInfo& flac = scanner_.Info().flac;
    AudioStreamBasicDescription f{};
    f.mSampleRate = flac.sampleRate;
    f.mFormatID = kAudioFormatFLAC;
    f.mChannelsPerFrame = flac.channels;
    f.mFramesPerPacket = flac.maxBlockSize;
    if (DecodedFrames(f, MakeFlacCookie(flac), PacketBytes{bytes.data(), got, p->frames}) != 0)
        index_.Append(p->offset, p->size, p->frames);
}

OSStatus EsFileReader::LocateFrame(int64_t frame, int64_t* prerollPackets) {
    if (lazy_ == Lazy::kNo) return noErr;
    const uint32_t fpp = info_.format.mFramesPerPacket;
    const int64_t packet = fpp ? std::max<int64_t>(frame, 0) / fpp : 0;
    if (OSStatus st = Cover(packet - *prerollPackets, packet); st != noErr) return st;
    const EsStreamInfo& es = scanner_.Info();
    if (lazy_ == Lazy::kForward && es.mpeg.layer == 3) {
        // Every frame up to the target has been scanned: their bit reservoir is known.
        const int64_t need = MpegPrerollPackets(3, es.mpeg.version != MpegVersion::kMpeg1,
                                                scanner_.MaxReservoirFrames());
        if (need > *prerollPackets) {
            *prerollPackets = need;
            return Cover(packet - need, packet);
        }
    }
    return noErr;
}

int64_t EsFileReader::FrameCount() const {
    if (lazy_ == Lazy::kNo || info_.packetTable) return ContainerReader::FrameCount();
    return frames_;
}

// FLAC of fixed block size whose STREAMINFO gives the length and whose last frame is there,
// whole: frames are located by number.
bool EsFileReader::ChooseFlac() {
    const EsStreamInfo& es = scanner_.Info();
    const FlacStreamInfo& si = es.flac;
    if (si.totalSamples == 0 || si.minBlockSize != si.maxBlockSize) return false;
    flac_.info = si;
    flac_.firstFrame = es.firstPacketOffset;
    flac_.end = end_;
    flac_.frames = int64_t((si.totalSamples + si.maxBlockSize - 1) / si.maxBlockSize);
    flac_.frameBound = es.packetSizeBound;
    if (!index_.Has(0) || index_.At(0).offset != flac_.firstFrame) return false;
    uint8_t head[kFlacMaxFrameHeaderSize];
    uint32_t got = 0;
    FlacFrameHeader h;
    if (source_.Read(flac_.firstFrame, sizeof head, head, &got) != noErr ||
        !ParseFlacFrameHeader(head, got, h) || h.variableBlockSize || h.number != 0)
        return false;
    if (!FlacLastFrameIsWhole(source_, flac_)) return false;
    if (flac_.firstFrame <= kMaxMetadataBytes) {
        std::vector<uint8_t> meta(size_t(flac_.firstFrame));
        if (source_.Read(0, uint32_t(meta.size()), meta.data(), &got) == noErr)
            seekPoints_ = ReadFlacSeekTable(meta.data(), got, flac_);
    }
    packets_ = flac_.frames;
    frames_ = int64_t(si.totalSamples);
    return true;
}

// MPEG audio at a constant bit rate (no info frame, or one named "Info") whose frames lie
// where the arithmetic puts them: at the start, in the middle and at the end, where the last
// ends the stream; its count agrees with the info frame's.
bool EsFileReader::ChooseCbr() {
    const EsStreamInfo& es = scanner_.Info();
    const MpegInfoFrame& m = es.mpegInfo;
    using Kind = MpegInfoFrame::Kind;
    if ((m.kind != Kind::kNone && m.kind != Kind::kInfo) || !index_.Has(0)) return false;
    uint8_t head[kMpegHeaderSize];
    uint32_t got = 0;
    MpegHeader h;
    if (source_.Read(index_.At(0).offset, sizeof head, head, &got) != noErr || got != sizeof head ||
        !ParseMpegHeader(head, h) || !MakeMpegCbrLayout(h, index_.At(0).offset, end_, &cbr_))
        return false;
    if (m.hasFrames && int64_t(m.frames) != cbr_.at.frames) return false;
    const int64_t last = index_.Count() - 1;
    int64_t at = 0;
    if (!FindMpegCbrFrame(source_, cbr_, last, &at) || at != index_.At(last).offset) return false;
    if (!FindMpegCbrFrame(source_, cbr_, cbr_.at.frames / 2, &at) ||
        !FindMpegCbrFrame(source_, cbr_, cbr_.at.frames - 1, &at))
        return false;
    packets_ = cbr_.at.frames;
    frames_ = packets_ * es.framesPerPacket;
    return true;
}

// AC-3 at its mean rate, E-AC-3 of one packet size.
bool EsFileReader::ChooseAc3() {
    if (!MakeAc3Layout(source_, index_, end_, &ac3_)) return false;
    packets_ = ac3_.at.frames;
    frames_ = packets_ * ac3_.header.samplesPerFrame;
    return true;
}

// MPEG audio whose info frame counts the frames, and whose byte count the file bears out.
bool EsFileReader::ChooseForward() {
    const EsStreamInfo& es = scanner_.Info();
    const MpegInfoFrame& m = es.mpegInfo;
    if (!m.hasFrames || m.frames == 0 || !m.hasBytes) return false;
    const int64_t infoStart = es.firstPacketOffset - int64_t(es.mpeg.frameBytes);
    if (std::llabs(infoStart + int64_t(m.bytes) - end_) > int64_t(es.mpeg.frameBytes)) return false;
    packets_ = m.frames;
    frames_ = int64_t(m.frames) * es.framesPerPacket;
    return true;
}

OSStatus EsFileReader::Open() {
    const int64_t size = source_.Size();
    if (size <= 0)
        return Refuse(kAudioFileUnsupportedFileTypeError, "recognition: the file is empty");
    end_ = range_.end >= 0 ? std::min(range_.end, size) : AudioEnd(size);
    window_.resize(kLazyWindow);
    index_.StartTable();
    // The first packets, then the rest only when the header cannot stand for it.
    while (!scanDone_ && index_.Count() < kOpenPackets)
        if (OSStatus st = ScanStep(); st != noErr) return st;
    if (!scanner_.HasInfo())
        return Refuse(kAudioFileUnsupportedFileTypeError,
                      std::string(EsKindName(kind_)) + ": no whole frame in the stream");
    if (!scanDone_) {
        if (kind_ == EsKind::kFlac && ChooseFlac()) {
            lazy_ = Lazy::kFlac;
        } else if (kind_ == EsKind::kMpegAudio && ChooseCbr()) {
            lazy_ = Lazy::kCbr;
        } else if (kind_ == EsKind::kMpegAudio && ChooseForward()) {
            lazy_ = Lazy::kForward;
        } else if (kind_ == EsKind::kAc3 && ChooseAc3()) {
            lazy_ = Lazy::kAc3;
        } else if (OSStatus st = ScanRest(); st != noErr) {
            return st;
        }
    }
    if (lazy_ == Lazy::kNo) {
        TakeBackLastFrame();
        index_.MarkComplete();
    }

    // The first packets show how the decoder sees the stream.
    std::vector<uint8_t> bytes(64 * 1024);
    AudioStreamPacketDescription d[kViewPackets];
    uint32_t n = kViewPackets;
    uint32_t got = uint32_t(bytes.size());
    if (OSStatus st = ReadPackets(0, &got, d, &n, bytes.data()); st != noErr) n = 0;
    std::vector<PacketBytes> first;
    for (uint32_t i = 0; i < n; ++i)
        first.push_back(PacketBytes{bytes.data() + d[i].mStartOffset, d[i].mDataByteSize,
                                    d[i].mVariableFramesInPacket});
    const EsStreamInfo& es = scanner_.Info();
    // Indexed forward, the reservoir of the frames scanned so far (a seek raises it); at a
    // constant bit rate, the most a frame of that rate can reach back.
    const uint32_t reservoir =
        lazy_ == Lazy::kCbr ? MpegCbrReservoirFrames(cbr_) : scanner_.MaxReservoirFrames();
    int64_t audioFrames = -1;  // indexed forward: the info frame's count
    if (lazy_ == Lazy::kNo) audioFrames = index_.TotalFrames();
    if (lazy_ == Lazy::kCbr) audioFrames = frames_;
    if (OSStatus st = DescribeEsStream(es, reservoir, first, audioFrames, &info_); st != noErr)
        return Refuse(st, EsDescribeRefusal(kind_, st));
    if (range_.fileType != 0) info_.fileType = range_.fileType;
    info_.note = EsStreamNote(scanner_);
    // The largest packet: known to a whole scan; by arithmetic at one bit rate or frame size;
    // else the stream's bound.
    if (lazy_ != Lazy::kNo) info_.packetSizeUpperBound = es.packetSizeBound;
    if (lazy_ == Lazy::kAc3) info_.packetSizeUpperBound = Ac3LargestPacket(ac3_);
    if (lazy_ == Lazy::kCbr) info_.packetSizeUpperBound = MpegCbrLargestFrame(cbr_);
    return noErr;
}

}  // namespace

std::unique_ptr<ContainerReader> OpenEsFile(ByteSource& source, EsKind kind, const EsRange& range,
                                            OSStatus* status, std::string* reason) {
    return Opened(
        std::make_unique<EsFileReader>(source, kind, range),
        [](EsFileReader& r) { return r.Open(); }, status, reason);
}

}  // namespace ddat
