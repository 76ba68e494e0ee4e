// A decoder from a compressed or companded format to linear PCM: where a codec plugs into
// AudioConverter. The converter feeds it packets (with their descriptions), takes the PCM it
// writes, converts that to the client's format, and resets it when the stream is repositioned.
//
// Adding a decoder: implement this interface and return it from the makeDecoder entry of the
// format's CodecEntry in core/CodecRegistry.cpp.
#pragma once

#include <cstdint>
#include <vector>

#include <AudioToolbox/AudioConverter.h>

namespace ddat {

class Decoder {
public:
    virtual ~Decoder() = default;

    // The interleaved, native-endian linear PCM that Decode and Drain write.
    virtual AudioStreamBasicDescription OutputFormat() const = 0;

    // Most frames one call of Decode or Drain writes (the caller's buffer holds this many).
    virtual uint32_t MaxOutputFrames() const = 0;

    // For a format of constant-size packets: how many packets one Decode call may take. Such
    // formats are fed runs of whole packets at once, so that small packets (one frame of
    // companded audio) do not cost a call each. Other formats get one packet per call.
    virtual uint32_t MaxPacketsPerCall() const { return 1; }

    // The codec configuration ('dmgc'). Formats without one answer 'prop' to both.
    virtual bool HasMagicCookie() const { return false; }
    virtual std::vector<uint8_t> MagicCookie() const { return {}; }
    virtual OSStatus SetMagicCookie(const void* data, uint32_t size) {
        (void)data;
        (void)size;
        return kAudioConverterErr_PropertyNotSupported;
    }

    // Decodes whole packets (one, or for constant-size formats up to MaxPacketsPerCall) into
    // out and stores the frames written in *outFrames. variableFrames is the frame count of
    // the packet's description (0 when the format's frame count is fixed). A damaged packet
    // should give silence of its length and noErr, so that a recording still decodes whole;
    // a non-zero status ends the conversion call with that status.
    virtual OSStatus Decode(const uint8_t* packets, uint32_t bytes, uint32_t variableFrames,
                            void* out, uint32_t* outFrames) = 0;

    // At the end of the input: frames the decoder still holds (0 when it holds none).
    virtual OSStatus Drain(void* out, uint32_t* outFrames) {
        (void)out;
        *outFrames = 0;
        return noErr;
    }

    // Forgets everything, as before the first packet (the stream was repositioned).
    virtual void Reset() = 0;

    // Leading frames of codec delay in the output ('prim' leadingFrames).
    virtual uint32_t PrimingFrames() const { return 0; }
};

}  // namespace ddat
