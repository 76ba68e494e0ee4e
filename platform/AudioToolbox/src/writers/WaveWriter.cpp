// WAVE: RIFF with a 'fmt ' chunk (WAVE_FORMAT_EXTENSIBLE with a channel mask beyond plain
// 8/16-bit mono and stereo) and a 'data' chunk whose size, like the RIFF size, is set at the end.
#include <algorithm>

#include "core/PcmFormat.h"
#include "writers/ByteBuffer.h"
#include "writers/ContainerWriter.h"

namespace ddat {
namespace {

constexpr uint32_t kFormatPcm = 1;
constexpr uint32_t kFormatFloat = 3;
constexpr uint32_t kFormatExtensible = 0xFFFE;
// The rest of the KSDATAFORMAT_SUBTYPE GUIDs after their first two bytes (the format tag).
constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The WAVE speaker bit of a label; 0 for a label WAVE has no position for. Ls/Rs are the back
// pair unless the layout has rear surrounds too, then they are the side pair.
uint32_t SpeakerBit(AudioChannelLabel label, bool hasRear) {
    switch (label) {
        case kAudioChannelLabel_Left:
            return 0x1;
        case kAudioChannelLabel_Right:
            return 0x2;
        case kAudioChannelLabel_Center:
        case kAudioChannelLabel_Mono:
            return 0x4;
        case kAudioChannelLabel_LFEScreen:
            return 0x8;
        case kAudioChannelLabel_LeftSurround:
            return hasRear ? 0x200 : 0x10;
        case kAudioChannelLabel_RightSurround:
            return hasRear ? 0x400 : 0x20;
        case kAudioChannelLabel_RearSurroundLeft:
            return 0x10;
        case kAudioChannelLabel_RearSurroundRight:
            return 0x20;
        case kAudioChannelLabel_LeftCenter:
            return 0x40;
        case kAudioChannelLabel_RightCenter:
            return 0x80;
        case kAudioChannelLabel_CenterSurround:
            return 0x100;
        case kAudioChannelLabel_TopCenterSurround:
            return 0x800;
        case kAudioChannelLabel_VerticalHeightLeft:
            return 0x1000;
        case kAudioChannelLabel_VerticalHeightCenter:
            return 0x2000;
        case kAudioChannelLabel_VerticalHeightRight:
            return 0x4000;
        case kAudioChannelLabel_TopBackLeft:
            return 0x8000;
        case kAudioChannelLabel_TopBackCenter:
            return 0x10000;
        case kAudioChannelLabel_TopBackRight:
            return 0x20000;
        default:
            return 0;
    }
}

// The channel mask of labels, or 0 when WAVE cannot say it: a mask only names channels in the
// order of its bits.
uint32_t ChannelMask(const std::vector<AudioChannelLabel>& labels) {
    bool hasRear = false;
    for (AudioChannelLabel l : labels)
        hasRear |=
            l == kAudioChannelLabel_RearSurroundLeft || l == kAudioChannelLabel_RearSurroundRight;
    uint32_t mask = 0;
    uint32_t last = 0;
    for (AudioChannelLabel l : labels) {
        const uint32_t bit = SpeakerBit(l, hasRear);
        if (bit == 0 || bit <= last) return 0;
        mask |= bit;
        last = bit;
    }
    return mask;
}

class WaveWriter final : public SizedChunkWriter {
public:
    WaveWriter(const AudioStreamBasicDescription& f, const PcmSampleLayout& l, uint32_t mask)
        : format_(f), layout_(l), mask_(mask) {}

    OSStatus Begin(FileSink& sink) override {
        const uint32_t ch = format_.mChannelsPerFrame;
        const bool extensible = ch > 2 || (!layout_.isFloat && layout_.validBits > 16);
        ByteBuffer h;
        h.Fcc("RIFF");
        h.LE32(0);  // set at the end
        h.Fcc("WAVE");
        h.Fcc("fmt ");
        h.LE32(extensible ? 40 : layout_.isFloat ? 18 : 16);
        const uint32_t tag = layout_.isFloat ? kFormatFloat : kFormatPcm;
        h.LE16(extensible ? kFormatExtensible : tag);
        h.LE16(ch);
        const uint64_t rate = uint64_t(format_.mSampleRate);
        h.LE32(uint32_t(rate));
        h.LE32(uint32_t(std::min<uint64_t>(rate * format_.mBytesPerFrame, 0xFFFFFFFF)));
        h.LE16(format_.mBytesPerFrame);
        h.LE16(8 * layout_.containerBytes);
        if (extensible) {
            h.LE16(22);
            h.LE16(layout_.validBits);
            h.LE32(mask_);
            h.LE16(tag);
            h.Bytes(kGuidTail, sizeof kGuidTail);
        } else if (layout_.isFloat) {
            h.LE16(0);
        }
        h.Fcc("data");
        dataSizeAt_ = h.Size();
        h.LE32(0);
        dataStart_ = h.Size();
        return sink.Append(h.Data().data(), h.Size());
    }

    OSStatus Finish(FileSink& sink) override {
        ByteBuffer riff, data;
        riff.LE32(PadAndFormSize(sink));
        data.LE32(uint32_t(dataBytes_));
        if (OSStatus st = sink.WriteAt(4, riff.Data().data(), 4); st != noErr) return st;
        return sink.WriteAt(dataSizeAt_, data.Data().data(), 4);
    }

private:
    AudioStreamBasicDescription format_;
    PcmSampleLayout layout_;
    uint32_t mask_;
    uint64_t dataSizeAt_ = 0;
};

}  // namespace

std::unique_ptr<ContainerWriter> MakeWaveWriter(const AudioStreamBasicDescription& format,
                                                const std::vector<AudioChannelLabel>& labels) {
    PcmSampleLayout l;
    if (!DescribePcm(format, &l) || l.nonInterleaved || (l.bigEndian && l.containerBytes > 1))
        return nullptr;
    // WAVE's 8-bit samples are unsigned, the wider ones signed.
    if (!l.isFloat && l.isSigned != (l.containerBytes > 1)) return nullptr;
    if (format.mChannelsPerFrame > 0xFFFF || format.mBytesPerFrame > 0xFFFF ||
        format.mSampleRate > 0xFFFFFFFFu)
        return nullptr;
    return std::make_unique<WaveWriter>(format, l, ChannelMask(labels));
}

}  // namespace ddat
