// The AudioConverter that encodes: interleaved linear PCM from the input procedure, converted
// to float, put in the encoder's channel order ('chmp'), gathered into blocks of one packet
// each, encoded, and handed out as packets with their descriptions.
//
//   input procedure -> PCM -> PcmKernel -> float -> channel map -> block -> AudioEncoder
//
// An input procedure that returns a non-zero status with no data ends the call with that
// status and keeps everything gathered so far (the next call goes on from there); one that
// returns no data and noErr ends the stream, and the encoder is drained.
#pragma once

#include <memory>
#include <vector>

#include <AudioToolbox/AudioConverter.h>

#include "converter/Converter.h"
#include "converter/PcmKernel.h"
#include "core/AudioEncoder.h"

namespace ddat {

class EncodeConverter final : public OpaqueAudioConverter {
public:
    // 'fmt?' unless `in` is interleaved linear PCM and `out` a format we encode at the same
    // rate and channel count (0 in `out` takes the input's).
    static OSStatus Create(const AudioStreamBasicDescription& in,
                           const AudioStreamBasicDescription& out,
                           std::unique_ptr<OpaqueAudioConverter>* result);

    OSStatus Fill(AudioConverterComplexInputDataProc proc, void* user, UInt32* ioPackets,
                  AudioBufferList* output, AudioStreamPacketDescription* outDescriptions) override;
    // Drops the stream so far; the settings stay.
    void Reset() override;
    // Makes the encoder take its settings now (they are fixed from then on).
    OSStatus ApplySettings() override { return encoder_->Start(); }

    OSStatus GetPropertyInfo(AudioConverterPropertyID id, UInt32* size,
                             Boolean* writable) const override;
    OSStatus GetProperty(AudioConverterPropertyID id, UInt32* ioSize, void* data) const override;
    OSStatus SetProperty(AudioConverterPropertyID id, UInt32 size, const void* data) override;

private:
    EncodeConverter() = default;

    // Takes up to the rest of a block from the pending input.
    void Gather();

    AudioStreamBasicDescription in_{};
    AudioStreamBasicDescription out_{};
    PcmSampleLayout inLayout_{};
    PcmKernel toFloat_;
    std::unique_ptr<AudioEncoder> encoder_;
    uint32_t blockFrames_ = 0;        // frames per packet
    std::vector<SInt32> channelMap_;  // encoder channel i takes input channel map[i] (-1: none)

    std::vector<float> interleaved_;  // one block of input as float
    std::vector<float> planar_;       // the block being gathered, one plane per channel
    std::vector<const float*> planes_;
    uint32_t gathered_ = 0;

    // The input procedure's buffer, valid until it is called again.
    AudioBufferList inputList_{};
    const uint8_t* pending_ = nullptr;
    UInt32 pendingFrames_ = 0;

    PacketQueue packets_;
    bool ended_ = false;    // the input procedure said the stream is over
    bool drained_ = false;  // and the encoder gave its last packets
};

}  // namespace ddat
