// CAF: a 'desc' chunk, the caller's channel layout ('chan'), and a 'data' chunk that runs to
// the end of the file until its size is set at the end.
#include "core/PcmFormat.h"
#include "writers/ByteBuffer.h"
#include "writers/ContainerWriter.h"

namespace ddat {
namespace {

constexpr uint32_t kCafFloat = 1;
constexpr uint32_t kCafLittleEndian = 2;

// Begin writes a header that is already valid for a file of unknown length, and Finish replaces
// only the data size. That size is 64-bit, so WritePackets needs no limit like the one WAVE and
// AIFF have.
class CafWriter final : public ContainerWriter {
public:
    CafWriter(const AudioStreamBasicDescription& f, const PcmSampleLayout& l,
              const std::vector<uint8_t>& layout)
        : format_(f), layout_(l), channelLayout_(layout) {}

    OSStatus Begin(FileSink& sink) override {
        ByteBuffer h;
        h.Fcc("caff");
        h.BE16(1);
        h.BE16(0);
        h.Fcc("desc");
        // The rate takes 8 bytes and the six fields after it 4 each, 32 in all.
        h.BE64(32);
        h.BEFloat64(format_.mSampleRate);
        h.Fcc("lpcm");
        h.BE32((layout_.isFloat ? kCafFloat : 0) | (layout_.bigEndian ? 0 : kCafLittleEndian));
        h.BE32(format_.mBytesPerPacket);
        // One frame per packet, as linear PCM has, so the bytes per packet above are those of a
        // frame.
        h.BE32(1);
        h.BE32(format_.mChannelsPerFrame);
        h.BE32(layout_.validBits);
        // A record too short for its fixed part, such as an empty one, leaves the chunk out.
        if (channelLayout_.size() >= DD_AudioChannelLayoutSize(0)) {
            // The record as given, in the file's byte order.
            AudioChannelLayout head;
            std::memcpy(&head, channelLayout_.data(), DD_AudioChannelLayoutSize(0));
            // Descriptions count only under this tag; with another tag the number is written as 0,
            // whatever the record says, so that the chunk size matches its contents.
            const uint32_t n =
                head.mChannelLayoutTag == kAudioChannelLayoutTag_UseChannelDescriptions
                    ? head.mNumberChannelDescriptions
                    : 0;
            h.Fcc("chan");
            h.BE64(DD_AudioChannelLayoutSize(n));
            h.BE32(head.mChannelLayoutTag);
            h.BE32(head.mChannelBitmap);
            h.BE32(n);
            for (uint32_t i = 0; i < n; ++i) {
                AudioChannelDescription d;
                // The size of a layout with i descriptions is also the offset of description i.
                std::memcpy(&d, channelLayout_.data() + DD_AudioChannelLayoutSize(i), sizeof d);
                h.BE32(d.mChannelLabel);
                h.BE32(d.mChannelFlags);
                for (float c : d.mCoordinates) h.BEFloat32(c);
            }
        }
        h.Fcc("data");
        dataSizeAt_ = h.Size();
        h.BE64(~uint64_t(0));  // -1: to the end of the file
        h.BE32(0);             // edit count
        return sink.Append(h.Data().data(), h.Size());
    }

    OSStatus WritePackets(FileSink& sink, const uint8_t* data, uint32_t bytes,
                          const AudioStreamPacketDescription*, uint32_t) override {
        if (OSStatus st = sink.Append(data, bytes); st != noErr) return st;
        // Counted only after a successful append, so the final size never covers a failed write.
        dataBytes_ += bytes;
        return noErr;
    }

    OSStatus Finish(FileSink& sink) override {
        ByteBuffer size;
        // The chunk size includes the 4-byte edit count: 1000 audio bytes give 1004.
        size.BE64(4 + dataBytes_);
        return sink.WriteAt(dataSizeAt_, size.Data().data(), 8);
    }

private:
    AudioStreamBasicDescription format_;
    PcmSampleLayout layout_;
    std::vector<uint8_t> channelLayout_;
    uint64_t dataSizeAt_ = 0;
    uint64_t dataBytes_ = 0;
};

}  // namespace

std::unique_ptr<ContainerWriter> MakeCafWriter(const AudioStreamBasicDescription& format,
                                               const std::vector<uint8_t>& layout) {
    PcmSampleLayout l;
    // Either byte order and floats are accepted, as the format flags can express them; they have
    // no bit for unsigned samples.
    if (!DescribePcm(format, &l) || l.nonInterleaved || !l.isSigned) return nullptr;
    if (l.validBits != 8 * l.containerBytes) return nullptr;
    return std::make_unique<CafWriter>(format, l, layout);
}

}  // namespace ddat
