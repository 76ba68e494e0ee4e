#include "encoders/AacEncoderFill.h"

#include <algorithm>

#include "formats/RawDataBlock.h"

namespace ddat {
namespace {

constexpr uint8_t kFillByte = 0xA5;  // '10100101'

}  // namespace

bool AppendAacFill(std::vector<uint8_t>& block, size_t size) {
    size_t end = 0;
    if (!FindAacEnd(block, &end)) return false;
    // The block's bits after the fill: what it has, the END element, the alignment.
    if (size * 8 < end + 3) return false;
    size_t room = size * 8 - (end + 3);
    // fill_element: ID (3 bits), count (4), esc_count (8) when count is 15; then cnt bytes of
    // extension_payload: EXT_FILL (4 bits 0) and its fill nibble (4 bits 0), then fill bytes.
    BitWriter fill;
    while (room >= 7 + 8) {
        size_t cnt;
        if (room >= 15 + 8 * 15) {
            cnt = std::min<size_t>(269, (room - 15) / 8);
            fill.Put(kAacIdFil, 3);
            fill.Put(15, 4);
            fill.Put(uint32_t(cnt - 14), 8);
            room -= 15 + 8 * cnt;
        } else {
            cnt = std::min<size_t>(14, (room - 7) / 8);
            fill.Put(kAacIdFil, 3);
            fill.Put(uint32_t(cnt), 4);
            room -= 7 + 8 * cnt;
        }
        fill.Put(0, 8);
        for (size_t i = 1; i < cnt; ++i) fill.Put(kFillByte, 8);
    }
    if (fill.Bits() == 0) return false;
    return InsertBeforeAacEnd(block, fill);
}

}  // namespace ddat
