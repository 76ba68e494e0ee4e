// Audio frame headers: what the first frame says about a stream, and how many samples the
// frames of a packet carry (for durations).
#pragma once

#include <cstddef>
#include <cstdint>

namespace mcdemux {

enum class Syntax { None, MpegAudio, Ac3, Adts, Loas, Dts, DvdLpcm, BlurayLpcm };

struct FrameInfo {
    uint32_t size = 0;     // bytes of the frame (0 unknown)
    uint32_t samples = 0;  // samples per channel (0 unknown)
    uint32_t rate = 0;
    uint32_t bit_rate = 0;
    uint16_t channels = 0;
    uint16_t bits = 0;  // LPCM
    int layer = 0;      // MPEG audio
    bool eac3 = false;
    bool timed = true;    // false for E-AC-3 dependent substreams: they add no time
    bool dts_hd = false;  // a DTS-HD extension follows the core
};

// Bytes a header of that syntax needs to be parsed (0 for LPCM and unknown syntaxes).
size_t HeaderSize(Syntax syntax);

// Parses one header at data; false when it is not a valid header of that syntax.
bool ParseHeader(Syntax syntax, const uint8_t* data, size_t size, FrameInfo* info);

// The offset of the first valid frame (confirmed by the next one when it lies within the data),
// or -1.
long FindFrame(Syntax syntax, const uint8_t* data, size_t size, FrameInfo* info);

struct FrameCount {
    uint64_t samples = 0;  // of frames whose rate is known
    uint64_t frames = 0;   // frames that carry time
    FrameCount& operator+=(const FrameCount& o) {
        samples += o.samples;
        frames += o.frames;
        return *this;
    }
};

// Follows the frames of one stream across packets, counting the frames that begin in each
// packet.
class FrameWalker {
public:
    explicit FrameWalker(Syntax syntax = Syntax::None) : syntax_(syntax) {}
    void Reset();
    // Frames that began in earlier packets but were recognised only now, and frames that begin
    // in this packet.
    void Feed(const uint8_t* data, size_t size, FrameCount* before, FrameCount* within);
    uint32_t rate() const { return rate_; }

private:
    void Count(const FrameInfo& f, FrameCount* count);
    static constexpr size_t kCarry = 16;
    Syntax syntax_;
    bool synced_ = false;
    uint64_t skip_ = 0;  // bytes of the current frame still to come
    uint8_t carry_[kCarry] = {};
    size_t carry_size_ = 0;
    uint32_t rate_ = 0;
};

}  // namespace mcdemux
