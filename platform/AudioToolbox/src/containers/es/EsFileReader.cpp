#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "codecs/CodecInfo.h"
#include "containers/es/EsDescribe.h"
#include "containers/es/EsReaders.h"
#include "containers/es/EsJumps.h"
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
    bool LengthKnown() const override { return jump_ || PacketLocator::LengthKnown(); }
    int64_t PacketCount() const override {
        return jump_ ? jump_->Packets() : PacketLocator::PacketCount();
    }
    int64_t FrameCount() const override {
        return jump_ ? jump_->Frames() : PacketLocator::FrameCount();
    }
    int64_t ByteCount() const override {
        return jump_ ? end_ - dataOffset_ : PacketLocator::ByteCount();
    }
    uint32_t SizeBound() const override { return sizeBound_; }
    OSStatus ReadPackets(int64_t startPacket, uint32_t* ioNumBytes,
                         AudioStreamPacketDescription* descriptions, uint32_t* ioNumPackets,
                         void* buffer) override;

protected:
    OSStatus Cover(int64_t first, int64_t last) override;

private:
    // The index is built by one scan at open, unless the header gives the length: then in
    // stretches around what is read, reached through jump_.
    OSStatus ScanStep();
    bool OnLayout(int64_t n, int64_t offset) const;
    OSStatus ScanWhole();
    OSStatus ScanRest();
    OSStatus ScanUntil(int64_t packet);
    OSStatus Extend(int64_t first, int64_t last);
    int64_t AudioEnd(int64_t size);
    void TakeBackLastFrame();
    void UnpackLatm(int64_t startPacket, uint32_t capacity,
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
    std::unique_ptr<EsJump> jump_;  // null: the index is complete
    int64_t dataOffset_ = 0;        // the first frame
    uint32_t framesPerPacket_ = 0;  // of every packet but maybe the last
    uint32_t sizeBound_ = 0;        // 'pkub'; 0: the index's largest packet
    // LOAS: access units on their way to the caller.
    std::vector<uint8_t> unpacked_;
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
    return !jump_ || jump_->OnLayout(n, offset);
}

// Frames the open's checks did not see (a run of another rate whose bytes add up to whole
// mean frames) break the arithmetic: the stream is indexed by one scan from the start after
// all, and its length is the scan's.
OSStatus EsFileLocator::ScanWhole() {
    const int64_t first = jump_->First();
    jump_.reset();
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
    if (!jump_ || first < 0 || first >= jump_->Packets()) return noErr;
    return Extend(first, last);
}

// Makes the index hold packets first to last (as far as the stream has them).
OSStatus EsFileLocator::Extend(int64_t first, int64_t last) {
    const int64_t packets = jump_->Packets();
    first = std::clamp<int64_t>(first, 0, std::max<int64_t>(packets - 1, 0));
    last = std::clamp<int64_t>(last, first, std::max<int64_t>(packets - 1, 0));
    if (!jump_->GrowsForward() && !index_.Has(first) &&
        (first < index_.FirstPacket() || first > index_.Count() + kReadOnPackets)) {
        // Where the layout puts the packet; not found there, read on from the start.
        FlacLanding at{dataOffset_, 0};
        if (const std::optional<FlacLanding> found = jump_->Find(source_, first)) at = *found;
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
    if (!jump_) return noErr;
    const uint32_t fpp = framesPerPacket_;
    const int64_t packet = fpp ? std::max<int64_t>(frame, 0) / fpp : 0;
    if (OSStatus st = Extend(packet - *prerollPackets, packet); st != noErr) return st;
    const EsStreamInfo& es = scanner_.Info();
    if (jump_->GrowsForward() && es.mpeg.layer == 3) {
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
        const EsOpening opening{source_, es, index_, end_};
        if (kind_ == EsKind::kFlac) jump_ = ChooseFlacJump(opening);
        if (kind_ == EsKind::kMpegAudio) jump_ = ChooseMpegCbrJump(opening);
        if (kind_ == EsKind::kMpegAudio && !jump_) jump_ = ChooseForward(opening);
        if (kind_ == EsKind::kAc3) jump_ = ChooseAc3Jump(opening);
        if (!jump_) {
            if (OSStatus st = ScanRest(); st != noErr) return st;
        }
    }
    if (!jump_) {
        TakeBackLastFrame();
        index_.MarkComplete();
        return noErr;
    }
    // The largest packet: known to a whole scan; by arithmetic at one bit rate or frame size;
    // else the stream's bound.
    sizeBound_ = jump_->LargestPacket() ? jump_->LargestPacket() : es.packetSizeBound;
    return noErr;
}

OSStatus EsFileLocator::Describe(StreamInfo* info, Refusal* refusal) const {
    const EsStreamInfo& es = scanner_.Info();
    // Indexed forward, the reservoir of the frames scanned so far (a seek raises it); at a
    // constant bit rate, the most a frame of that rate can reach back.
    const int64_t layoutReservoir = jump_ ? jump_->ReservoirFrames() : -1;
    const uint32_t reservoir =
        layoutReservoir >= 0 ? uint32_t(layoutReservoir) : scanner_.MaxReservoirFrames();
    // Indexed forward: the info frame's count (-1).
    const int64_t audioFrames = jump_ ? jump_->AudioFrames() : index_.TotalFrames();
    if (OSStatus st = DescribeEsStream(es, reservoir, audioFrames, info); st != noErr)
        return refusal->Set(st, "a configuration of a rate without an index", EsKindName(kind_));
    if (range_.fileType != 0) info->fileType = range_.fileType;
    info->note = EsStreamNote(scanner_);
    return noErr;
}

OSStatus EsFileLocator::ReadPackets(int64_t startPacket, uint32_t* ioNumBytes,
                                    AudioStreamPacketDescription* descriptions,
                                    uint32_t* ioNumPackets, void* buffer) {
    const uint32_t capacity = *ioNumBytes;
    const OSStatus st =
        PacketLocator::ReadPackets(startPacket, ioNumBytes, descriptions, ioNumPackets, buffer);
    if (st == noErr && kind_ == EsKind::kLoas && descriptions)
        UnpackLatm(startPacket, capacity, descriptions, ioNumPackets, ioNumBytes,
                   static_cast<uint8_t*>(buffer));
    return st;
}

// LOAS: each access unit, unpacked from its bit-aligned LATM payload, in place of its frame,
// for the decoder. A frame of another configuration than the first goes behind an ADTS header
// that says it, from which the decoder takes it.
void EsFileLocator::UnpackLatm(int64_t startPacket, uint32_t capacity,
                               AudioStreamPacketDescription* descriptions, uint32_t* ioNumPackets,
                               uint32_t* ioNumBytes, uint8_t* bytes) {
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
        d.mStartOffset = int64_t(unpacked_.size());
        d.mDataByteSize = uint32_t(au.size() + (other ? sizeof header : 0));
        if (other) unpacked_.insert(unpacked_.end(), header, header + sizeof header);
        unpacked_.insert(unpacked_.end(), au.begin(), au.end());
    }
    if (!unpacked_.empty()) std::memcpy(bytes, unpacked_.data(), unpacked_.size());
    *ioNumPackets = kept;
    *ioNumBytes = uint32_t(unpacked_.size());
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
    return std::make_unique<EsContainer>(kind, std::move(track));
}

}  // namespace ddat
