/*
 * Reads just enough of Vorbis headers to time audio packets, and packs or unpacks Xiph-laced
 * packets. ParseVorbisIdentification fills the two block sizes and ParseVorbisModes the mode
 * table; VorbisBlockSize needs both in the same VorbisInfo before it can look up a packet's mode.
 * The lacing functions are independent of that state.
 */
#include "formats/Xiph.h"

#include <cstring>

namespace ddat {
namespace {

uint32_t Ilog(uint32_t v) {
    uint32_t n = 0;
    for (; v; v >>= 1) ++n;
    return n;
}

// Vorbis packs its fields least significant bit first.
uint32_t BitAt(std::span<const uint8_t> p, size_t bit) {
    return (p[bit >> 3] >> (bit & 7)) & 1u;
}

uint32_t BitsAt(std::span<const uint8_t> p, size_t bit, unsigned n) {
    uint32_t v = 0;
    for (unsigned i = 0; i < n; ++i) v |= BitAt(p, bit + i) << i;
    return v;
}

bool IsVorbisHeader(std::span<const uint8_t> p, uint8_t type) {
    return p.size() >= 7 && p[0] == type && std::memcmp(p.data() + 1, "vorbis", 6) == 0;
}

}  // namespace

// Channels and rate are stored before the checks, so info may be partly changed when this returns
// false.
bool ParseVorbisIdentification(std::span<const uint8_t> p, VorbisInfo* info) {
    if (!IsVorbisHeader(p, 1) || p.size() < 30) return false;
    const uint32_t version = p[7] | p[8] << 8 | p[9] << 16 | uint32_t(p[10]) << 24;
    info->channels = p[11];
    info->sampleRate = p[12] | p[13] << 8 | p[14] << 16 | uint32_t(p[15]) << 24;
    // Two exponents share the byte: 0xB8 gives s = 8 and l = 11, blocks of 256 and 2048.
    const unsigned s = p[28] & 0x0F, l = p[28] >> 4;
    // Block sizes are powers of two from 64 to 8192, the short one no longer than the long.
    if (version != 0 || info->channels == 0 || info->sampleRate == 0 || s < 6 || l > 13 || s > l ||
        !(p[29] & 1))
        return false;
    info->blockSize[0] = 1u << s;
    info->blockSize[1] = 1u << l;
    return true;
}

bool ParseVorbisModes(std::span<const uint8_t> p, VorbisInfo* info) {
    if (!IsVorbisHeader(p, 5) || p.size() < 12) return false;
    // The framing bit is the last bit set; each mode before it is a block flag, 32 zero bits
    // (window and transform types) and a mapping number, and the mode count less one (6 bits)
    // comes first.
    size_t end = p.size() * 8;
    while (end > 7 * 8 && !BitAt(p, end - 1)) --end;
    if (end <= 7 * 8) return false;
    const size_t framing = end - 1;
    // A mode takes 41 bits (1 + 16 + 16 + 8). Counting back while the 32 type bits are zero gives
    // only an upper limit, since data before the modes may look the same.
    size_t most = 0;
    while (framing >= 7 * 8 + 41 * (most + 1) + 6 &&
           BitsAt(p, framing - 41 * (most + 1) + 1, 16) == 0 &&
           BitsAt(p, framing - 41 * (most + 1) + 17, 16) == 0 && most < 64)
        ++most;
    for (size_t n = most; n >= 1; --n) {
        const size_t first = framing - 41 * n;
        // The 6 bits before the first mode settle the count: with two modes they start at framing
        // - 88 and must hold 1. Larger counts are tried first.
        if (BitsAt(p, first - 6, 6) + 1 != n) continue;
        info->modeLong.resize(n);
        for (size_t m = 0; m < n; ++m) info->modeLong[m] = uint8_t(BitAt(p, first + 41 * m));
        // One mode needs no bits, two need 1, five need 3.
        info->modeBits = Ilog(uint32_t(n - 1));
        return true;
    }
    return false;
}

uint32_t VorbisBlockSize(const VorbisInfo& info, std::span<const uint8_t> p) {
    if (p.empty() || (p[0] & 1) || info.modeLong.empty()) return 0;
    const uint32_t need = 1 + info.modeBits;
    if (need > p.size() * 8) return 0;
    // Bit 0 is the packet type (0 for audio) and the mode number follows: with modeBits 1, a first
    // byte of 0x02 names mode 1.
    const uint32_t mode = BitsAt(p, 1, info.modeBits);
    if (mode >= info.modeLong.size()) return 0;
    return info.blockSize[info.modeLong[mode] ? 1 : 0];
}

// The spans point into b, which must outlive them. On false, out may hold some of the packets.
bool SplitXiphLacing(std::span<const uint8_t> b, std::vector<std::span<const uint8_t>>* out) {
    out->clear();
    if (b.empty()) return false;
    const size_t count = size_t(b[0]) + 1;
    size_t at = 1;
    std::vector<size_t> sizes;
    for (size_t i = 0; i + 1 < count; ++i) {
        size_t size = 0;
        for (;;) {
            if (at >= b.size()) return false;
            const uint8_t v = b[at++];
            size += v;
            // A byte of 255 says that more follows: 255, 45 is 300, and 255, 0 is exactly 255.
            if (v != 255) break;
        }
        sizes.push_back(size);
    }
    for (size_t s : sizes) {
        if (s > b.size() - at) return false;
        out->push_back(b.subspan(at, s));
        at += s;
    }
    // The last packet has no stored size; it takes what is left, even nothing.
    out->push_back(b.subspan(at));
    return true;
}

std::vector<uint8_t> XiphLace(const std::vector<std::span<const uint8_t>>& packets) {
    std::vector<uint8_t> out;
    if (packets.empty()) return out;
    // One byte holds the count less one, so packets may number at most 256.
    out.push_back(uint8_t(packets.size() - 1));
    for (size_t i = 0; i + 1 < packets.size(); ++i) {
        size_t s = packets[i].size();
        for (; s >= 255; s -= 255) out.push_back(255);
        out.push_back(uint8_t(s));
    }
    for (const auto& p : packets) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace ddat
