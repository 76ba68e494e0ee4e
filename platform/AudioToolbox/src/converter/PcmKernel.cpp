/*
 * Converts runs of PCM samples through function pointers that Init picks from the two layouts. The
 * general route reads a block into doubles scaled to -1..1 and writes it out again, so any reader
 * works with any writer and byte order, width and signedness are template parameters instead of
 * tests per sample. Equal layouts, and common integer formats going to native float, get a direct
 * function that does the run in one pass. Convert takes that shortcut only for tightly packed data
 * and otherwise uses the general route, so Init has to succeed before Convert is called.
 */
#include "converter/PcmKernel.h"

#include <bit>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ddat {
namespace {

// The branches for little-endian data copy bytes straight into integers, which gives the right
// value only on such a host.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the kernels assume a little-endian host");

// Samples per pass of the general route; the block of doubles sits on the stack and takes 4 KB.
constexpr size_t kBlock = 512;
constexpr double kInt32Scale = 1.0 / 2147483648.0;

// Gives the W bytes of a sample in the low end of the result, with zeros above; the sign is left
// to the caller. memcpy is used because samples may lie at any address.
template <unsigned W, bool BE>
inline uint32_t LoadRaw(const uint8_t* p) {
    if constexpr (W == 1) {
        return p[0];
    } else if constexpr (W == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return BE ? __builtin_bswap16(v) : v;
    } else if constexpr (W == 3) {
        return BE ? (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]
                  : uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    } else {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return BE ? __builtin_bswap32(v) : v;
    }
}

// Keeps the low W bytes of v and drops the rest, so a negative value comes out in two's
// complement: -1 with W = 2 is stored as FF FF.
template <unsigned W, bool BE>
inline void StoreRaw(uint8_t* p, uint32_t v) {
    if constexpr (W == 1) {
        p[0] = uint8_t(v);
    } else if constexpr (W == 2) {
        uint16_t s = uint16_t(v);
        if (BE) s = __builtin_bswap16(s);
        std::memcpy(p, &s, 2);
    } else if constexpr (W == 3) {
        if (BE) {
            p[0] = uint8_t(v >> 16), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v);
        } else {
            p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16);
        }
    } else {
        if (BE) v = __builtin_bswap32(v);
        std::memcpy(p, &v, 4);
    }
}

// Integers are first left-justified in 32 bits, so that every width has the same scale.
template <unsigned W, bool BE, bool Signed>
void ReadInt(const uint8_t* src, ptrdiff_t stride, size_t n, unsigned shift, double* out) {
    for (size_t i = 0; i < n; ++i, src += stride) {
        // The shift moves the sample's top bit to bit 31, where the cast to int32_t takes it as
        // the sign. A 3-byte 0x800000 shifted by 8 becomes 0x80000000, which reads as -1.0.
        uint32_t v = LoadRaw<W, BE>(src) << shift;
        // Unsigned samples have their zero at mid-scale; flipping the top bit moves it to 0. An
        // 8-bit 128 becomes 0x80000000 after the shift, then 0, then 0.0.
        if (!Signed) v ^= 0x80000000u;
        out[i] = double(int32_t(v)) * kInt32Scale;
    }
}

// 64-bit integers are left-justified in 64 bits; a double holds 53 of them, more than any
// destination keeps.
template <bool BE, bool Signed>
void ReadInt64(const uint8_t* src, ptrdiff_t stride, size_t n, unsigned shift, double* out) {
    for (size_t i = 0; i < n; ++i, src += stride) {
        uint64_t v;
        std::memcpy(&v, src, 8);
        if (BE) v = __builtin_bswap64(v);
        // Shifted before the flip, so that the sample's own top bit is at bit 63 when it is
        // flipped.
        v <<= shift;
        if (!Signed) v ^= uint64_t(1) << 63;
        out[i] = double(int64_t(v)) * 0x1p-63;
    }
}

// Values pass through unscaled and unclipped. Bytes are swapped while still an integer, so a
// swapped pattern is never handled as a float. The unnamed shift is there only to match ReadFn.
template <unsigned W, bool BE>
void ReadFloat(const uint8_t* src, ptrdiff_t stride, size_t n, unsigned, double* out) {
    for (size_t i = 0; i < n; ++i, src += stride) {
        if constexpr (W == 4) {
            uint32_t bits;
            std::memcpy(&bits, src, 4);
            if (BE) bits = __builtin_bswap32(bits);
            float f;
            std::memcpy(&f, &bits, 4);
            out[i] = f;
        } else {
            uint64_t bits;
            std::memcpy(&bits, src, 8);
            if (BE) bits = __builtin_bswap64(bits);
            std::memcpy(&out[i], &bits, 8);
        }
    }
}

