#include "containers/mkv/MkvLocator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace ddat {
namespace {

// Blocks the open looks at to see how timestamps and frames agree.
constexpr size_t kCalibrationBlocks = 256;
// A read this far past the packets located reads on; further, it locates again.
constexpr int64_t kReadOnPackets = 256;
constexpr int64_t kReadOnFrames = 1 << 18;
// Bisection over clusters stops within this, and walks them in order.
constexpr int64_t kBisectBytes = 128 << 10;
// Clusters looked back over for the track's last block.
constexpr int kEndClusters = 64;
// Frames lost from a track stand in the index as damaged packets of at most this length.
constexpr int64_t kFillerFrames = 2048;

}  // namespace

MkvLocator::MkvLocator(ByteSource& source, MkvTrackLayout layout)
    : PacketLocator(source, PacketIndex()),
      layout_(std::move(layout)),
      walk_(source, layout_.track, layout_.segmentEnd),
      data_(source) {}

int64_t MkvLocator::TimestampFrames(int64_t timestamp) const {
    return int64_t(std::llround(double(timestamp) * layout_.nsPerTick * layout_.rate / 1e9));
}

int64_t MkvLocator::Snap(int64_t timestamp) const {
    const double raw = double(timestamp) * layout_.nsPerTick * layout_.rate / 1e9 - p0_;
    return int64_t(std::llround(raw / grid_)) * grid_;
}

int64_t MkvLocator::StretchEnd() const {
    const PacketIndex& t = Table();
    if (StretchEmpty()) return 0;
    const PacketLocation last = t.At(t.Count() - 1);
    return last.firstFrame + last.frames;
}

int64_t MkvLocator::PacketCount() const {
    if (layout_.bytesPerFrame) return totalFrames_;
    if (whole_) return index_.Count();
    const int64_t estimate = (totalFrames_ + layout_.nominalFrames - 1) / layout_.nominalFrames;
    return std::max(estimate, index_.Count());
}

int64_t MkvLocator::ByteCount() const {
    const int64_t end = layout_.segmentEnd >= 0 ? layout_.segmentEnd : source_.Size();
    return std::max<int64_t>(0, end - layout_.firstCluster);
}

void MkvLocator::StartStretch(int64_t cluster, bool fromStart) {
    walk_.Start(cluster);
    ended_ = false;
    fromStart_ = fromStart;
    skipFirst_ = !fromStart && layout_.vorbis;
    layout_.frames.Restart(fromStart);
    Table().StartTable(0, 0);
}

void MkvLocator::Append(int64_t offset, uint32_t size, uint32_t frames) {
    Table().Append(offset, size, frames);
    if (samples_) lengths_.push_back(frames);
}

// The frames of a block's frame, told by its first bytes: with the stripped header before
// them, where the track strips one.
uint32_t MkvLocator::FrameLength(const MkvBlockInfo& b, const MkvFrame& f) {
    const std::vector<uint8_t>& header = layout_.strippedHeader;
    const auto head = b.body.subspan(f.offset, std::min(f.size, PacketFrames::kHeadBytes));
    if (header.empty()) return layout_.frames.Next(head, f.size);
    wholeHead_.assign(header.begin(), header.end());
    wholeHead_.insert(wholeHead_.end(), head.begin(), head.end());
    return layout_.frames.Next(wholeHead_, f.size + uint32_t(header.size()));
}

