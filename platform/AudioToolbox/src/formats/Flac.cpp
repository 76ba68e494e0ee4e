/*
 * Reads FLAC stream and frame headers and checks frames without decoding audio. The stream header
 * gives the rate, the channels and the raw STREAMINFO, which MakeFlacCookie packs into a cookie.
 * Frame headers carry a CRC-8, so ParseFlacFrameHeader can refuse bytes that merely look like a
 * sync; FlacFrameEnd uses the CRC-16 over the frame to find where one ends. The functions share no
 * state but the CRC-16 table.
 */
#include "formats/Flac.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/Bytes.h"

namespace ddat {
namespace {

uint8_t Crc8(const uint8_t* p, size_t n) {
    uint8_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int b = 0; b < 8; ++b)
            crc = static_cast<uint8_t>(crc & 0x80 ? crc << 1 ^ 0x07 : crc << 1);
    }
    return crc;
}

// CRC-16, polynomial x^16 + x^15 + x^2 + 1, most significant bit first.
const uint16_t* Crc16Table() {
    // Built on first use, once even with several threads. Entry i is the CRC of the single byte i,
    // for example t[1] is 0x8005.
    static const auto table = [] {
        std::array<uint16_t, 256> t{};
        for (unsigned i = 0; i < 256; ++i) {
            uint16_t c = static_cast<uint16_t>(i << 8);
            for (int b = 0; b < 8; ++b)
                c = static_cast<uint16_t>(c & 0x8000 ? c << 1 ^ 0x8005 : c << 1);
            t[i] = c;
        }
        return t;
    }();
    return table.data();
}

}  // namespace

uint16_t FlacCrc16(const uint8_t* p, size_t n) {
    const uint16_t* kTable = Crc16Table();
    uint16_t crc = 0;
    for (size_t i = 0; i < n; ++i)
        crc = static_cast<uint16_t>(crc << 8 ^ kTable[(crc >> 8 ^ p[i]) & 0xFF]);
    return crc;
}

bool ParseFlacStreamInfo(const uint8_t* p, size_t size, FlacStreamInfo& out) {
    if (size < kFlacStreamInfoSize) return false;
    out = FlacStreamInfo{};
    std::memcpy(out.raw, p, kFlacStreamInfoSize);
    out.minBlockSize = LoadBE16(p);
    out.maxBlockSize = LoadBE16(p + 2);
    out.minFrameSize = LoadBE24(p + 4);
    out.maxFrameSize = LoadBE24(p + 7);
    // The 64 bits hold 20 of rate, 3 of channels less one, 5 of depth less one and 36 of samples.
    // 44100 Hz, stereo, 16 bits and no sample count read 0x0AC442F000000000.
    const uint64_t v = LoadBE64(p + 10);
    out.sampleRate = static_cast<uint32_t>(v >> 44);
    out.channels = static_cast<uint8_t>(((v >> 41) & 7) + 1);
    out.bitsPerSample = static_cast<uint8_t>(((v >> 36) & 31) + 1);
    out.totalSamples = v & 0xFFFFFFFFFull;
    return out.sampleRate != 0 && out.maxBlockSize >= 16 && out.minBlockSize >= 16 &&
           out.minBlockSize <= out.maxBlockSize && out.bitsPerSample >= 4;
}

// Block bodies after STREAMINFO are passed by length alone and need not be in `data`, so
// audioOffset can lie beyond `size`. On kNeedMore it is the offset of the next block header, or 0
// when the magic or STREAMINFO's body is cut short.
FlacHeaderResult ParseFlacFileHeader(const uint8_t* data, size_t size, FlacStreamInfo& info,
                                     uint64_t& audioOffset) {
    audioOffset = 0;
    if (size < 4) return FlacHeaderResult::kNeedMore;
    if (std::memcmp(data, "fLaC", 4) != 0) return FlacHeaderResult::kInvalid;
    uint64_t at = 4;
    bool haveInfo = false;
    for (;;) {
        if (at + 4 > size) {
            audioOffset = at;
            return FlacHeaderResult::kNeedMore;
        }
        const uint8_t type = data[at] & 0x7F;
        const bool last = (data[at] & 0x80) != 0;
        const uint32_t length = LoadBE24(data + at + 1);
        if (type == 127) return FlacHeaderResult::kInvalid;
        if (!haveInfo) {
            // STREAMINFO must come first.
            if (type != 0 || length < kFlacStreamInfoSize) return FlacHeaderResult::kInvalid;
            if (at + 4 + kFlacStreamInfoSize > size) return FlacHeaderResult::kNeedMore;
            if (!ParseFlacStreamInfo(data + at + 4, kFlacStreamInfoSize, info))
                return FlacHeaderResult::kInvalid;
            haveInfo = true;
        }
        at += 4 + static_cast<uint64_t>(length);
        if (last) {
            audioOffset = at;
            return FlacHeaderResult::kOk;
        }
    }
}

