/*
 * Cuts the input into blocks of 64 samples, runs them through each channel's QMF bank and, once a
 * frame's 32 slots and the 8 after it are there, encodes the frame and queues its fill element for
 * Pop. Each frame's grid decides where the next one starts, and its harmonics and coding state are
 * the reference for the next, so frames must be coded in order.
 */
#include "encoders/sbr/SbrEncoder.h"

#include <algorithm>

namespace ddat::sbr {
namespace {

constexpr uint32_t kIdFil = 6;
constexpr uint32_t kExtSbrData = 13;
// The most payload a fill element carries: 15 + 255 - 1 bytes.
constexpr size_t kMaxPayloadBytes = 269;
constexpr float kPcmScale = 32768.0f;  // the decoder's QMF works on 16-bit PCM levels

}  // namespace

SbrEncoder::SbrEncoder(double rate, uint32_t channels, const HeaderParams& header, uint32_t delay)
    : rate_(rate), channels_(channels), header_(header), delay_(delay), ch_(channels) {
    valid_ = BuildTables(rate_, header_, &tables_);
    Reset();
}

void SbrEncoder::Reset() {
    for (Channel& c : ch_) {
        c.qmf.Reset();
        c.pending.clear();
        // Two empty slots take the place of a previous frame, so the first frame is coded after 40
        // slots: 2560 samples, the delay included.
        c.slots.assign(2, QmfSlot{});
        c.harmonic.clear();
    }
    state_ = ElementState{};
    frames_ = 0;
    tail_ = 0;
    start_ = 0;
    onsetAtStart_ = false;
    ready_.clear();
    PushSilence(delay_);
}

void SbrEncoder::Push(const float* const* planes, uint32_t frames) {
    Feed(planes, frames);
}

void SbrEncoder::PushSilence(uint32_t frames) {
    Feed(nullptr, frames);
}

void SbrEncoder::Feed(const float* const* planes, uint32_t frames) {
    for (uint32_t i = 0; i < frames; ++i) {
        for (uint32_t c = 0; c < channels_; ++c)
            ch_[c].pending.push_back(planes ? planes[c][i] * kPcmScale : 0.0f);
        if (ch_[0].pending.size() < kQmfBands) continue;
        for (Channel& c : ch_) {
            c.slots.emplace_back();
            c.qmf.Process(c.pending.data(), c.slots.back());
            c.pending.clear();
        }
        if (ch_[0].slots.size() == 2 + kSlotsPerFrame + kLookahead) EncodeFrame();
    }
}

void SbrEncoder::EncodeFrame() {
    std::vector<FrameSlots> frames;
    for (Channel& c : ch_) frames.push_back({c.slots.data() + 2});
    const std::vector<double> profile = HighBandProfile(frames, tables_);
    // FramePayload overwrites state_ and each channel's harmonic; a second attempt has to start
    // from these copies.
    const ElementState before = state_;
    std::vector<std::vector<int>> harmonics;
    for (const Channel& c : ch_) harmonics.push_back(c.harmonic);
    Grid grid = ChooseGrid(profile, tail_, start_, onsetAtStart_);
    BitWriter ps;
    // Asked once per frame: a second payload reuses ps.
    const bool hasPs = extension_ && extension_(&ps);
    BitWriter payload = FramePayload(frames, grid, hasPs ? &ps : nullptr);
    // Pathological input (full-scale steps in every band) can need more than a fill element
    // holds: then the cheapest grid, one envelope.
    if ((payload.Bits() + 7) / 8 > kMaxPayloadBytes) {
        state_ = before;
        for (size_t i = 0; i < ch_.size(); ++i) ch_[i].harmonic = harmonics[i];
        grid = OneEnvelope(start_);
        payload = FramePayload(frames, grid, hasPs ? &ps : nullptr);
    }
    start_ = grid.borders.back() - kTimeSlots;
    onsetAtStart_ = grid.endsOnOnset;
    // The slots before the next frame's first border.
    const int next = kSlotsPerFrame + 2 * start_;
    // A frame ending at time slot 18 gives start_ = 2 and next = 36, so this is the mean of slots
    // 34 and 35.
    tail_ = (profile[size_t(next - 1)] + profile[size_t(next - 2)]) / 2;
    ++frames_;

    // The fill element counts whole bytes of its payload.
    const size_t bytes = (payload.Bits() + 7) / 8;
    BitWriter element;
    element.Put(kIdFil, 3);
    if (bytes < 15) {
        element.Put(uint32_t(bytes), 4);
    } else {
        element.Put(15, 4);
        // The count less 14: 15 bytes give 1, and 269 give 255, the most that 8 bits hold.
        element.Put(uint32_t(bytes - 14), 8);
    }
    element.Append(payload);
    for (size_t i = payload.Bits(); i < bytes * 8; ++i) element.PutBit(0);
    ready_.push_back(std::move(element));

    // Keeps the frame's last two slots and the 8 of lookahead, so 32 new ones complete the next
    // frame. The pointers in frames are of no use after this.
    for (Channel& c : ch_) c.slots.erase(c.slots.begin(), c.slots.begin() + kSlotsPerFrame);
}

BitWriter SbrEncoder::FramePayload(const std::vector<FrameSlots>& frames, const Grid& grid,
                                   const BitWriter* ps) {
    std::vector<ChannelAnalysis> analysis;
    for (size_t i = 0; i < ch_.size(); ++i) {
        analysis.push_back(Analyse(frames[i], grid, tables_, ch_[i].harmonic));
        ch_[i].harmonic = analysis.back().harmonic;
    }
    BitWriter payload;
    payload.Put(kExtSbrData, 4);
    // A header on the first frame and then at least every 0.5 s, so that a decoder starting
    // within the stream waits no longer.
    const uint64_t interval = std::max<uint64_t>(1, uint64_t(0.5 * rate_ / 2048));
    // At 48000 Hz the interval is 11 frames, about 0.47 s; the minimum of 1 keeps the modulo from
    // dividing by zero.
    const bool header = frames_ % interval == 0;
    payload.Put(header, 1);
    if (header) WriteHeader(payload, header_);
    WriteElement(payload, analysis, grid, tables_, header_.ampRes, state_, ps);
    return payload;
}

bool SbrEncoder::Pop(BitWriter* element) {
    if (ready_.empty()) return false;
    *element = std::move(ready_.front());
    ready_.pop_front();
    return true;
}

}  // namespace ddat::sbr