OSStatus MkvLocator::NextBlock() {
    MkvBlockInfo b;
    bool end = false;
    if (OSStatus st = walk_.Next(&b, &end); st != noErr) return st;
    if (end) {
        ended_ = true;
        return noErr;
    }
    if (b.damaged) return noErr;  // lost: the timestamps after it keep the timeline
    if (skipFirst_) {
        // Vorbis: the block size of this packet, for the length of the next.
        skipFirst_ = false;
        for (const MkvFrame& f : b.frames) FrameLength(b, f);
        return noErr;
    }
    const int64_t expected = StretchEnd();
    int64_t at = expected;
    if (timed_) {
        const int64_t snapped = Snap(b.timestamp);
        if (StretchEmpty()) {
            at = fromStart_ ? 0 : std::max<int64_t>(snapped, 0);
        } else if (snapped != expected) {
            ++offGrid_;
            // Frames the blocks do not hold (lost ones): silence keeps the timeline.
            int64_t gap = snapped - expected;
            if (gap > int64_t(layout_.rate) * 60) gap = 0;
            // Silence in packets no longer than a decoder's output.
            for (; gap > 0; gap -= std::min<int64_t>(gap, kFillerFrames))
                Append(b.bodyOffset, 0, uint32_t(std::min<int64_t>(gap, kFillerFrames)));
        }
    }
    if (StretchEmpty()) {
        const int64_t number = layout_.bytesPerFrame ? 0 : at / layout_.nominalFrames;
        Table().StartTable(fromStart_ ? 0 : number, at);
    }
    if (samples_) samples_->push_back(Sample{b.timestamp, StretchEnd()});
    for (const MkvFrame& f : b.frames) {
        uint32_t frames = FrameLength(b, f);
        // A frame that says nothing of its length (damaged) stands for a usual one.
        if (frames == 0 && !(layout_.vorbis && fromStart_ && StretchEnd() == 0))
            frames = layout_.bytesPerFrame ? 0 : layout_.nominalFrames;
        if (layout_.bytesPerFrame && frames == 0) continue;
        // A frame larger than any of its codec's is damaged: no buffer is made for it.
        const bool huge = layout_.sizeBound && f.size > layout_.sizeBound;
        Append(b.bodyOffset + f.offset, huge ? 0 : f.size, frames);
        lastPacket_ = PacketLocation{b.bodyOffset + f.offset, f.size, frames, 0};
    }
    lastPadding_ = b.discardPadding;
    return noErr;
}

OSStatus MkvLocator::LocateAll() {
    whole_ = true;
    timed_ = false;
    StartStretch(layout_.firstCluster, true);
    while (!ended_)
        if (OSStatus st = NextBlock(); st != noErr) return st;
    Table().MarkComplete();
    totalFrames_ = StretchEnd();
    return noErr;
}

// How the first blocks' timestamps and frames agree: the grid every packet length is a
// multiple of, and where frame 0 lies on the timeline.
OSStatus MkvLocator::Calibrate() {
    std::vector<Sample> samples;
    samples_ = &samples;
    lengths_.clear();
    StartStretch(layout_.firstCluster, true);
    while (!ended_ && samples.size() < kCalibrationBlocks)
        if (OSStatus st = NextBlock(); st != noErr) return st;
    samples_ = nullptr;
    // Vorbis's first packet decodes to nothing, which its timestamp does not count.
    if (layout_.vorbis && samples.size() > 1) samples.erase(samples.begin());
    if (samples.empty()) return noErr;
    uint32_t grid = 0;
    const bool codecGrid =
        layout_.vorbis || layout_.frames.Grid() == 120 || layout_.frames.Grid() == 256;
    if (codecGrid) {
        grid = layout_.frames.Grid();
    } else {
        // The last packet of a stream may be shorter than the rest.
        const size_t n = lengths_.size() - (ended_ && lengths_.size() > 1 ? 1 : 0);
        for (size_t i = 0; i < n; ++i) grid = std::gcd(grid, lengths_[i]);
    }
    if (grid == 0) return noErr;
    double sum = 0;
    for (const Sample& s : samples) sum += double(TimestampFrames(s.timestamp) - s.frame);
    const double p0 = sum / double(samples.size());
    double deviation = 0;
    for (const Sample& s : samples)
        deviation =
            std::max(deviation, std::fabs(double(TimestampFrames(s.timestamp) - s.frame) - p0));
    // Within half a grid step, every timestamp names one frame.
    timed_ = deviation + 1.5 < grid / 2.0;
    grid_ = grid;
    p0_ = p0;
    return noErr;
}