bool ParseFlacFrameHeader(const uint8_t* p, size_t avail, FlacFrameHeader& h) {
    if (avail < 6 || p[0] != 0xFF || (p[1] & 0xFE) != 0xF8) return false;
    h = FlacFrameHeader{};
    h.variableBlockSize = p[1] & 1;
    const unsigned bsCode = p[2] >> 4;
    const unsigned srCode = p[2] & 0xF;
    const unsigned chCode = p[3] >> 4;
    const unsigned ssCode = (p[3] >> 1) & 7;
    if (bsCode == 0 || srCode == 15 || chCode > 10 || ssCode == 3 || (p[3] & 1)) return false;
    h.channels = static_cast<uint8_t>(chCode < 8 ? chCode + 1 : 2);
    static constexpr uint8_t kBits[8] = {0, 8, 12, 0, 16, 20, 24, 32};
    h.bitsPerSample = kBits[ssCode];

    // UTF-8-like coded number.
    size_t at = 4;
    const uint8_t first = p[at++];
    unsigned extra = 0;
    uint64_t value = 0;
    if (first < 0x80) {
        value = first;
    } else if (first >= 0xC0 && first < 0xFE) {
        // The leading one bits give the count of following bytes. 0xC4 0x80 has one: 0xC4 leaves
        // 4, and 4 << 6 | 0 is 256.
        unsigned mask = 0x40;
        while (first & mask) {
            ++extra;
            mask >>= 1;
        }
        value = first & (mask - 1);
    } else if (first == 0xFE) {
        extra = 6;
    } else {
        return false;
    }
    // A frame number has at most 31 bits, which five following bytes hold; sample numbers may take
    // 36.
    if (!h.variableBlockSize && extra > 5) return false;
    if (at + extra > avail) return false;
    for (unsigned i = 0; i < extra; ++i) {
        const uint8_t c = p[at++];
        if ((c & 0xC0) != 0x80) return false;
        value = value << 6 | (c & 0x3F);
    }
    h.number = value;

    // Codes 6 and 7 keep the size less one behind the number, ahead of the rate bytes, so the two
    // steps cannot be swapped. Code 12 gives 256 << 4, 4096 samples.
    if (bsCode == 1) {
        h.blockSize = 192;
    } else if (bsCode <= 5) {
        h.blockSize = 576u << (bsCode - 2);
    } else if (bsCode == 6) {
        if (at + 1 > avail) return false;
        h.blockSize = p[at++] + 1u;
    } else if (bsCode == 7) {
        if (at + 2 > avail) return false;
        h.blockSize = LoadBE16(p + at) + 1u;
        at += 2;
    } else {
        h.blockSize = 256u << (bsCode - 8);
    }

    static constexpr uint32_t kRates[12] = {0,     88200, 176400, 192000, 8000,  16000,
                                            22050, 24000, 32000,  44100,  48000, 96000};
    if (srCode < 12) {
        h.sampleRate = kRates[srCode];
    } else if (srCode == 12) {
        if (at + 1 > avail) return false;
        h.sampleRate = p[at++] * 1000u;
    } else {
        if (at + 2 > avail) return false;
        h.sampleRate = LoadBE16(p + at) * (srCode == 14 ? 10u : 1u);
        at += 2;
    }
    if (at + 1 > avail) return false;
    // `at` has come to the CRC byte, behind all optional fields. On a mismatch `h` is already
    // filled, so callers must go by the result.
    if (Crc8(p, at) != p[at]) return false;
    h.headerBytes = static_cast<uint32_t>(at + 1);
    return true;
}

size_t FlacFrameEnd(const uint8_t* frame, size_t size, const FlacFrameHeader& h) {
    // The CRC-16 over a whole frame, its own two bytes included, is zero. Bytes after the
    // frame (a tag) are allowed up to a limit; the last match wins.
    constexpr size_t kMaxTrailing = 1024;
    // For 5000 bytes an end counts from 3976 on, so a chance zero earlier in the audio is ignored.
    // The CRC still has to run from byte 0. Without a match the result is 0.
    const size_t from =
        std::max<size_t>(h.headerBytes + 2, size > kMaxTrailing ? size - kMaxTrailing : 0);
    uint16_t crc = 0;
    size_t end = 0;
    for (size_t i = 0; i < size; ++i) {
        crc = static_cast<uint16_t>(crc << 8 ^ Crc16Table()[(crc >> 8 ^ frame[i]) & 0xFF]);
        if (crc == 0 && i + 1 >= from) end = i + 1;
    }
    return end;
}

std::vector<uint8_t> MakeFlacCookie(const FlacStreamInfo& info) {
    std::vector<uint8_t> c(8 + kFlacStreamInfoSize, 0);
    c[4] = 0x80;  // last metadata block, type STREAMINFO
    // The length is a 24 bit field in c[5] to c[7]; it fits the last byte, so the others stay
    // zero.
    c[7] = static_cast<uint8_t>(kFlacStreamInfoSize);
    std::memcpy(c.data() + 8, info.raw, kFlacStreamInfoSize);
    return c;
}

}  // namespace ddat
