// Our rate control around libavcodec's AAC core, whose own control drifts (above the rate on
// speech, far below it on sparse content) and whose frames follow no buffer model. For each
// packet the loop says what to ask of the core, how many bits the packet may take at most (the
// encoder takes the core's fallback packet when the primary's is larger) and at least (it
// stuffs with fill elements up to that). Packets are counted as written: each with its 7-byte
// ADTS header. The modes:
//
//   0 constant     the ADTS buffer model (formats/AacBitReservoir.h): no frame takes more than
//                  the mean and the reservoir, none so few that the reservoir overflows; the
//                  core is steered to keep the reservoir half full, the fallback's packet
//                  taken where the core's would leave it more than an eighth below that, and
//                  packets stuffed where they would leave it more than an eighth above.
//   1 average      frames free; the core is steered to hold the running total at the rate,
//                  within 1% and two frames either way: the fallback's packet where the core's
//                  would take it above, fill elements where it falls below.
//   2 constrained  no span of a second above 1.3 times the rate; the running total steered to
//                  0.985 times the rate, kept from passing the rate, stuffed where it falls 1%
//                  and two frames below the aim.
//   3 quality      nothing: the core's quality decides.
//
// An attack block may take the boost core's packet (LavcAacCore.h) up to BoostBits; what it
// takes beyond the primary's is paid back over the next packets, the core asked for that much
// less, besides the steering.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "formats/AacBitReservoir.h"
#include "formats/BitWriter.h"

namespace ddat {

class RateLoop {
public:
    // A stream at bitRate (bits per second) in `mode`, of packets of framesPerPacket at
    // sampleRate, with `channels` channels (LFE included).
    RateLoop(uint32_t mode, double bitRate, double sampleRate, uint32_t framesPerPacket,
             uint32_t channels);

    // The bit rate (bits per second) to ask of the core for the next packet, whose other
    // elements (SBR data) take about `sideBits`.
    double CoreBitRate(double sideBits) const;
    // The most and the fewest bits the next packet may take, its header included: above the
    // most, the fallback's packet is taken when it is smaller; above the limit (the buffer, or
    // a second's bound), silence.
    double MostBits() const;
    double LimitBits() const;
    double LeastBits() const;
    // The most a block of short windows may take before the fallback's packet is taken: in
    // mode 0 down to an eighth of the reservoir, else two packets over the soft bound.
    double DeepBits() const;
    // The most an attack block's boosted packet may take: DeepBits, but nothing while the core
    // lags the plan.
    double BoostBits() const;
    // A packet of `bits`, its header included, went out, `extra` of them a boost to pay back.
    void Commit(double bits, double extra = 0);

    // The packets so far that took more than LimitBits (no silent block was at hand).
    uint64_t Overruns() const { return overruns_; }

    static constexpr double kHeaderBits = 56;

private:
    // The share of the rate the mode holds the running total at.
    double Aim() const;
    // Mode 0: how far the reservoir may stray from half full before the fallback is taken or
    // the packet stuffed.
    double Margin() const;

    uint32_t mode_;
    double mean_;  // bits a packet at the rate, header included
    double packetSeconds_;
    std::optional<AacBitReservoir> reservoir_;  // mode 0
    double total_ = 0;                          // bits so far
    uint64_t packets_ = 0;
    std::deque<double> window_;  // mode 2: the last packets of the second before the next
    double windowBits_ = 0;
    uint32_t windowPackets_ = 0;
    uint64_t overruns_ = 0;
    double debt_ = 0;  // boosted bits not yet paid back
};

// The packet a block becomes under the loop, committed to it: the primary core's raw data block,
// or the boost core's where there is one and it fits BoostBits, or the fallback's (when there
// is one) where the primary's would take more than the loop leaves room for (DeepBits for a
// transient block, else MostBits), or `silent`
// (formats/RawDataBlock.h's SilentAacBlock) where both would break its limit; `side` (SBR data, or
// nothing) put before its ID_END; fill elements up to what the loop asks at least, within maxBytes.
struct CorePackets;
std::vector<uint8_t> MakeRatedPacket(RateLoop& loop, CorePackets& made, const BitWriter* side,
                                     size_t maxBytes, const std::vector<uint8_t>& silent);

}  // namespace ddat
