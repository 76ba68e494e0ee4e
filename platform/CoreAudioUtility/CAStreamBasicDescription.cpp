/*
 * Formats a stream description as one line of text in a buffer the caller owns. A common prefix
 * comes first, then either the PCM sample details or the raw packet numbers of other formats. Each
 * piece is written where the previous one ended, and only if that one fitted, so a short buffer
 * yields a cut but terminated line.
 */
#include "CoreAudioUtility/CAStreamBasicDescription.h"

#include <cstdio>

namespace {

// Takes the most significant byte first, so 0x6C70636D reads "lpcm". Bytes outside printable ASCII
// become dots, which keeps control characters out of the text.
void FourCC(UInt32 code, char out[5]) {
    for (int i = 0; i < 4; ++i) {
        unsigned char c = static_cast<unsigned char>(code >> (24 - 8 * i));
        out[i] = (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '.';
    }
    out[4] = '\0';
}

}  // namespace

char* CAStreamDescriptionText(const AudioStreamBasicDescription& d, char* buffer,
                              size_t bufferSize) {
    if (!buffer || bufferSize == 0) return buffer;
    char id[5];
    FourCC(d.mFormatID, id);
    int n = std::snprintf(buffer, bufferSize, "%2u ch, %6.0f Hz, '%s' (0x%08X) ",
                          static_cast<unsigned>(d.mChannelsPerFrame), d.mSampleRate, id,
                          static_cast<unsigned>(d.mFormatFlags));
    // snprintf returns the length it wanted, not what it stored. Stopping here on truncation keeps
    // the subtraction below from wrapping around.
    if (n < 0 || static_cast<size_t>(n) >= bufferSize) return buffer;
    char* p = buffer + n;
    size_t left = bufferSize - static_cast<size_t>(n);
    if (d.mFormatID == kAudioFormatLinearPCM) {
        const bool isFloat = d.mFormatFlags & kAudioFormatFlagIsFloat;
        const bool isSigned = d.mFormatFlags & kAudioFormatFlagIsSignedInteger;
        const bool bigEndian = d.mFormatFlags & kAudioFormatFlagIsBigEndian;
        const bool nonInterleaved = d.mFormatFlags & kAudioFormatFlagIsNonInterleaved;
        // In non-interleaved PCM, mBytesPerFrame covers a single channel. Interleaved stereo with
        // 4 bytes per frame gives 4 / 2 = 2 bytes per sample. A channel count of zero gives 0
        // instead of a division by zero.
        const UInt32 channelsPerBuffer = nonInterleaved ? 1 : d.mChannelsPerFrame;
        const UInt32 sampleBytes = channelsPerBuffer ? d.mBytesPerFrame / channelsPerBuffer : 0;
        // A sample of at most 8 bits in one byte has no byte order to name.
        const char* endian = (d.mBitsPerChannel > 8 || sampleBytes > 1)
                                 ? (bigEndian ? "big-endian " : "little-endian ")
                                 : "";
        const char* kind = isFloat ? "float" : (isSigned ? "signed integer" : "unsigned integer");
        int m = std::snprintf(p, left, "%u-bit %s%s", static_cast<unsigned>(d.mBitsPerChannel),
                              endian, kind);
        // The container is mentioned only when it is wider or narrower than the sample: 24 bits in
        // 4 bytes gives 32 != 24 and adds ", low-aligned in 4 bytes" unless the high-aligned flag
        // is set.
        if (m > 0 && static_cast<size_t>(m) < left && sampleBytes * 8 != d.mBitsPerChannel &&
            sampleBytes) {
            p += m;
            left -= static_cast<size_t>(m);
            m = std::snprintf(p, left, ", %s in %u bytes",
                              (d.mFormatFlags & kAudioFormatFlagIsAlignedHigh) ? "high-aligned"
                                                                                : "low-aligned",
                              static_cast<unsigned>(sampleBytes));
        }
        // Here m is the result of whichever snprintf ran last, so p moves past the container text
        // if it was written and past the sample text otherwise.
        if (m > 0 && static_cast<size_t>(m) < left && nonInterleaved) {
            p += m;
            left -= static_cast<size_t>(m);
            std::snprintf(p, left, ", deinterleaved");
        }
    } else {
        std::snprintf(p, left, "%u bits/channel, %u bytes/packet, %u frames/packet, %u bytes/frame",
                      static_cast<unsigned>(d.mBitsPerChannel),
                      static_cast<unsigned>(d.mBytesPerPacket),
                      static_cast<unsigned>(d.mFramesPerPacket),
                      static_cast<unsigned>(d.mBytesPerFrame));
    }
    return buffer;
}
