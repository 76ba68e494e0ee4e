// An encoder from linear PCM to a compressed format: where a codec plugs into AudioConverter.
// The converter gathers the input into blocks of one packet's frames, as planar float in the
// encoder's channel order (the order of its 'aecl' layout for the channel count), and hands
// them over; the packets the encoder completes come back through a PacketQueue.
//
// Adding an encoder: implement this interface and list it in core/EncoderRegistry.cpp.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include <AudioToolbox/AudioConverter.h>

namespace ddat {

// Encoded packets waiting to be handed out, oldest first.
class PacketQueue {
public:
    void Push(const uint8_t* data, size_t size) { packets_.emplace_back(data, data + size); }
    bool Empty() const { return packets_.empty(); }
    const std::vector<uint8_t>& Front() const { return packets_.front(); }
    void Pop() { packets_.pop_front(); }
    void Clear() { packets_.clear(); }

private:
    std::deque<std::vector<uint8_t>> packets_;
};

class AudioEncoder {
public:
    virtual ~AudioEncoder() = default;

    // The complete output description: rate, channels, frames per packet.
    virtual AudioStreamBasicDescription OutputFormat() const = 0;
    // The largest packet it can make, in bytes.
    virtual uint32_t MaxPacketBytes() const = 0;

    // Bit-rate control: 'acbf' (0 constant, 1 long-term average, 2 constrained variable,
    // 3 quality-driven variable), 'brat' in bits per second, 'vbrq' 0 to 127. The settings hold
    // from the first block on; changing them afterwards is refused.
    virtual uint32_t BitRateMode() const = 0;
    virtual OSStatus SetBitRateMode(uint32_t mode) = 0;
    // 'aebr': the bit rates that apply to the current mode, rate and channel count.
    virtual std::vector<AudioValueRange> ApplicableBitRates() const = 0;
    virtual uint32_t BitRate() const = 0;
    virtual OSStatus SetBitRate(uint32_t bitsPerSecond) = 0;
    virtual uint32_t Quality() const = 0;
    virtual OSStatus SetQuality(uint32_t quality) = 0;

    // Takes the settings as they stand (also done by the first Encode); fails when the codec
    // refuses them.
    virtual OSStatus Start() = 0;
    virtual bool Started() const = 0;

    // The codec's delay at the start of the output, and the padding at its end (known once
    // drained).
    virtual AudioConverterPrimeInfo Priming() const = 0;
    // The decoder configuration of the output ('cmgc').
    virtual std::vector<uint8_t> MagicCookie() const = 0;

    // Encodes one block: OutputFormat().mFramesPerPacket frames, fewer only for the last block
    // of the stream; one plane per channel. Completed packets go to `out`.
    virtual OSStatus Encode(const float* const* planes, uint32_t frames, PacketQueue& out) = 0;
    // At the end of the stream: the packets still held.
    virtual OSStatus Drain(PacketQueue& out) = 0;
    // Forgets the stream, as before the first block; the settings stay.
    virtual void Reset() = 0;
};

}  // namespace ddat
