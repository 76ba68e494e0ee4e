// The frames of one audio stream as they are served: whole frames only, on the container's
// timeline. A damaged PES keeps the frames that are still whole; the time it lost becomes
// silent frames of the stream's own parameters, placed by the timestamps around the damage,
// so every later frame keeps its time. Only the incomplete last frame of the input goes.
#pragma once

#include <cstdint>

#include "Clock.h"
#include "FrameHeader.h"
#include "Memory.h"

namespace mcdemux {

class Timeline {
public:
    Timeline(Memory* memory, Syntax syntax);

    // One PES payload; pts in 90 kHz units or -1; damaged: the PES lost or spoilt bytes.
    void Take(const uint8_t* data, size_t size, int64_t pts, bool damaged);
    // Bytes of the stream were lost before the next PES.
    void Lost() { pending_ = true; }
    // The end of the input: frames held back go out; an incomplete frame is dropped.
    void Finish();
    void Reset();

    // Samples of the frames served so far (silence included), at rate().
    int64_t served() const { return served_; }
    uint32_t rate() const { return rate_; }

    const uint8_t* ready() const { return out_.data() + out_pos_; }
    size_t ready_size() const { return out_.size() - out_pos_; }
    void Consume(size_t n);

    // What the last Take did, for messages.
    struct Report {
        uint32_t kept = 0;      // whole frames of a damaged PES kept
        uint64_t dropped = 0;   // bytes that were no whole frame
        uint64_t silent = 0;    // silent frames put in
        int64_t gap_ms = 0;     // the gap they fill
        bool unfilled = false;  // a gap that was left (too long, or no silence for the stream)
    };
    const Report& report() const { return report_; }

private:
    struct Frame {
        size_t offset, size;
        uint32_t samples;
        bool tail;     // after lost bytes: placed before the next timestamp
        bool earlier;  // began in an earlier PES
    };
    static constexpr int64_t kMaxFillSeconds = 10;

    void Walk(const uint8_t* w, size_t n, size_t carried, bool damaged, bool final);
    void Emit(const uint8_t* w, const Frame& f, Vec<uint8_t>* to);
    void PaySilence();
    void FlushHeld();
    void Fill(int64_t pts, int64_t at);
    bool Ours(const FrameInfo& f) const;
    void Append(Vec<uint8_t>* to, const uint8_t* p, size_t n);

    Syntax syntax_;
    size_t need_;
    bool framed_;
    uint32_t rate_ = 0;
    Vec<uint8_t> out_;
    size_t out_pos_ = 0;
    Vec<uint8_t> carry_;  // bytes after the last whole frame
    bool carry_damaged_ = false;
    Vec<uint8_t> held_;  // whole frames after lost bytes, waiting for a timestamp
    int64_t held_samples_ = 0;
    Vec<Frame> frames_;
    Vec<uint8_t> model_;  // a whole frame of the stream, for the silence's parameters
    FrameInfo model_info_;
    Vec<uint8_t> silence_;
    uint32_t silence_samples_ = 0;
    bool silence_tried_ = false;
    int64_t silence_owed_ = 0;  // silent frames placed, written once real frames follow
    int64_t served_ = 0;        // samples of the frames served, at rate_
    bool pending_ = false;
    ClockFollower clock_;  // the timestamps, against where their frames were served
    size_t rest_ = 0;      // where Walk stopped
    bool broken_ = false;
    Report report_;
};

}  // namespace mcdemux