OSStatus MkvLocator::MeasureEnd(bool* ok) {
    *ok = false;
    const int64_t end = layout_.segmentEnd >= 0 ? layout_.segmentEnd : source_.Size();
    int64_t limit = end;
    for (int tries = 0; tries < kEndClusters; ++tries) {
        int64_t cluster = 0;
        bool found = false;
        if (OSStatus st = walk_.FindLastCluster(layout_.firstCluster, limit, &cluster, &found);
            st != noErr)
            return st;
        if (!found || cluster <= layout_.firstCluster) return noErr;
        StartStretch(cluster, false);
        offGrid_ = 0;
        lastPadding_ = 0;
        while (!ended_)
            if (OSStatus st = NextBlock(); st != noErr) return st;
        if (!StretchEmpty()) {
            totalFrames_ = StretchEnd();
            *ok = offGrid_ == 0;
            return noErr;
        }
        limit = cluster;  // no block of the track there: the cluster before
    }
    return noErr;
}

OSStatus MkvLocator::Open() {
    if (OSStatus st = Calibrate(); st != noErr) return st;
    if (StretchEmpty() && ended_)
        return kAudioFileInvalidChunkError;  // no whole block of the track
    bool measured = false;
    if (timed_ && !ended_) {
        if (OSStatus st = MeasureEnd(&measured); st != noErr) return st;
    } else if (timed_ && ended_) {
        // The whole track was seen at the start.
        totalFrames_ = StretchEnd();
        measured = true;
        Table().MarkComplete();
        whole_ = true;
    }
    if (!measured && !whole_) {
        if (OSStatus st = LocateAll(); st != noErr) return st;
    }
    endTrim_ =
        int64_t(std::llround(double(std::max<int64_t>(lastPadding_, 0)) * layout_.rate / 1e9));
    if (layout_.bytesPerFrame) index_.SetConstant(0, layout_.bytesPerFrame, 1, totalFrames_);
    // The stretch from the start again, for the first reads (the decoder's view of them).
    const PacketLocation last = lastPacket_;
    if (!whole_) {
        StartStretch(layout_.firstCluster, true);
        while (!ended_ && Table().Count() < 16)
            if (OSStatus st = NextBlock(); st != noErr) return st;
    }
    lastPacket_ = last;
    return totalFrames_ > 0 ? noErr : OSStatus(kAudioFileInvalidChunkError);
}

// The last cluster that starts at or before the timestamp, as far as the cues or a bisection
// over the clusters find it.
OSStatus MkvLocator::FindLanding(int64_t timestamp, int64_t* cluster) {
    *cluster = layout_.firstCluster;
    if (!layout_.cues.empty()) {
        auto it = std::upper_bound(layout_.cues.begin(), layout_.cues.end(), timestamp,
                                   [](int64_t t, const MkvCue& c) { return t < c.timestamp; });
        if (it != layout_.cues.begin()) *cluster = std::prev(it)->offset;
        return noErr;
    }
    const int64_t end = layout_.segmentEnd >= 0 ? layout_.segmentEnd : source_.Size();
    int64_t lo = layout_.firstCluster;
    int64_t hi = end;
    int64_t at = 0, ts = 0;
    bool found = false;
    while (hi - lo > kBisectBytes) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (OSStatus st = walk_.FindCluster(mid, hi, &at, &ts, &found); st != noErr) return st;
        if (found && ts <= timestamp) {
            lo = at;
        } else {
            hi = mid;
        }
    }
    for (int64_t from = lo + 4;;) {
        if (OSStatus st = walk_.FindCluster(from, end, &at, &ts, &found); st != noErr) return st;
        if (!found || ts > timestamp) break;
        lo = at;
        from = at + 4;
    }
    *cluster = lo;
    return noErr;
}

