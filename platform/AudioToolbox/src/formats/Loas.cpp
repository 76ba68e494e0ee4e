#include "formats/Loas.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "formats/Bits.h"

namespace ddat {
namespace {

constexpr uint32_t kLoasSync = 0x2B7;

// LatmGetValue: a byte count, then that many bytes.
uint32_t LatmValue(BitReader& r) {
    const unsigned bytes = r.Read(2) + 1;
    return r.Read(8 * bytes);
}

}  // namespace

uint32_t LoasFrameBytes(const uint8_t* p) {
    if ((static_cast<uint32_t>(p[0]) << 3 | p[1] >> 5) != kLoasSync) return 0;
    const uint32_t length = static_cast<uint32_t>(p[1] & 0x1F) << 8 | p[2];
    return length == 0 ? 0 : kLoasHeaderSize + length;
}

bool ParseLatmConfig(const uint8_t* frame, size_t size, AudioSpecificConfig& out) {
    if (size <= kLoasHeaderSize) return false;
    BitReader r(frame + kLoasHeaderSize, size - kLoasHeaderSize);
    if (r.ReadBit()) return false;  // useSameStreamMux
    const unsigned version = r.ReadBit();
    if (version == 1) {
        if (r.ReadBit()) return false;  // audioMuxVersionA
        LatmValue(r);                   // taraBufferFullness
    }
    r.Skip(1 + 6);                                       // allStreamsSameTimeFraming, numSubFrames
    if (r.Read(4) != 0 || r.Read(3) != 0) return false;  // numProgram, numLayer: one each
    // The AudioSpecificConfig starts at any bit: realign it. Its length is given only by
    // version 1; otherwise the rest of the frame follows it, which the parser ignores.
    const size_t declared = version == 1 ? size_t(LatmValue(r)) * 8 : SIZE_MAX;
    const size_t total = (size - kLoasHeaderSize) * 8;
    if (r.Position() >= total) return false;
    const size_t bits = std::min(total - r.Position(), declared);
    std::vector<uint8_t> asc((bits + 7) / 8, 0);
    for (size_t i = 0; i < bits; ++i)
        if (r.ReadBit()) asc[i / 8] |= static_cast<uint8_t>(0x80u >> (i % 8));
    if (r.Overrun() || !ParseAudioSpecificConfig(asc.data(), asc.size(), out)) return false;
    return out.sampleRate != 0;
}

namespace {

// Passes over an AudioSpecificConfig of the forms LATM carries (AAC object types with a
// GASpecificConfig, explicit SBR/PS signalling, a channel configuration), false for others.
bool SkipAudioSpecificConfig(BitReader& r) {
    auto objectType = [&r] {
        uint32_t t = r.Read(5);
        return t == 31 ? 32 + r.Read(6) : t;
    };
    auto rate = [&r] {
        if (r.Read(4) == 15) r.Skip(24);
    };
    uint32_t type = objectType();
    rate();
    if (r.Read(4) == 0) return false;  // a program config element: not read here
    if (type == 5 || type == 29) {
        rate();
        type = objectType();
    }
    if (type != 1 && type != 2 && type != 3 && type != 4) return false;
    r.Skip(1);                    // frameLengthFlag
    if (r.ReadBit()) r.Skip(14);  // dependsOnCoreCoder: coreCoderDelay
    return r.ReadBit() == 0;      // extensionFlag
}

}  // namespace

bool LatmPayload(const uint8_t* frame, size_t size, std::vector<uint8_t>* au) {
    if (size <= kLoasHeaderSize) return false;
    BitReader r(frame + kLoasHeaderSize, size - kLoasHeaderSize);
    if (!r.ReadBit()) {                 // useSameStreamMux 0: a StreamMuxConfig first
        if (r.ReadBit()) return false;  // audioMuxVersion 1
        r.Skip(1 + 6);                  // allStreamsSameTimeFraming, numSubFrames
        if (r.Read(4) != 0 || r.Read(3) != 0) return false;
        if (!SkipAudioSpecificConfig(r)) return false;
        if (r.Read(3) != 0) return false;  // frameLengthType: lengths in bytes
        r.Skip(8);                         // latmBufferFullness
        if (r.ReadBit()) return false;     // otherDataPresent
        if (r.ReadBit()) r.Skip(8);        // crcCheckPresent: crcCheckSum
    }
    size_t length = 0;
    for (uint32_t b = 255; b == 255;) {
        b = r.Read(8);
        length += b;
    }
    if (r.Overrun() || r.Position() + length * 8 > (size - kLoasHeaderSize) * 8) return false;
    au->resize(length);
    for (size_t i = 0; i < length; ++i) (*au)[i] = static_cast<uint8_t>(r.Read(8));
    return true;
}

}  // namespace ddat