// Rounded to nearest and clipped to the bits of the destination; NaN becomes 0.
template <unsigned W, bool BE, bool Signed>
void WriteInt(const double* in, size_t n, unsigned bits, unsigned shift, uint8_t* dst,
              ptrdiff_t stride) {
    // Full scale for the valid bits, not the container: 16 bits give 32768, so the range is -32768
    // to 32767.
    const double scale = std::ldexp(1.0, int(bits) - 1);
    const double hi = scale - 1.0;
    const double lo = -scale;
    // Moves the signed result up to start at 0 for unsigned output: with 8 bits, silence is stored
    // as 128.
    const int64_t offset = Signed ? 0 : int64_t(scale);
    for (size_t i = 0; i < n; ++i, dst += stride) {
        const double v = in[i] * scale;
        // 64 bits wide because adding the offset for unsigned 32-bit output can go past the
        // int32_t range.
        int64_t r;
        // Clipping comes before rounding, as llrint has no defined result for values that do not
        // fit. At 16 bits, 1.0 scales to 32768 and is held at 32767. NaN fails all three
        // comparisons and reaches the last branch.
        if (v >= hi)
            r = int64_t(hi);
        else if (v <= lo)
            r = int64_t(lo);
        else if (v == v)
            r = std::llrint(v);
        else
            r = 0;
        // The shift lifts the value to the top of its container when the layout is high-aligned;
        // otherwise it is 0.
        StoreRaw<W, BE>(dst, uint32_t(r + offset) << shift);
    }
}

// No clipping here: float output keeps values beyond full scale. The two unnamed parameters only
// match WriteFn.
template <unsigned W, bool BE>
void WriteFloat(const double* in, size_t n, unsigned, unsigned, uint8_t* dst, ptrdiff_t stride) {
    for (size_t i = 0; i < n; ++i, dst += stride) {
        if constexpr (W == 4) {
            const float f = float(in[i]);
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            if (BE) bits = __builtin_bswap32(bits);
            std::memcpy(dst, &bits, 4);
        } else {
            uint64_t bits;
            std::memcpy(&bits, &in[i], 8);
            if (BE) bits = __builtin_bswap64(bits);
            std::memcpy(dst, &bits, 8);
        }
    }
}

// Null for a width with no kernel, which makes Init fail.
template <bool BE, bool Signed>
PcmKernel::ReadFn IntReader(unsigned w) {
    switch (w) {
        case 1:
            return ReadInt<1, BE, Signed>;
        case 2:
            return ReadInt<2, BE, Signed>;
        case 3:
            return ReadInt<3, BE, Signed>;
        case 4:
            return ReadInt<4, BE, Signed>;
        case 8:
            return ReadInt64<BE, Signed>;
        default:
            return nullptr;
    }
}

// Unlike IntReader there is no 8-byte case, so 64-bit integers can be a source but not a
// destination.
template <bool BE, bool Signed>
PcmKernel::WriteFn IntWriter(unsigned w) {
    switch (w) {
        case 1:
            return WriteInt<1, BE, Signed>;
        case 2:
            return WriteInt<2, BE, Signed>;
        case 3:
            return WriteInt<3, BE, Signed>;
        case 4:
            return WriteInt<4, BE, Signed>;
        default:
            return nullptr;
    }
}

// Looks only at number type, byte order, sign and container size; valid bits and alignment are
// handled by the shift that Init works out.
PcmKernel::ReadFn ChooseReader(const PcmSampleLayout& l) {
    const unsigned w = l.containerBytes;
    if (l.isFloat) {
        if (w == 4) return l.bigEndian ? ReadFloat<4, true> : ReadFloat<4, false>;
        if (w == 8) return l.bigEndian ? ReadFloat<8, true> : ReadFloat<8, false>;
        return nullptr;
    }
    if (l.bigEndian) return l.isSigned ? IntReader<true, true>(w) : IntReader<true, false>(w);
    return l.isSigned ? IntReader<false, true>(w) : IntReader<false, false>(w);
}

PcmKernel::WriteFn ChooseWriter(const PcmSampleLayout& l) {
    const unsigned w = l.containerBytes;
    if (l.isFloat) {
        if (w == 4) return l.bigEndian ? WriteFloat<4, true> : WriteFloat<4, false>;
        if (w == 8) return l.bigEndian ? WriteFloat<8, true> : WriteFloat<8, false>;
        return nullptr;
    }
    if (l.bigEndian) return l.isSigned ? IntWriter<true, true>(w) : IntWriter<true, false>(w);
    return l.isSigned ? IntWriter<false, true>(w) : IntWriter<false, false>(w);
}

