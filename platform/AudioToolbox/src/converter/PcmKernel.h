// Sample conversion between two linear PCM layouts of the same channel count.
//
// The pair is chosen once, when the converter is made; converting then costs one indirect
// call per block of samples, never one per sample. Integers become floats exactly (16-bit n
// gives n / 32768.0f); floats and wider integers become narrower integers rounded to nearest
// and clipped.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/PcmFormat.h"

namespace ddat {

class PcmKernel {
public:
    // False when either layout is one the kernels do not handle.
    bool Init(const PcmSampleLayout& in, const PcmSampleLayout& out);

    // Converts n samples; consecutive samples lie srcStride and dstStride bytes apart (the
    // sample size for interleaved data read in one run, the frame size for one channel of it).
    void Convert(const uint8_t* src, ptrdiff_t srcStride, uint8_t* dst, ptrdiff_t dstStride,
                 size_t n) const;

    // Samples are read into doubles, block by block: exact for every integer and float width.
    using ReadFn = void (*)(const uint8_t* src, ptrdiff_t stride, size_t n, unsigned shift,
                            double* out);
    using WriteFn = void (*)(const double* in, size_t n, unsigned bits, unsigned shift,
                             uint8_t* dst, ptrdiff_t stride);
    // Whole runs with no intermediate step, for the pairs that dominate real use.
    using DirectFn = void (*)(const uint8_t* src, uint8_t* dst, size_t n);

private:
    ReadFn read_ = nullptr;
    WriteFn write_ = nullptr;
    DirectFn direct_ = nullptr;
    unsigned readShift_ = 0;
    unsigned writeBits_ = 0;
    unsigned writeShift_ = 0;
    uint32_t inBytes_ = 0;
    uint32_t outBytes_ = 0;
};

}  // namespace ddat
