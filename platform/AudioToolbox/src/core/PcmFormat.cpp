/*
 * Translates between stream descriptions and the sample layout they imply. DescribePcm checks a
 * linear PCM description field by field and hands out a layout only when all of it agrees; the
 * Make functions go the other way, and the PCM one marks samples as packed or aligned high so that
 * DescribePcm finds the same layout again. Nothing is kept between calls.
 */
#include "core/PcmFormat.h"

#include <cmath>

namespace ddat {

bool DescribePcm(const AudioStreamBasicDescription& d, PcmSampleLayout* out) {
    if (d.mFormatID != kAudioFormatLinearPCM) return false;
    if (d.mChannelsPerFrame == 0 || d.mBitsPerChannel == 0) return false;
    if (!(d.mSampleRate > 0) || !std::isfinite(d.mSampleRate)) return false;
    if (d.mFramesPerPacket != 1 || d.mBytesPerPacket != d.mBytesPerFrame) return false;
    // Filled locally and copied out at the end, so a refused description leaves the caller's
    // layout untouched.
    PcmSampleLayout l;
    l.isFloat = (d.mFormatFlags & kAudioFormatFlagIsFloat) != 0;
    l.bigEndian = (d.mFormatFlags & kAudioFormatFlagIsBigEndian) != 0;
    l.nonInterleaved = (d.mFormatFlags & kAudioFormatFlagIsNonInterleaved) != 0;
    l.isSigned = l.isFloat || (d.mFormatFlags & kAudioFormatFlagIsSignedInteger) != 0;
    l.channels = d.mChannelsPerFrame;
    l.validBits = d.mBitsPerChannel;
    // Non-interleaved descriptions count one channel's bytes per frame: 16-bit stereo has 2 there
    // and 4 when interleaved, and both give a 2-byte container.
    const uint32_t samplesPerFrame = l.nonInterleaved ? 1 : d.mChannelsPerFrame;
    if (d.mBytesPerFrame == 0 || d.mBytesPerFrame % samplesPerFrame != 0) return false;
    l.containerBytes = d.mBytesPerFrame / samplesPerFrame;
    if (l.validBits > 8 * l.containerBytes) return false;
    const bool packed =
        (d.mFormatFlags & kAudioFormatFlagIsPacked) != 0 || l.validBits == 8 * l.containerBytes;
    l.alignedHigh = packed || (d.mFormatFlags & kAudioFormatFlagIsAlignedHigh) != 0;
    if (l.isFloat) {
        if (l.validBits != 32 && l.validBits != 64) return false;
        if (l.containerBytes * 8 != l.validBits) return false;
    } else if (l.containerBytes > 4 && l.containerBytes != 8) {
        return false;
    }
    *out = l;
    return true;
}

AudioStreamBasicDescription MakePcmDescription(double rate, uint32_t channels, uint32_t bits,
                                               uint32_t containerBytes, bool isFloat,
                                               bool bigEndian, bool isSigned) {
    if (containerBytes == 0) containerBytes = (bits + 7) / 8;
    AudioStreamBasicDescription d{};
    d.mSampleRate = rate;
    d.mFormatID = kAudioFormatLinearPCM;
    d.mFormatFlags =
        isFloat ? kAudioFormatFlagIsFloat : (isSigned ? kAudioFormatFlagIsSignedInteger : 0u);
    // Tests the container's width, not whole bytes: 20 bits get 3 bytes above, but 20 is not 24,
    // so they are aligned high.
    if (bits == containerBytes * 8)
        d.mFormatFlags |= kAudioFormatFlagIsPacked;
    else
        d.mFormatFlags |= kAudioFormatFlagIsAlignedHigh;
    if (bigEndian && containerBytes > 1) d.mFormatFlags |= kAudioFormatFlagIsBigEndian;
    d.mBytesPerFrame = containerBytes * channels;
    d.mBytesPerPacket = d.mBytesPerFrame;
    d.mFramesPerPacket = 1;
    d.mChannelsPerFrame = channels;
    d.mBitsPerChannel = bits;
    return d;
}

AudioStreamBasicDescription MakeCompandedDescription(AudioFormatID format, double rate,
                                                     uint32_t channels) {
    AudioStreamBasicDescription d{};
    d.mSampleRate = rate;
    d.mFormatID = format;
    d.mBytesPerFrame = channels;
    d.mBytesPerPacket = channels;
    d.mFramesPerPacket = 1;
    d.mChannelsPerFrame = channels;
    d.mBitsPerChannel = 8;
    return d;
}

bool SameWholeRate(double a, double b) {
    // Without this, two infinite rates would compare equal.
    if (!std::isfinite(a) || !std::isfinite(b)) return false;
    // 44099.6 and 44100.4 both become 44100, while 44100.5 becomes 44101 and differs from them.
    return std::floor(a + 0.5) == std::floor(b + 0.5);
}

}  // namespace ddat
