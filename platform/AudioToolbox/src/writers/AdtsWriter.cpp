// ADTS: every packet behind a 7-byte header without CRC, so that the stream decodes from any
// frame and needs nothing at the end. At a constant bit rate each header gives the buffer
// fullness its frame leaves, as the buffer model of that rate counts the frames written;
// otherwise 0x7FF, "variable".
#include <cmath>
#include <optional>

#include "codecs/Cookies.h"
#include "formats/AacBitReservoir.h"
#include "writers/ContainerWriter.h"

namespace ddat {
namespace {

constexpr uint32_t kHeaderBytes = 7;
constexpr uint32_t kMaxFrameBytes = 0x1FFF;  // 13-bit frame length

class AdtsWriter final : public ContainerWriter {
public:
    AdtsWriter(const AudioStreamBasicDescription& format, unsigned rateIndex,
               unsigned channelConfig, uint32_t bufferChannels)
        : format_(format),
          rateIndex_(rateIndex),
          channelConfig_(channelConfig),
          bufferChannels_(bufferChannels) {}

    void SetConstantBitRate(uint32_t bitsPerSecond) override {
        if (bitsPerSecond > 0)
            reservoir_.emplace(bitsPerSecond, format_.mSampleRate, format_.mFramesPerPacket,
                               bufferChannels_);
    }

    OSStatus Begin(FileSink&) override { return noErr; }

    OSStatus WritePackets(FileSink& sink, const uint8_t* data, uint32_t bytes,
                          const AudioStreamPacketDescription* descriptions,
                          uint32_t count) override {
        if (count == 0) return noErr;
        if (!descriptions) return kAudio_ParamError;
        // One write for the whole run: it reaches the file whole or not at all.
        frames_.clear();
        for (uint32_t i = 0; i < count; ++i) {
            const AudioStreamPacketDescription& d = descriptions[i];
            if (d.mStartOffset < 0 || uint64_t(d.mStartOffset) + d.mDataByteSize > bytes)
                return kAudio_ParamError;
            const uint32_t frameBytes = kHeaderBytes + d.mDataByteSize;
            if (frameBytes > kMaxFrameBytes) return kAudioFileInvalidPacketOffsetError;
            uint32_t fullness = 0x7FF;  // variable
            if (reservoir_) {
                reservoir_->Take(8.0 * frameBytes);
                fullness = reservoir_->Fullness();
            }
            const uint8_t header[kHeaderBytes] = {
                0xFF,
                0xF1,  // MPEG-4, layer 0, no CRC
                uint8_t((1u << 6) | (rateIndex_ << 2) | (channelConfig_ >> 2)),  // AAC LC
                uint8_t(((channelConfig_ & 3) << 6) | (frameBytes >> 11)),
                uint8_t(frameBytes >> 3),
                uint8_t(((frameBytes & 7) << 5) | (fullness >> 6)),
                uint8_t((fullness & 0x3F) << 2),  // and one raw data block
            };
            frames_.insert(frames_.end(), header, header + kHeaderBytes);
            frames_.insert(frames_.end(), data + d.mStartOffset,
                           data + d.mStartOffset + d.mDataByteSize);
        }
        return sink.Append(frames_.data(), frames_.size());
    }

    OSStatus Finish(FileSink&) override { return noErr; }

private:
    AudioStreamBasicDescription format_;
    unsigned rateIndex_;
    unsigned channelConfig_;
    uint32_t bufferChannels_;
    std::optional<AacBitReservoir> reservoir_;
    std::vector<uint8_t> frames_;
};

}  // namespace

std::unique_ptr<ContainerWriter> MakeAdtsWriter(const AudioStreamBasicDescription& format) {
    // HE-AAC is signalled implicitly: an LC header at the core's rate, half the output rate;
    // HE-AAC v2 also with the one channel of its mono element.
    const bool ps = format.mFormatID == kAudioFormatMPEG4AAC_HE_V2;
    const bool sbr = format.mFormatID == kAudioFormatMPEG4AAC_HE || ps;
    const double rate = sbr ? format.mSampleRate / 2 : format.mSampleRate;
    const unsigned index = Mpeg4RateIndex(uint32_t(std::lround(rate)));
    if (ps && format.mChannelsPerFrame != 2) return nullptr;
    const uint32_t ch = ps ? 1 : format.mChannelsPerFrame;
    if ((format.mFormatID != kAudioFormatMPEG4AAC && !sbr) || index > 12 || ch == 0 || ch == 7 ||
        ch > 8)
        return nullptr;
    return std::make_unique<AdtsWriter>(format, index, ch == 8 ? 7 : ch, AacBufferChannels(ch));
}

}  // namespace ddat
