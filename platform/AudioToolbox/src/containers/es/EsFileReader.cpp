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

class EsFileLocator final : public PacketLocator {
public:
    EsFileLocator(ByteSource& source, EsKind kind, const EsRange& range)
        : PacketLocator(source, PacketIndex()),
          kind_(kind),
          range_(range),
          scanner_(kind, range.start) {}

    // Scans the first frames and chooses how the rest is located; then describes the stream.
    OSStatus Open(Refusal* refusal);
    OSStatus Describe(StreamInfo* info, Refusal* refusal) const;

    OSStatus PrepareSeek(int64_t frame, int64_t* prerollPackets) override;
    bool LengthKnown() const override { return lazy_ != Lazy::kNo || PacketLocator::LengthKnown(); }
    int64_t PacketCount() const override {
        return lazy_ != Lazy::kNo ? packets_ : PacketLocator::PacketCount();
    }
    int64_t FrameCount() const override;
    int64_t ByteCount() const override {
        return lazy_ != Lazy::kNo ? end_ - dataOffset_ : PacketLocator::ByteCount();
    }
    uint32_t SizeBound() const override { return sizeBound_; }

protected:
    OSStatus Cover(int64_t first, int64_t last) override;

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
    OSStatus Extend(int64_t first, int64_t last);
    int64_t AudioEnd(int64_t size);
    bool ChooseFlac();
    bool ChooseForward();
    bool ChooseCbr();
    bool ChooseAc3();
    void TakeBackLastFrame();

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
    int64_t dataOffset_ = 0;        // the first frame
    uint32_t framesPerPacket_ = 0;  // of every packet but maybe the last
    uint32_t sizeBound_ = 0;        // 'pkub'; 0: the index's largest packet
};

// Where the audio ends: before ID3v1 and APE tags.
int64_t EsFileLocator::AudioEnd(int64_t size) {
    if (kind_ != EsKind::kMpegAudio && kind_ != EsKind::kAdts) return size;
    uint8_t tail[kTrailingTagProbeSize];
    const uint32_t n = uint32_t(std::min<int64_t>(size, sizeof tail));
    uint32_t got = 0;
    if (source_.Read(size - n, n, tail, &got) != noErr || got != n) return size;
    return size - int64_t(TrailingTagBytes(tail, n, uint64_t(size)));
}