// The common file formats to native float, in one pass.
void S16ToF32(const uint8_t* src, uint8_t* dst, size_t n) {
    auto* out = reinterpret_cast<float*>(dst);
    for (size_t i = 0; i < n; ++i) {
        int16_t v;
        std::memcpy(&v, src + 2 * i, 2);
        out[i] = float(v) * (1.0f / 32768.0f);
    }
}

// 24-bit samples, little- or big-endian, by bytes: the tail of the fast paths below.
template <bool BE>
void S24ToF32Bytes(const uint8_t* src, float* out, size_t n) {
    for (size_t i = 0; i < n; ++i, src += 3) {
        // The three bytes go to the top of the word and the lowest byte stays 0. That puts the
        // sign in place, and the conversion to float is exact, since at most 24 bits are
        // significant.
        const int32_t v = BE ? int32_t((uint32_t(src[0]) << 24) | (uint32_t(src[1]) << 16) |
                                       (uint32_t(src[2]) << 8))
                             : int32_t((uint32_t(src[0]) << 8) | (uint32_t(src[1]) << 16) |
                                       (uint32_t(src[2]) << 24));
        out[i] = float(v) * (1.0f / 2147483648.0f);
    }
}

#if defined(__x86_64__)
// Four samples a step: one 16-byte load, a byte shuffle that puts each sample's three bytes
// at the top of a 32-bit lane, one conversion. The load reaches 4 bytes past the 12 it uses,
// so it stops while 6 samples (18 bytes) are left.
template <bool BE>
__attribute__((target("ssse3"))) void S24ToF32Ssse3(const uint8_t* src, float* out, size_t n) {
    // An index of -1 writes a zero byte, here the lowest of each lane. The other three pick a
    // sample's bytes so that its most significant one lands on top in either byte order.
    const __m128i order = BE ? _mm_setr_epi8(-1, 2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9)
                             : _mm_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
    const __m128 scale = _mm_set1_ps(1.0f / 2147483648.0f);
    size_t i = 0;
    // With n = 7, one step converts 4 samples; 3 are then left, too few for another 16-byte load,
    // and go to the byte loop.
    for (; i + 6 <= n; i += 4, src += 12) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        _mm_storeu_ps(out + i, _mm_mul_ps(_mm_cvtepi32_ps(_mm_shuffle_epi8(bytes, order)), scale));
    }
    S24ToF32Bytes<BE>(src, out + i, n - i);
}
#endif

// One 32-bit load a sample, the byte that is not the sample's shifted or masked out; the last
// sample has no byte after it, so it goes byte by byte.
template <bool BE>
void S24ToF32Words(const uint8_t* src, float* out, size_t n) {
    size_t i = 0;
    // Stops one sample early, because the 4-byte load takes in the first byte of the following
    // sample. n = 0 skips the loop as well.
    for (; i + 1 < n; ++i, src += 3) {
        uint32_t w;
        std::memcpy(&w, src, 4);
        // Little-endian: the shift pushes the foreign byte out at the top. Big-endian: after the
        // swap it is the lowest byte, and the mask clears it.
        const int32_t v = BE ? int32_t(__builtin_bswap32(w) & 0xFFFFFF00u) : int32_t(w << 8);
        out[i] = float(v) * (1.0f / 2147483648.0f);
    }
    S24ToF32Bytes<BE>(src, out + i, n - i);
}

template <bool BE>
void S24ToF32Any(const uint8_t* src, uint8_t* dst, size_t n) {
    auto* out = reinterpret_cast<float*>(dst);
#if defined(__x86_64__)
    // Asked once and remembered. The SSSE3 version is compiled for that instruction set by its own
    // attribute, so it may run only after this check.
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3) return S24ToF32Ssse3<BE>(src, out, n);
#endif
    S24ToF32Words<BE>(src, out, n);
}

void S24ToF32(const uint8_t* src, uint8_t* dst, size_t n) {
    S24ToF32Any<false>(src, dst, n);
}
void S24BEToF32(const uint8_t* src, uint8_t* dst, size_t n) {
    S24ToF32Any<true>(src, dst, n);
}

// Big-endian (AIFF) 16-bit, byte-swapped on the way.
void S16BEToF32(const uint8_t* src, uint8_t* dst, size_t n) {
    auto* out = reinterpret_cast<float*>(dst);
    for (size_t i = 0; i < n; ++i) {
        uint16_t v;
        std::memcpy(&v, src + 2 * i, 2);
        // The swap has to come before the cast to int16_t, which reads the sign from the top bit.
        out[i] = float(int16_t(__builtin_bswap16(v))) * (1.0f / 32768.0f);
    }
}

