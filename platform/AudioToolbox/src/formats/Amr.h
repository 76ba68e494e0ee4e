// AMR-NB and AMR-WB storage format (".amr", ".awb"): a magic line, then frames that each start
// with a one-byte header giving the frame type.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ddat {

enum class AmrKind : uint8_t { kNone, kNarrowband, kWideband };

// Magic at the start of a file: "#!AMR\n" (6 bytes) or "#!AMR-WB\n" (9 bytes).
AmrKind DetectAmrMagic(const uint8_t* data, size_t size, size_t* magicBytes = nullptr);

// Size in bytes, header byte included, of the frame whose header is `header`; 0 when the
// header is not a valid storage-format frame header.
uint32_t AmrFrameBytes(AmrKind kind, uint8_t header);

constexpr uint32_t AmrSampleRate(AmrKind kind) {
    return kind == AmrKind::kWideband ? 16000 : 8000;
}
constexpr uint32_t AmrFramesPerPacket(AmrKind kind) {
    return kind == AmrKind::kWideband ? 320 : 160;
}
// Largest frame of each kind.
constexpr uint32_t AmrMaxFrameBytes(AmrKind kind) {
    return kind == AmrKind::kWideband ? 61 : 32;
}

}  // namespace ddat