OSStatus MkvLocator::Relocate(int64_t frame) {
    const double ticks = (double(frame) + p0_) * 1e9 / (layout_.rate * layout_.nsPerTick);
    int64_t cluster = layout_.firstCluster;
    if (frame > 0)
        if (OSStatus st = FindLanding(int64_t(std::floor(ticks)), &cluster); st != noErr) return st;
    StartStretch(cluster, cluster == layout_.firstCluster);
    return noErr;
}

OSStatus MkvLocator::PrepareSeek(int64_t frame, int64_t* prerollPackets) {
    if (whole_) return noErr;
    frame = std::max<int64_t>(frame, 0);
    const int64_t nominal = layout_.nominalFrames;
    for (int64_t back = (*prerollPackets + 2) * nominal;; back *= 4) {
        const int64_t from = std::max<int64_t>(0, frame - back);
        const bool holds = !StretchEmpty() &&
                           (fromStart_ || Table().At(Table().FirstPacket()).firstFrame <= from) &&
                           frame <= StretchEnd() + kReadOnFrames;
        if (!holds)
            if (OSStatus st = Relocate(from); st != noErr) return st;
        while (!ended_ && StretchEnd() <= frame)
            if (OSStatus st = NextBlock(); st != noErr) return st;
        if (StretchEmpty() || fromStart_) return noErr;
        if (Table().At(Table().FirstPacket()).firstFrame <= from) {
            if (layout_.bytesPerFrame) return noErr;
            int64_t within = 0;
            const int64_t packet = index_.PacketForFrame(frame, &within);
            if (index_.Has(packet - *prerollPackets)) return noErr;
        }
        if (from == 0) {
            StartStretch(layout_.firstCluster, true);
            while (!ended_ && StretchEnd() <= frame)
                if (OSStatus st = NextBlock(); st != noErr) return st;
            return noErr;
        }
    }
}

OSStatus MkvLocator::Cover(int64_t first, int64_t last) {
    if (whole_ || first < 0) return noErr;
    const bool inReach = !StretchEmpty() && first >= index_.FirstPacket() &&
                         first <= index_.Count() + kReadOnPackets;
    if (!inReach && !(StretchEmpty() && fromStart_ && first == 0)) {
        if (first >= PacketCount()) return noErr;
        if (OSStatus st = Relocate(first * layout_.nominalFrames); st != noErr) return st;
    }
    while (!ended_ && index_.Count() <= last)
        if (OSStatus st = NextBlock(); st != noErr) return st;
    return noErr;
}

OSStatus MkvLocator::ReadPcm(int64_t frame, uint32_t frames, uint8_t* out, uint32_t* got) {
    *got = 0;
    const uint32_t bpf = layout_.bytesPerFrame;
    while (*got < frames) {
        const int64_t f = frame + *got;
        while (!ended_ && StretchEnd() <= f)
            if (OSStatus st = NextBlock(); st != noErr) return st;
        if (StretchEmpty() || StretchEnd() <= f) return noErr;
        int64_t within = 0;
        const int64_t b = blocks_.PacketForFrame(f, &within);
        const PacketLocation at = blocks_.At(b);
        if (within < 0 || within >= at.frames) return noErr;
        const uint32_t take = uint32_t(std::min<int64_t>(at.frames - within, frames - *got));
        uint8_t* dst = out + size_t(*got) * bpf;
        if (at.size == 0) {
            std::memset(dst, 0, size_t(take) * bpf);  // frames lost from the file
        } else {
            std::span<const uint8_t> bytes;
            const int64_t offset = at.offset + within * bpf;
            if (OSStatus st = data_.Get(offset, take * bpf, &bytes); st != noErr) return st;
            if (bytes.size() < size_t(take) * bpf) return kIOError;  // the file shrank
            std::memcpy(dst, bytes.data(), bytes.size());
        }
        *got += take;
    }
    return noErr;
}

