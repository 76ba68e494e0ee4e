#include "encoders/RateLoop.h"

#include <algorithm>
#include <cmath>

#include "encoders/AacEncoderFill.h"
#include "encoders/LavcAacCore.h"
#include "formats/RawDataBlock.h"

namespace ddat {
namespace {

constexpr double kUnbounded = 1e12;
// Packets over which the core is steered back to the aim: slowly, for the core's own control
// follows its rate from packet to packet, and a rate that chases each packet's deviation makes
// it search each block over and over (half as fast again on noise); what the steering leaves,
// the fallback, the stuffing and the bounds take.
constexpr double kReservoirSteer = 128;
constexpr double kTotalSteer = 128;
// A packet may come out this much above what the core was asked for.
constexpr double kCoreSwing = 1.5;
// Packets over which a boost is paid back: soon enough that a click every few packets does
// not run the reservoir down.
constexpr double kPayback = 8;

}  // namespace

RateLoop::RateLoop(uint32_t mode, double bitRate, double sampleRate, uint32_t framesPerPacket,
                   uint32_t channels)
    : mode_(mode),
      mean_(bitRate * framesPerPacket / sampleRate),
      packetSeconds_(framesPerPacket / sampleRate) {
    if (mode_ == 0)
        reservoir_.emplace(bitRate, sampleRate, framesPerPacket, AacBufferChannels(channels));
    // The most packets that begin within a second.
    windowPackets_ = uint32_t(std::ceil(1.0 / packetSeconds_));
}

double RateLoop::Margin() const {
    return reservoir_
               ? std::min(reservoir_->Capacity() / 2, std::max(mean_, reservoir_->Capacity() / 8))
               : 0;
}

double RateLoop::Aim() const {
    return mode_ == 2 ? 0.985 : 1.0;
}

double RateLoop::CoreBitRate(double sideBits) const {
    if (mode_ == 3) return 0;
    double want = Aim() * mean_;
    if (reservoir_)
        want += (reservoir_->Level() - reservoir_->Capacity() / 2) / kReservoirSteer;
    else
        want -= (total_ - Aim() * mean_ * double(packets_)) / kTotalSteer;
    want -= debt_ / kPayback;
    // Within what the packet may take, with the swing the core's packets have.
    want = std::min(want, MostBits() / kCoreSwing);
    want = std::clamp(want - kHeaderBits - sideBits, 0.25 * mean_, 3.0 * mean_);
    return want / packetSeconds_;
}

double RateLoop::LimitBits() const {
    if (reservoir_) return reservoir_->MostBits();
    // A second's bound, 2% below it, less the packets before this one that a second holds
    // with it.
    if (mode_ == 2) return std::max(0.0, 0.98 * 1.3 * mean_ / packetSeconds_ - windowBits_);
    return kUnbounded;
}

double RateLoop::MostBits() const {
    // Where the core cannot come down to what the steering asks (its search has a floor), the
    // fallback's packet: in mode 0 before the reservoir sinks more than a little below half,
    // else before the running total passes the aim by 1% (and two packets, early on).
    if (mode_ == 3) return kUnbounded;
    // Mode 2 holds the running total at the rate itself at most (half a packet over, early on).
    // A boost still to pay back lowers the reservoir (raises the total) as planned.
    const double soft =
        debt_ + (reservoir_   ? reservoir_->MostBits() - reservoir_->Capacity() / 2 + Margin()
                 : mode_ == 2 ? mean_ * double(packets_ + 1) + 0.5 * mean_ - total_
                              : 1.01 * mean_ * double(packets_ + 1) + 2 * mean_ - total_);
    return std::max(0.0, std::min(soft, LimitBits()));
}

double RateLoop::LeastBits() const {
    if (reservoir_) {
        // The buffer's bound; and, where the core cannot fill the packets (sparse content),
        // stuffing before the reservoir rises more than a little above half: the stream's rate
        // then stays the target's from its first seconds on.
        return std::max(reservoir_->LeastBits(),
                        reservoir_->MostBits() - reservoir_->Capacity() / 2 - Margin());
    }
    if (mode_ == 3) return 0;
    // The running total at least 1% below the aim (and two packets, early on).
    return std::max(0.0, 0.99 * Aim() * mean_ * double(packets_ + 1) - 2 * mean_ - total_);
}

double RateLoop::BoostBits() const {
    if (mode_ == 3) return kUnbounded;
    // None where the core has not kept to the plan (the reservoir or the total where the
    // steering and the boosts owed put it, within half the margin or a packet): its search is
    // at its floor, and what a boost lends would not come back.
    const double behind =
        reservoir_ ? reservoir_->Capacity() / 2 - debt_ - reservoir_->Level() - Margin() / 2
                   : total_ - debt_ - Aim() * mean_ * double(packets_) - mean_;
    return behind > 0 ? 0 : DeepBits();
}

double RateLoop::DeepBits() const {
    if (mode_ == 3) return kUnbounded;
    const double most =
        reservoir_ ? reservoir_->MostBits() - reservoir_->Capacity() / 8 : MostBits() + 2 * mean_;
    return std::max(0.0, std::min(most, LimitBits()));
}

void RateLoop::Commit(double bits, double extra) {
    if (bits > LimitBits() + 0.5) ++overruns_;
    debt_ += extra - debt_ / kPayback;
    if (reservoir_) reservoir_->Take(bits);
    total_ += bits;
    ++packets_;
    if (mode_ == 2) {
        window_.push_back(bits);
        windowBits_ += bits;
        while (window_.size() >= windowPackets_) {
            windowBits_ -= window_.front();
            window_.pop_front();
        }
    }
}

std::vector<uint8_t> MakeRatedPacket(RateLoop& loop, CorePackets& made, const BitWriter* side,
                                     size_t maxBytes, const std::vector<uint8_t>& silent) {
    const double sideBits = side ? double(side->Bits()) : 0;
    const double most = loop.MostBits() - RateLoop::kHeaderBits - sideBits;
    const std::vector<uint8_t>&primary = made.primary, &fallback = made.fallback;
    const bool boost =
        made.boost.size() > primary.size() &&
        double(made.boost.size()) * 8 <= loop.BoostBits() - RateLoop::kHeaderBits - sideBits;
    const double extra = boost ? double(made.boost.size() - primary.size()) * 8 : 0;
    // A block of short windows holds an onset: its noise spreads before it, and the
    // fallback's half rate there costs more than the reservoir it saves.
    const double primaryMost =
        made.transient ? std::max(most, loop.DeepBits() - RateLoop::kHeaderBits - sideBits) : most;
    std::vector<uint8_t>& chosen =
        boost ? made.boost
        : primary.size() * 8 > primaryMost && !fallback.empty() && fallback.size() < primary.size()
            ? made.fallback
            : made.primary;
    std::vector<uint8_t> block = std::move(chosen);
    // Where even that breaks the mode's bound, silence: a dropped block, not a broken stream.
    if (block.size() * 8 > loop.LimitBits() - RateLoop::kHeaderBits - sideBits && !silent.empty())
        block = silent;
    if (side) InsertBeforeAacEnd(block, *side);
    const double least = loop.LeastBits() - RateLoop::kHeaderBits;
    if (block.size() * 8 < least) {
        // Two bytes above the least: the elements may fall that short of the size asked.
        const double room = std::max(0.0, loop.MostBits() - RateLoop::kHeaderBits) / 8;
        const size_t want = std::min({maxBytes, size_t(std::ceil(least / 8)) + 2, size_t(room)});
        AppendAacFill(block, want);
    }
    loop.Commit(double(block.size()) * 8 + RateLoop::kHeaderBits, extra);
    return block;
}

}  // namespace ddat
