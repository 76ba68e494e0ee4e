// The object behind an AudioConverterRef: one of two converters behind one handle type. The
// decoding one: an optional decoder (compressed or companded input) followed by a PCM kernel
// into the output format.
//
//   input procedure -> packets -> [Decoder] -> PCM -> PcmKernel -> caller's buffers
//
// Linear PCM input goes straight to the kernel from the input procedure's buffer.
#pragma once

#include <memory>
#include <vector>

#include <AudioToolbox/AudioConverter.h>

#include "converter/PcmKernel.h"
#include "core/Decoder.h"

struct OpaqueAudioConverter {
public:
    virtual ~OpaqueAudioConverter() = default;

    // The converter for the pair: an encoding one (converter/EncodeConverter.h) to a format we
    // encode, else a decoding one (below); 'fmt?' for a pair neither converts.
    static OSStatus Create(const AudioStreamBasicDescription& in,
                           const AudioStreamBasicDescription& out,
                           std::unique_ptr<OpaqueAudioConverter>* result);

    virtual OSStatus Fill(AudioConverterComplexInputDataProc proc, void* user, UInt32* ioPackets,
                          AudioBufferList* output,
                          AudioStreamPacketDescription* outDescriptions) = 0;
    // Drops the stream so far (buffered input, decoder or encoder state); the settings stay.
    virtual void Reset() = 0;

    virtual OSStatus GetPropertyInfo(AudioConverterPropertyID id, UInt32* size,
                                     Boolean* writable) const = 0;
    virtual OSStatus GetProperty(AudioConverterPropertyID id, UInt32* ioSize, void* data) const = 0;
    virtual OSStatus SetProperty(AudioConverterPropertyID id, UInt32 size, const void* data) = 0;

    // Makes an encoder take its settings now (fixed from then on); nothing to do otherwise.
    virtual OSStatus ApplySettings() { return noErr; }

protected:
    OpaqueAudioConverter() = default;
};

namespace ddat {

// Decodes (or takes linear PCM) and converts into the output PCM format.
class DecodeConverter final : public OpaqueAudioConverter {
public:
    // Checks the pair and builds the pipeline; 'fmt?' for a pair it cannot convert.
    static OSStatus Create(const AudioStreamBasicDescription& in,
                           const AudioStreamBasicDescription& out,
                           std::unique_ptr<OpaqueAudioConverter>* result);

    OSStatus Fill(AudioConverterComplexInputDataProc proc, void* user, UInt32* ioPackets,
                  AudioBufferList* output, AudioStreamPacketDescription* outDescriptions) override;
    // Drops buffered input and decoder state; priming is dropped again from the next output.
    void Reset() override;

    OSStatus GetPropertyInfo(AudioConverterPropertyID id, UInt32* size,
                             Boolean* writable) const override;
    OSStatus GetProperty(AudioConverterPropertyID id, UInt32* ioSize, void* data) const override;
    OSStatus SetProperty(AudioConverterPropertyID id, UInt32 size, const void* data) override;

private:
    DecodeConverter() = default;

    // Asks the input procedure for more packets; false at the end of the input.
    OSStatus Pull(AudioConverterComplexInputDataProc proc, void* user, UInt32 packetsWanted,
                  bool* ended);
    // Decodes the next pending packet (or run of constant-size packets) into decoded_.
    OSStatus DecodePending();
    // Drops priming from, then converts up to room frames of, the PCM at src (one pointer per
    // input buffer); returns the frames taken from src.
    UInt32 Consume(const uint8_t* const* src, UInt32 frames, AudioBufferList* output,
                   UInt32* produced, UInt32 wanted);

    AudioStreamBasicDescription in_{};
    AudioStreamBasicDescription out_{};
    AudioStreamBasicDescription pcm_{};  // what the kernel reads: in_, or the decoder's output
    ddat::PcmSampleLayout pcmLayout_{};
    ddat::PcmSampleLayout outLayout_{};
    ddat::PcmKernel kernel_;
    std::unique_ptr<ddat::Decoder> decoder_;
    AudioConverterPrimeInfo prime_{};
    UInt64 dropFrames_ = 0;  // priming still to drop from the output

    // The input procedure's current buffers (valid until it is called again).
    std::vector<uint8_t> inputListStorage_;  // an AudioBufferList with one buffer per input buffer
    AudioBufferList* inputList_ = nullptr;
    UInt32 inputBufferCount_ = 1;
    std::vector<const uint8_t*> pending_;  // per input buffer: next unread byte
    UInt32 pendingPackets_ = 0;
    // Compressed input: the buffer as given, its size, and the packet descriptions.
    const uint8_t* inputBase_ = nullptr;
    UInt32 inputBytes_ = 0;
    const AudioStreamPacketDescription* pendingDescriptions_ = nullptr;
    UInt32 nextDescription_ = 0;
    bool started_ = false;  // output produced since creation or the last reset

    // Decoded frames not yet delivered.
    std::vector<uint8_t> decoded_;
    UInt32 decodedFrames_ = 0;
    UInt32 decodedPos_ = 0;
};

}  // namespace ddat