OSStatus MkvLocator::ReadPackets(int64_t startPacket, uint32_t* ioNumBytes,
                                 AudioStreamPacketDescription* descriptions, uint32_t* ioNumPackets,
                                 void* buffer) {
    if (!layout_.bytesPerFrame && !layout_.strippedHeader.empty())
        return ReadWithHeader(startPacket, ioNumBytes, descriptions, ioNumPackets, buffer);
    if (!layout_.bytesPerFrame)
        return PacketLocator::ReadPackets(startPacket, ioNumBytes, descriptions, ioNumPackets,
                                          buffer);
    const uint32_t bpf = layout_.bytesPerFrame;
    const uint32_t asked = *ioNumPackets;
    const uint32_t capacity = *ioNumBytes;
    *ioNumPackets = 0;
    *ioNumBytes = 0;
    if (startPacket < 0) return kAudioFileInvalidPacketOffsetError;
    if (asked == 0 || startPacket >= totalFrames_) return noErr;
    if (!buffer) return kAudio_ParamError;
    const uint32_t want =
        uint32_t(std::min<int64_t>({asked, capacity / bpf, totalFrames_ - startPacket}));
    if (want == 0) return kAudio_ParamError;  // the buffer cannot hold a frame
    // Frames away from the stretch: where the blocks hold them.
    if (!whole_ && (StretchEmpty() ||
                    (!fromStart_ && Table().At(Table().FirstPacket()).firstFrame > startPacket) ||
                    startPacket > StretchEnd() + kReadOnFrames))
        if (OSStatus st = Relocate(startPacket); st != noErr) return st;
    uint32_t got = 0;
    if (OSStatus st = ReadPcm(startPacket, want, static_cast<uint8_t*>(buffer), &got); st != noErr)
        return st;
    if (got == 0) return kIOError;  // counted at open, gone now
    if (descriptions)
        for (uint32_t i = 0; i < got; ++i)
            descriptions[i] = AudioStreamPacketDescription{int64_t(i) * bpf, 0, bpf};
    *ioNumPackets = got;
    *ioNumBytes = got * bpf;
    return noErr;
}

// Packets whose blocks leave out the header every frame starts with: read as the blocks hold
// them, then each given its header, as many as the caller's buffer holds whole.
OSStatus MkvLocator::ReadWithHeader(int64_t startPacket, uint32_t* ioNumBytes,
                                    AudioStreamPacketDescription* descriptions,
                                    uint32_t* ioNumPackets, void* buffer) {
    const uint32_t header = uint32_t(layout_.strippedHeader.size());
    const uint32_t capacity = *ioNumBytes;
    if (!descriptions || !buffer) return kAudio_ParamError;
    stripped_.resize(capacity);
    OSStatus st = PacketLocator::ReadPackets(startPacket, ioNumBytes, descriptions, ioNumPackets,
                                             stripped_.data());
    if (st != noErr) return st;
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t used = 0;
    uint32_t kept = 0;
    for (; kept < *ioNumPackets; ++kept) {
        AudioStreamPacketDescription& d = descriptions[kept];
        // An empty packet is silence the timeline keeps, not a frame.
        const uint32_t extra = d.mDataByteSize ? header : 0;
        if (d.mDataByteSize + extra > capacity - used) break;
        if (extra) std::memcpy(out + used, layout_.strippedHeader.data(), extra);
        std::memcpy(out + used + extra, stripped_.data() + d.mStartOffset, d.mDataByteSize);
        d.mStartOffset = used;
        d.mDataByteSize += extra;
        used += d.mDataByteSize;
    }
    // Not even one packet fits with its header: the caller's buffer is too small.
    if (kept == 0 && *ioNumPackets > 0) {
        *ioNumPackets = 0;
        *ioNumBytes = 0;
        return kAudio_ParamError;
    }
    *ioNumPackets = kept;
    *ioNumBytes = used;
    return noErr;
}

}  // namespace ddat