void U8ToF32(const uint8_t* src, uint8_t* dst, size_t n) {
    auto* out = reinterpret_cast<float*>(dst);
    // 0 gives -1.0, 128 gives 0.0 and 255 gives 0.9921875, the same values as the general route.
    for (size_t i = 0; i < n; ++i) out[i] = float(int(src[i]) - 128) * (1.0f / 128.0f);
}

// True for a sample that fills its container, so alignment does not matter. Integers must also be
// signed; for floats the sign flag is ignored.
bool IsPlain(const PcmSampleLayout& l, bool isFloat, uint32_t bytes, bool bigEndian = false) {
    return l.isFloat == isFloat && l.bigEndian == bigEndian && l.containerBytes == bytes &&
           l.validBits == bytes * 8 && (isFloat || l.isSigned);
}

// Differences that cannot show in the bytes are ignored: byte order for single-byte samples, and
// alignment when there are no padding bits.
bool SameLayout(const PcmSampleLayout& a, const PcmSampleLayout& b) {
    return a.isFloat == b.isFloat && a.isSigned == b.isSigned &&
           (a.bigEndian == b.bigEndian || a.containerBytes == 1) &&
           a.containerBytes == b.containerBytes && a.validBits == b.validBits &&
           (a.alignedHigh == b.alignedHigh || a.validBits == a.containerBytes * 8);
}

void Copy(const uint8_t* src, uint8_t* dst, size_t n) {
    std::memcpy(dst, src, n);
}

}  // namespace

bool PcmKernel::Init(const PcmSampleLayout& in, const PcmSampleLayout& out) {
    read_ = ChooseReader(in);
    write_ = ChooseWriter(out);
    // Both are needed even if a direct function is found later, because Convert falls back on them
    // when the strides are not tight.
    if (!read_ || !write_) return false;
    inBytes_ = in.containerBytes;
    outBytes_ = out.containerBytes;
    // Integers are read left-justified: in 32 bits, or in 64 for the 8-byte ones.
    const unsigned justified = in.containerBytes == 8 ? 64 : 32;
    // A high-aligned sample only needs its container moved to the top; a low-aligned one needs its
    // valid bits there. For 24 bits in 4 bytes that is a shift of 0 or 8.
    readShift_ = in.isFloat ? 0
                            : (in.alignedHigh ? justified - 8 * in.containerBytes
                                              : justified - in.validBits);
    writeBits_ = out.validBits;
    // Only high-aligned integers with padding are shifted: 24 bits in 4 bytes move up by 8.
    writeShift_ = out.isFloat || !out.alignedHigh ? 0 : 8 * out.containerBytes - out.validBits;
    // Init may be called again, and a direct function from an earlier pair must not survive.
    direct_ = nullptr;
    if (SameLayout(in, out)) {
        direct_ = Copy;  // counts bytes; see Convert
    } else if (IsPlain(out, true, 4)) {
        if (IsPlain(in, false, 2)) direct_ = S16ToF32;
        if (IsPlain(in, false, 3)) direct_ = S24ToF32;
        if (IsPlain(in, false, 2, true)) direct_ = S16BEToF32;
        if (IsPlain(in, false, 3, true)) direct_ = S24BEToF32;
        // Spelled out because IsPlain accepts only signed integers. Byte order is left out, as it
        // means nothing for one byte.
        if (!in.isFloat && !in.isSigned && in.containerBytes == 1 && in.validBits == 8)
            direct_ = U8ToF32;
    }
    return true;
}

void PcmKernel::Convert(const uint8_t* src, ptrdiff_t srcStride, uint8_t* dst, ptrdiff_t dstStride,
                        size_t n) const {
    // The direct functions walk both sides sample by sample without a stride, so one channel
    // picked out of interleaved frames has to take the general route.
    if (direct_ && srcStride == ptrdiff_t(inBytes_) && dstStride == ptrdiff_t(outBytes_)) {
        // Copy expects bytes while the others expect samples: 100 samples of 2 bytes are passed as
        // 200 to Copy and as 100 to the rest.
        direct_(src, dst, direct_ == Copy ? n * inBytes_ : n);
        return;
    }
    double block[kBlock];
    while (n > 0) {
        // The last pass takes what is left: n = 1200 runs as 512, 512 and 176. With n = 0 nothing
        // is read or written.
        const size_t k = n < kBlock ? n : kBlock;
        read_(src, srcStride, k, readShift_, block);
        write_(block, k, writeBits_, writeShift_, dst, dstStride);
        src += srcStride * ptrdiff_t(k);
        dst += dstStride * ptrdiff_t(k);
        n -= k;
    }
}

}  // namespace ddat
