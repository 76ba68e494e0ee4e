// The settings both AAC encoders keep the same way: the bit-rate mode, a bit rate from the
// ladder that applies, and the quality. Each encoder says which modes and rates it takes.
#pragma once

#include <algorithm>

#include "core/AudioEncoder.h"

namespace ddat {

// The fewest frames an encoder makes of a stream that is not empty: ffmpeg's ADTS probe takes
// a stream of two frames for MPEG audio as readily as for AAC, and refuses it.
constexpr uint64_t kMinAdtsFrames = 3;

class AacSettings : public AudioEncoder {
public:
    uint32_t BitRateMode() const override { return mode_; }
    OSStatus SetBitRateMode(uint32_t mode) override {
        if (Started()) return kAudioCodecIllegalOperationError;
        if (mode > HighestMode()) return kAudio_ParamError;
        mode_ = mode;
        return noErr;
    }
    uint32_t BitRate() const override { return bitRate_; }
    // A rate within one of the ranges that apply to the mode.
    OSStatus SetBitRate(uint32_t bitsPerSecond) override {
        if (Started()) return kAudioCodecIllegalOperationError;
        for (const AudioValueRange& r : ApplicableBitRates()) {
            if (bitsPerSecond >= r.mMinimum && bitsPerSecond <= r.mMaximum) {
                bitRate_ = bitsPerSecond;
                return noErr;
            }
        }
        return kAudio_ParamError;
    }
    uint32_t Quality() const override { return quality_; }
    OSStatus SetQuality(uint32_t quality) override {
        if (Started()) return kAudioCodecIllegalOperationError;
        if (quality > 127) return kAudio_ParamError;
        quality_ = quality;
        return noErr;
    }

protected:
    explicit AacSettings(uint32_t bitRate) : bitRate_(bitRate) {}
    // The encoder's delay, and once drained the frames its packets hold past delay + input.
    static AudioConverterPrimeInfo PrimingOf(uint32_t delay, uint64_t outFrames, uint64_t inFrames,
                                             bool drained) {
        AudioConverterPrimeInfo p{delay, 0};
        if (drained)
            p.trailingFrames = UInt32(outFrames - std::min<uint64_t>(outFrames, inFrames + delay));
        return p;
    }
    // The last bit-rate control mode the encoder takes.
    virtual uint32_t HighestMode() const = 0;

    uint32_t mode_ = kAudioCodecBitRateControlMode_Constant;
    uint32_t bitRate_;
    uint32_t quality_ = 64;
};

}  // namespace ddat
