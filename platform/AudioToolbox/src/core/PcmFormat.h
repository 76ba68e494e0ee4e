// Linear PCM stream descriptions: building them from container fields and reading back the
// sample layout they describe.
#pragma once

#include <cstdint>

#include <AudioToolbox/CoreAudioTypes.h>

namespace ddat {

// The layout of one linear PCM sample.
struct PcmSampleLayout {
    bool isFloat = false;
    bool isSigned = true;  // integers only
    bool bigEndian = false;
    bool alignedHigh = true;  // valid bits at the top of the container (when not filling it)
    bool nonInterleaved = false;
    uint32_t containerBytes = 0;  // 1 to 4 or 8 for integers, 4 or 8 for floats
    uint32_t validBits = 0;
    uint32_t channels = 0;
};

// The layout a linear PCM description stands for, or false when it is not one we can
// convert (not 'lpcm', no channels, no rate, packets of more than one frame, widths and
// sizes that do not agree, floats other than 32 and 64 bits, integers in 5 to 7 or more than
// 8 bytes).
bool DescribePcm(const AudioStreamBasicDescription& asbd, PcmSampleLayout* layout);

// An interleaved linear PCM description. containerBytes 0 means the smallest that holds bits.
// Integers that do not fill their container are aligned high.
AudioStreamBasicDescription MakePcmDescription(double rate, uint32_t channels, uint32_t bits,
                                               uint32_t containerBytes, bool isFloat,
                                               bool bigEndian, bool isSigned);

// One-byte-per-sample companded formats ('ulaw', 'alaw').
AudioStreamBasicDescription MakeCompandedDescription(AudioFormatID format, double rate,
                                                     uint32_t channels);

// Whether two rates count as the same: both round to the same whole number of hertz.
bool SameWholeRate(double a, double b);

}  // namespace ddat