// One window of the stream through the scanner, its packets into the index.
OSStatus EsFileLocator::ScanStep() {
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
bool EsFileLocator::OnLayout(int64_t n, int64_t offset) const {
    if (lazy_ != Lazy::kCbr && lazy_ != Lazy::kAc3) return true;
    const FrameArithmetic& a = lazy_ == Lazy::kCbr ? cbr_.at : ac3_.at;
    return n < a.frames && std::llabs(offset - MeanPlace(a, n)) <= a.slack + 1;
}

// Frames the open's checks did not see (a run of another rate whose bytes add up to whole
// mean frames) break the arithmetic: the stream is indexed by one scan from the start after
// all, and its length is the scan's.
OSStatus EsFileLocator::ScanWhole() {
    const int64_t first = lazy_ == Lazy::kCbr ? cbr_.at.first : ac3_.at.first;
    lazy_ = Lazy::kNo;
    index_.StartTable();
    scanner_.Resume(first);
    readAt_ = first;
    have_ = 0;
    scanDone_ = false;
    if (OSStatus st = ScanRest(); st != noErr) return st;
    index_.MarkComplete();
    sizeBound_ = std::max(sizeBound_, index_.MaxPacketSize());
    return noErr;
}

// The rest of the stream, from where the scanner stands, in one pass.
OSStatus EsFileLocator::ScanRest() {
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

OSStatus EsFileLocator::ScanUntil(int64_t packet) {
    // A long way to go (a seek far ahead of an index built forward): larger reads.
    if (packet - index_.Count() > kReadOnPackets && window_.size() < kScanWindow)
        window_.resize(kScanWindow);
    while (!scanDone_ && index_.Count() <= packet)
        if (OSStatus st = ScanStep(); st != noErr) return st;
    return noErr;
}

// Reads of packets in the stream locate them first.
OSStatus EsFileLocator::Cover(int64_t first, int64_t last) {
    if (lazy_ == Lazy::kNo || first < 0 || first >= packets_) return noErr;
    return Extend(first, last);
}

// Makes the index hold packets first to last (as far as the stream has them).
OSStatus EsFileLocator::Extend(int64_t first, int64_t last) {
    first = std::clamp<int64_t>(first, 0, std::max<int64_t>(packets_ - 1, 0));
    last = std::clamp<int64_t>(last, first, std::max<int64_t>(packets_ - 1, 0));
    if (lazy_ != Lazy::kForward && !index_.Has(first) &&
        (first < index_.FirstPacket() || first > index_.Count() + kReadOnPackets)) {
        // A frame not found where the arithmetic puts it: read on from the start.
        FlacLanding at{dataOffset_, 0};
        int64_t offset = 0;
        if (lazy_ == Lazy::kFlac) {
            at = LocateFlacFrame(source_, flac_, seekPoints_, first);
        } else if (lazy_ == Lazy::kCbr ? FindMpegCbrFrame(source_, cbr_, first, &offset)
                                       : FindAc3Packet(source_, ac3_, first, &offset)) {
            at = FlacLanding{offset, first};
        }
        index_.StartTable(at.number, at.number * int64_t(framesPerPacket_));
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

// A last FLAC frame whose CRC fails is part of the stream when it decodes all the same (a
// damaged one often does; one cut short does not), as it is for ffmpeg.
void EsFileLocator::TakeBackLastFrame() {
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

OSStatus EsFileLocator::PrepareSeek(int64_t frame, int64_t* prerollPackets) {
    if (lazy_ == Lazy::kNo) return noErr;
    const uint32_t fpp = framesPerPacket_;
    const int64_t packet = fpp ? std::max<int64_t>(frame, 0) / fpp : 0;
    if (OSStatus st = Extend(packet - *prerollPackets, packet); st != noErr) return st;
    const EsStreamInfo& es = scanner_.Info();
    if (lazy_ == Lazy::kForward && es.mpeg.layer == 3) {
        // Every frame up to the target has been scanned: their bit reservoir is known.
        const int64_t need = MpegPrerollPackets(3, es.mpeg.version != MpegVersion::kMpeg1,
                                                scanner_.MaxReservoirFrames());
        if (need > *prerollPackets) {
            *prerollPackets = need;
            return Extend(packet - need, packet);
        }
    }
    return noErr;
}

int64_t EsFileLocator::FrameCount() const {
    return lazy_ == Lazy::kNo ? PacketLocator::FrameCount() : frames_;
}

// FLAC of fixed block size whose STREAMINFO gives the length and whose last frame is there,
// whole: frames are located by number.
bool EsFileLocator::ChooseFlac() {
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
bool EsFileLocator::ChooseCbr() {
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
bool EsFileLocator::ChooseAc3() {
    if (!MakeAc3Layout(source_, index_, end_, &ac3_)) return false;
    packets_ = ac3_.at.frames;
    frames_ = packets_ * ac3_.header.samplesPerFrame;
    return true;
}

// MPEG audio whose info frame counts the frames, and whose byte count the file bears out.
bool EsFileLocator::ChooseForward() {
    const EsStreamInfo& es = scanner_.Info();
    const MpegInfoFrame& m = es.mpegInfo;
    if (!m.hasFrames || m.frames == 0 || !m.hasBytes) return false;
    const int64_t infoStart = es.firstPacketOffset - int64_t(es.mpeg.frameBytes);
    if (std::llabs(infoStart + int64_t(m.bytes) - end_) > int64_t(es.mpeg.frameBytes)) return false;
    packets_ = m.frames;
    frames_ = int64_t(m.frames) * es.framesPerPacket;
    return true;
}

OSStatus EsFileLocator::Open(Refusal* refusal) {
    const int64_t size = source_.Size();
    if (size <= 0)
        return refusal->Set(kAudioFileUnsupportedFileTypeError, "the file is empty", "recognition");
    end_ = range_.end >= 0 ? std::min(range_.end, size) : AudioEnd(size);
    window_.resize(kLazyWindow);
    index_.StartTable();
    // The first packets, then the rest only when the header cannot stand for it.
    while (!scanDone_ && index_.Count() < kOpenPackets)
        if (OSStatus st = ScanStep(); st != noErr) return st;
    if (!scanner_.HasInfo())
        return refusal->Set(kAudioFileUnsupportedFileTypeError, "no whole frame in the stream",
                            EsKindName(kind_));
    const EsStreamInfo& es = scanner_.Info();
    dataOffset_ = es.firstPacketOffset;
    framesPerPacket_ = es.framesPerPacket;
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
    // The largest packet: known to a whole scan; by arithmetic at one bit rate or frame size;
    // else the stream's bound.
    if (lazy_ != Lazy::kNo) sizeBound_ = es.packetSizeBound;
    if (lazy_ == Lazy::kAc3) sizeBound_ = Ac3LargestPacket(ac3_);
    if (lazy_ == Lazy::kCbr) sizeBound_ = MpegCbrLargestFrame(cbr_);
    return noErr;
}

OSStatus EsFileLocator::Describe(StreamInfo* info, Refusal* refusal) const {
    const EsStreamInfo& es = scanner_.Info();
    // Indexed forward, the reservoir of the frames scanned so far (a seek raises it); at a
    // constant bit rate, the most a frame of that rate can reach back.
    const uint32_t reservoir =
        lazy_ == Lazy::kCbr ? MpegCbrReservoirFrames(cbr_) : scanner_.MaxReservoirFrames();
    int64_t audioFrames = -1;  // indexed forward: the info frame's count
    if (lazy_ == Lazy::kNo) audioFrames = index_.TotalFrames();
    if (lazy_ == Lazy::kCbr) audioFrames = frames_;
    if (OSStatus st = DescribeEsStream(es, reservoir, audioFrames, info); st != noErr)
        return refusal->Set(st, "a configuration of a rate without an index", EsKindName(kind_));
    if (range_.fileType != 0) info->fileType = range_.fileType;
    return noErr;
}

bool UnpackLatm(const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
    return LatmPayload(data, size, out);
}

}  // namespace

std::unique_ptr<Container> OpenEsFile(ByteSource& source, EsKind kind, const EsRange& range,
                                      Refusal* refusal) {
    auto locator = std::make_unique<EsFileLocator>(source, kind, range);
    StreamInfo info;
    OSStatus st = locator->Open(refusal);
    if (st == noErr) st = locator->Describe(&info, refusal);
    if (st != noErr) {
        refusal->status = st;  // a failed read says nothing more
        return nullptr;
    }
    auto track = std::make_unique<TrackReader>(source, std::move(info), std::move(locator));
    if (kind == EsKind::kLoas) track->SetUnpack(UnpackLatm);
    return std::make_unique<EsContainer>(kind, std::move(track));
}

}  // namespace ddat
