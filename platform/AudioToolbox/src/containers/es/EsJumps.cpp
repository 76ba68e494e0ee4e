/*
 * Decides whether packets can be reached without indexing the whole stream first, and builds the
 * EsJump that does so. Each Choose function tests the promises of the headers against the first
 * packets, the end of the audio or bytes read from the source, and returns null when a test fails.
 * The file reader then tries another way or scans the rest. A jump keeps its own copy of the
 * layout, so the opening need not outlive the call.
 */
#include "containers/es/EsJumps.h"

#include <cstdlib>
#include <vector>

#include "containers/es/Ac3Layout.h"
#include "containers/es/MpegCbr.h"
#include "formats/Flac.h"
#include "formats/MpegAudio.h"

namespace ddat {
namespace {

// The metadata looked at for a SEEKTABLE.
constexpr int64_t kMaxMetadataBytes = 4 << 20;

class FlacJump final : public EsJump {
public:
    FlacJump(const FlacLayout& layout, std::vector<FlacLanding> seekPoints)
        : layout_(layout), seekPoints_(std::move(seekPoints)) {
        // The last frame may be short, so the sample total comes from the header and can be less
        // than packets times block size.
        packets_ = layout.frames;
        frames_ = int64_t(layout.info.totalSamples);
    }
    std::optional<FlacLanding> Find(ByteSource& source, int64_t n) const override {
        return LocateFlacFrame(source, layout_, seekPoints_, n);
    }
    int64_t First() const override { return layout_.firstFrame; }

private:
    FlacLayout layout_;
    std::vector<FlacLanding> seekPoints_;
};

// Frames at a constant mean size: a scanned frame off its mean place breaks the layout.
class ArithmeticJump : public EsJump {
public:
    // The reader asks this for the packets it scans; false makes it drop the jump and index
    // everything from First(). A packet past the computed count fails too, as the length would
    // then be wrong. With a slack of 4 a frame may lie 5 bytes off, with 0 only 1.
    bool OnLayout(int64_t n, int64_t offset) const override {
        const FrameArithmetic& a = At();
        return n < a.frames && std::llabs(offset - MeanPlace(a, n)) <= a.slack + 1;
    }
    int64_t First() const override { return At().first; }

protected:
    virtual const FrameArithmetic& At() const = 0;
};

class MpegCbrJump final : public ArithmeticJump {
public:
    MpegCbrJump(const MpegCbrLayout& layout, uint32_t framesPerPacket) : layout_(layout) {
        packets_ = layout.at.frames;
        frames_ = packets_ * framesPerPacket;
    }
    std::optional<FlacLanding> Find(ByteSource& source, int64_t n) const override {
        int64_t offset = 0;
        // Without a result the reader starts again at the first frame and reads on to packet n,
        // which is slower but still gets there.
        if (!FindMpegCbrFrame(source, layout_, n, &offset)) return std::nullopt;
        return FlacLanding{offset, n};
    }
    uint32_t LargestPacket() const override { return MpegCbrLargestFrame(layout_); }
    int64_t ReservoirFrames() const override { return MpegCbrReservoirFrames(layout_); }
    // The count is known from the arithmetic, so the gapless values need not rely on the info
    // frame's count.
    int64_t AudioFrames() const override { return frames_; }

private:
    const FrameArithmetic& At() const override { return layout_.at; }
    MpegCbrLayout layout_;
};

class Ac3Jump final : public ArithmeticJump {
public:
    explicit Ac3Jump(const Ac3Layout& layout) : layout_(layout) {
        packets_ = layout.at.frames;
        // Holds only while all packets have the first one's sample count, which MakeAc3Layout
        // checks for the indexed ones.
        frames_ = packets_ * layout.header.samplesPerFrame;
    }
    std::optional<FlacLanding> Find(ByteSource& source, int64_t n) const override {
        int64_t offset = 0;
        if (!FindAc3Packet(source, layout_, n, &offset)) return std::nullopt;
        return FlacLanding{offset, n};
    }
    uint32_t LargestPacket() const override { return Ac3LargestPacket(layout_); }

private:
    const FrameArithmetic& At() const override { return layout_.at; }
    Ac3Layout layout_;
};

// For streams whose length is known but whose frames cannot be placed by number. The index grows
// from the start without gaps, so a far seek scans all that lies between, and the bit reservoir of
// those frames is then known.
class ForwardOnly final : public EsJump {
public:
    ForwardOnly(int64_t packets, int64_t frames, int64_t first) : first_(first) {
        packets_ = packets;
        frames_ = frames;
    }
    std::optional<FlacLanding> Find(ByteSource&, int64_t) const override { return std::nullopt; }
    int64_t First() const override { return first_; }
    bool GrowsForward() const override { return true; }

private:
    int64_t first_;
};

}  // namespace

std::unique_ptr<EsJump> ChooseFlacJump(const EsOpening& o) {
    const FlacStreamInfo& si = o.es.flac;
    // Without a total there is no length to give, and with varying block sizes a frame number does
    // not tell its first sample.
    if (si.totalSamples == 0 || si.minBlockSize != si.maxBlockSize) return nullptr;
    FlacLayout flac;
    flac.info = si;
    flac.firstFrame = o.es.firstPacketOffset;
    flac.end = o.end;
    // Rounded up to count a short last frame: 1000000 samples in blocks of 4096 make 245 frames,
    // the last of 576 samples.
    flac.frames = int64_t((si.totalSamples + si.maxBlockSize - 1) / si.maxBlockSize);
    flac.frameBound = o.es.packetSizeBound;
    if (!o.index.Has(0) || o.index.At(0).offset != flac.firstFrame) return nullptr;
    uint8_t head[kFlacMaxFrameHeaderSize];
    uint32_t got = 0;
    FlacFrameHeader h;
    // The first frame must be numbered 0, with numbers that count frames, not samples. A piece cut
    // from a longer stream starts higher, and its frames would not match the numbers searched for.
    if (o.source.Read(flac.firstFrame, sizeof head, head, &got) != noErr ||
        !ParseFlacFrameHeader(head, got, h) || h.variableBlockSize || h.number != 0)
        return nullptr;
    if (!FlacLastFrameIsWhole(o.source, flac)) return nullptr;
    std::vector<FlacLanding> seekPoints;
    // Seek points are optional: if the metadata is too long or cannot be read, the list stays
    // empty and the jump is made all the same.
    if (flac.firstFrame <= kMaxMetadataBytes) {
        std::vector<uint8_t> meta(size_t(flac.firstFrame));
        if (o.source.Read(0, uint32_t(meta.size()), meta.data(), &got) == noErr)
            seekPoints = ReadFlacSeekTable(meta.data(), got, flac);
    }
    return std::make_unique<FlacJump>(flac, std::move(seekPoints));
}

std::unique_ptr<EsJump> ChooseMpegCbrJump(const EsOpening& o) {
    const MpegInfoFrame& m = o.es.mpegInfo;
    using Kind = MpegInfoFrame::Kind;
    // An info frame of another kind is not taken as a sign of constant bit rate.
    if ((m.kind != Kind::kNone && m.kind != Kind::kInfo) || !o.index.Has(0)) return nullptr;
    uint8_t head[kMpegHeaderSize];
    uint32_t got = 0;
    MpegHeader h;
    MpegCbrLayout cbr;
    const int64_t first = o.index.At(0).offset;
    if (o.source.Read(first, sizeof head, head, &got) != noErr || got != sizeof head ||
        !ParseMpegHeader(head, h) || !MakeMpegCbrLayout(h, first, o.end, &cbr))
        return nullptr;
    // The info frame's count must equal the computed one exactly; a single frame's difference
    // rejects the layout.
    if (m.hasFrames && int64_t(m.frames) != cbr.at.frames) return nullptr;
    const int64_t last = o.index.Count() - 1;
    int64_t at = 0;
    // The last scanned packet has a known place, so the search must arrive at that very offset.
    if (!FindMpegCbrFrame(o.source, cbr, last, &at) || at != o.index.At(last).offset)
        return nullptr;
    // The middle and last frames lie beyond the scanned ones; finding them shows that the mean
    // rate holds further on.
    if (!FindMpegCbrFrame(o.source, cbr, cbr.at.frames / 2, &at) ||
        !FindMpegCbrFrame(o.source, cbr, cbr.at.frames - 1, &at))
        return nullptr;
    return std::make_unique<MpegCbrJump>(cbr, o.es.framesPerPacket);
}

std::unique_ptr<EsJump> ChooseForward(const EsOpening& o) {
    const MpegInfoFrame& m = o.es.mpegInfo;
    if (!m.hasFrames || m.frames == 0 || !m.hasBytes) return nullptr;
    // The info frame comes just before the first audio packet, and its byte count includes itself.
    // With frames of 417 bytes and the first packet at 1462 it starts at 1045, and 1045 plus the
    // count must fall within 417 bytes of the end. Otherwise its frame count is not used as the
    // length.
    const int64_t infoStart = o.es.firstPacketOffset - int64_t(o.es.mpeg.frameBytes);
    if (std::llabs(infoStart + int64_t(m.bytes) - o.end) > int64_t(o.es.mpeg.frameBytes))
        return nullptr;
    return std::make_unique<ForwardOnly>(
        int64_t(m.frames), int64_t(m.frames) * o.es.framesPerPacket, o.es.firstPacketOffset);
}

std::unique_ptr<EsJump> ChooseAc3Jump(const EsOpening& o) {
    Ac3Layout ac3;
    // The layout makes its own checks and needs at least two indexed packets.
    if (!MakeAc3Layout(o.source, o.index, o.end, &ac3)) return nullptr;
    return std::make_unique<Ac3Jump>(ac3);
}

}  // namespace ddat
