// The decoder input buffer of a constant-rate AAC stream, as the encoder's bit reservoir: the
// buffer holds 6144 bits for each channel that is not an LFE; every frame the channel brings the
// mean frame's bits (the bit rate over the frames a second) and the frame takes its own. The
// reservoir is what the buffer holds beyond the mean frame: a frame may take at most the mean
// and the reservoir, and at least enough that the reservoir stays within the buffer. ADTS
// headers give it, after each frame, in units of 32 bits a channel (adts_buffer_fullness).
//
// Encoder and ADTS writer both keep one: the encoder to hold the rate, the writer to say what
// the frames it writes leave, so that the header tells the truth about the stream as written.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ddat {

class AacBitReservoir {
public:
    // Frames (headers included) of a stream at bitRate (bits per second), each of
    // framesPerPacket frames at sampleRate, for a buffer of `channels` channels (LFEs not
    // counted). The reservoir starts half full.
    AacBitReservoir(double bitRate, double sampleRate, uint32_t framesPerPacket, uint32_t channels)
        : mean_(bitRate * framesPerPacket / sampleRate),
          capacity_(std::max(0.0, 6144.0 * channels - mean_)),
          level_(capacity_ / 2),
          channels_(std::max<uint32_t>(channels, 1)) {}

    double MeanBits() const { return mean_; }
    double Capacity() const { return capacity_; }
    double Level() const { return level_; }
    // The most and the fewest bits the next frame may take.
    double MostBits() const { return mean_ + level_; }
    double LeastBits() const { return std::max(0.0, mean_ + level_ - capacity_); }

    // A frame of `bits` went out.
    void Take(double bits) { level_ += mean_ - bits; }

    // adts_buffer_fullness after the last frame: 0x7FE at most (0x7FF says "variable rate").
    uint32_t Fullness() const {
        const double units = std::floor(std::max(0.0, level_) / (32.0 * channels_));
        return uint32_t(std::min(units, double(0x7FE)));
    }

private:
    double mean_;
    double capacity_;
    double level_;
    uint32_t channels_;
};

// The channels an AAC stream's buffer counts: every channel but the LFE of 5.1 and 7.1.
inline uint32_t AacBufferChannels(uint32_t channels) {
    return channels == 6 || channels == 8 ? channels - 1 : channels;
}

}  // namespace ddat
