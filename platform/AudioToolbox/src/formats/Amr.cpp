#include "formats/Amr.h"

#include <cstring>

namespace ddat {

AmrKind DetectAmrMagic(const uint8_t* data, size_t size, size_t* magicBytes) {
    if (size >= 9 && std::memcmp(data, "#!AMR-WB\n", 9) == 0) {
        if (magicBytes) *magicBytes = 9;
        return AmrKind::kWideband;
    }
    if (size >= 6 && std::memcmp(data, "#!AMR\n", 6) == 0) {
        if (magicBytes) *magicBytes = 6;
        return AmrKind::kNarrowband;
    }
    return AmrKind::kNone;
}

uint32_t AmrFrameBytes(AmrKind kind, uint8_t header) {
    // Speech modes, SID, then the reserved types and "no data", which carry no payload.
    static constexpr uint8_t kNb[16] = {13, 14, 16, 18, 20, 21, 27, 32, 6, 1, 1, 1, 1, 1, 1, 1};
    static constexpr uint8_t kWb[16] = {18, 24, 33, 37, 41, 47, 51, 59, 61, 6, 1, 1, 1, 1, 1, 1};
    if (header & 0x83) return 0;  // the first bit and the two padding bits are zero
    const unsigned type = (header >> 3) & 0xF;
    if (kind == AmrKind::kNarrowband) return kNb[type];
    if (kind == AmrKind::kWideband) return kWb[type];
    return 0;
}

}  // namespace ddat
