#include "formats/RawDataBlock.h"

namespace ddat {

bool FindAacEnd(const std::vector<uint8_t>& block, size_t* endBit) {
    size_t last = block.size();
    while (last > 0 && block[last - 1] == 0) --last;
    if (last == 0) return false;
    const uint8_t tail = block[last - 1];
    unsigned lowest = 0;
    while (((tail >> lowest) & 1) == 0) ++lowest;
    const size_t after = last * 8 - lowest;  // one past the block's last set bit
    if (after < 3) return false;
    for (size_t i = after - 3; i < after; ++i)
        if (((block[i / 8] >> (7 - i % 8)) & 1) == 0) return false;
    *endBit = after - 3;
    return true;
}

bool InsertBeforeAacEnd(std::vector<uint8_t>& block, const BitWriter& elements) {
    size_t end = 0;
    if (!FindAacEnd(block, &end)) return false;
    BitWriter w;
    w.Append(block.data(), end);
    w.Append(elements);
    w.Put(kAacIdEnd, 3);
    block = w.Take();
    return true;
}

namespace {

// individual_channel_stream of silence: global_gain, an ics_info of one long window (sine
// shape) with max_sfb 0 and no prediction, so no sections, scalefactors or spectral data; no
// pulse, TNS or gain control data.
void PutSilentChannel(BitWriter& w) {
    w.Put(100, 8);  // global_gain
    w.Put(0, 1);    // ics_reserved_bit
    w.Put(0, 2);    // window_sequence: ONLY_LONG_SEQUENCE
    w.Put(0, 1);    // window_shape
    w.Put(0, 6);    // max_sfb
    w.Put(0, 1);    // predictor_data_present
    w.Put(0, 3);    // pulse, TNS and gain control data present
}

}  // namespace

std::vector<uint8_t> SilentAacBlock(unsigned channelConfig) {
    // The elements of each configuration, in the order the standard gives them.
    static const char* const kElements[] = {"", "S", "C", "SC", "SCS", "SCC", "SCCL", "SCCCL"};
    if (channelConfig < 1 || channelConfig > 7) return {};
    BitWriter w;
    unsigned sce = 0, cpe = 0, lfe = 0;  // element_instance_tag of each kind
    for (const char* e = kElements[channelConfig]; *e; ++e) {
        if (*e == 'C') {
            w.Put(kAacIdCpe, 3);
            w.Put(cpe++, 4);
            w.Put(0, 1);  // common_window
            PutSilentChannel(w);
            PutSilentChannel(w);
        } else {
            w.Put(*e == 'S' ? kAacIdSce : kAacIdLfe, 3);
            w.Put(*e == 'S' ? sce++ : lfe++, 4);
            PutSilentChannel(w);
        }
    }
    w.Put(kAacIdEnd, 3);
    return w.Take();
}

}  // namespace ddat
