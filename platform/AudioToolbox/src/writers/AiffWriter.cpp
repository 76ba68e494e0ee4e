// AIFF and AIFC: big-endian signed integers (AIFC also floats), a COMM chunk whose frame count
// and an SSND chunk whose size are set at the end.
#include "core/PcmFormat.h"
#include "writers/ByteBuffer.h"
#include "writers/ContainerWriter.h"

namespace ddat {
namespace {

constexpr uint32_t kAifcVersion1 = 0xA2805140;

// Begin notes where the frame count and sound size lie, the inherited WritePackets counts the
// audio bytes, and Finish fills in the sizes. The noted offsets are relative to the header, so the
// header must be the first thing in the sink.
class AiffWriter final : public SizedChunkWriter {
public:
    AiffWriter(const AudioStreamBasicDescription& f, const PcmSampleLayout& l, bool aifc)
        : format_(f), layout_(l), aifc_(aifc) {}

    OSStatus Begin(FileSink& sink) override {
        ByteBuffer h;
        h.Fcc("FORM");
        h.BE32(0);  // set at the end
        if (aifc_) {
            h.Fcc("AIFC");
            h.Fcc("FVER");
            h.BE32(4);
            h.BE32(kAifcVersion1);
        } else {
            h.Fcc("AIFF");
        }
        // Compression type and its name (a Pascal string padded to an even length).
        const char* name = "not compressed";
        char type[5] = "NONE";
        if (layout_.isFloat) {
            std::memcpy(type, layout_.validBits == 32 ? "fl32" : "fl64", 4);
            name = layout_.validBits == 32 ? "32-bit floating point" : "64-bit floating point";
        }
        const size_t nameBytes = std::strlen(name);
        // Length byte plus text, rounded up to even: "not compressed" has 14 characters, so 15
        // becomes 16 and the AIFC chunk size is 18 + 4 + 16 = 38.
        const size_t pstring = (1 + nameBytes + 1) & ~size_t(1);
        h.Fcc("COMM");
        // The common 18 bytes are channels (2), frame count (4), sample bits (2) and rate (10).
        h.BE32(uint32_t(aifc_ ? 18 + 4 + pstring : 18));
        h.BE16(format_.mChannelsPerFrame);
        framesAt_ = h.Size();
        h.BE32(0);
        h.BE16(layout_.validBits);
        h.Extended80(format_.mSampleRate);
        if (aifc_) {
            h.Bytes(type, 4);
            const uint8_t length = uint8_t(nameBytes);
            h.Bytes(&length, 1);
            h.Bytes(name, nameBytes);
            if ((1 + nameBytes) & 1) h.Bytes("", 1);
        }
        h.Fcc("SSND");
        soundSizeAt_ = h.Size();
        h.BE32(0);
        h.BE32(0);  // offset
        h.BE32(0);  // block size
        // The 32-bit limit in WritePackets and the form size both count from here.
        dataStart_ = h.Size();
        return sink.Append(h.Data().data(), h.Size());
    }

    OSStatus Finish(FileSink& sink) override {
        ByteBuffer form, frames, sound;
        // Padding comes first because the form size includes the pad byte. The sound size does
        // not: 3 audio bytes give 8 + 3 = 11, the 8 being the offset and block size fields.
        form.BE32(PadAndFormSize(sink));
        frames.BE32(uint32_t(dataBytes_ / format_.mBytesPerFrame));
        sound.BE32(uint32_t(8 + dataBytes_));
        if (OSStatus st = sink.WriteAt(4, form.Data().data(), 4); st != noErr) return st;
        if (OSStatus st = sink.WriteAt(framesAt_, frames.Data().data(), 4); st != noErr) return st;
        return sink.WriteAt(soundSizeAt_, sound.Data().data(), 4);
    }

private:
    AudioStreamBasicDescription format_;
    PcmSampleLayout layout_;
    bool aifc_;
    uint64_t framesAt_ = 0;
    uint64_t soundSizeAt_ = 0;
};

}  // namespace

std::unique_ptr<ContainerWriter> MakeAiffWriter(const AudioStreamBasicDescription& format,
                                                bool aifc) {
    PcmSampleLayout l;
    if (!DescribePcm(format, &l) || l.nonInterleaved || !l.isSigned) return nullptr;
    // Samples of one byte have no byte order, so the flag matters only for wider ones.
    if (l.containerBytes > 1 && !l.bigEndian) return nullptr;
    // Plain AIFF gets no compression type in its header, so nothing there could mark the samples
    // as floats.
    if (l.isFloat && !aifc) return nullptr;
    // Samples must fill their container: 24 bits held in 4 bytes are refused. The channel count
    // has a 16-bit field.
    if (l.validBits != 8 * l.containerBytes || format.mChannelsPerFrame > 0xFFFF) return nullptr;
    return std::make_unique<AiffWriter>(format, l, aifc);
}

}  // namespace ddat
