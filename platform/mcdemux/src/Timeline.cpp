#include "Timeline.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Silence.h"

namespace mcdemux {

namespace {
constexpr size_t kMaxCarry = 64 * 1024;  // bytes that never became a frame: junk
constexpr size_t kCompactOut = 256 * 1024;
}  // namespace

Timeline::Timeline(Memory* memory, Syntax syntax)
    : syntax_(syntax),
      need_(HeaderSize(syntax)),
      framed_(need_ > 0),
      out_(Allocator<uint8_t>(memory)),
      carry_(Allocator<uint8_t>(memory)),
      held_(Allocator<uint8_t>(memory)),
      frames_(Allocator<Frame>(memory)),
      model_(Allocator<uint8_t>(memory)),
      silence_(Allocator<uint8_t>(memory)) {}

void Timeline::Reset() {
    out_.clear();
    out_pos_ = 0;
    carry_.clear();
    carry_damaged_ = false;
    held_.clear();
    held_samples_ = 0;
    silence_owed_ = 0;
    served_ = 0;
    pending_ = false;
    clock_.Reset();
    report_ = Report();
}

void Timeline::Consume(size_t n) {
    out_pos_ += n < ready_size() ? n : ready_size();
    if (out_pos_ == out_.size()) {
        out_.clear();
        out_pos_ = 0;
    } else if (out_pos_ >= kCompactOut) {
        out_.erase(out_.begin(), out_.begin() + long(out_pos_));
        out_pos_ = 0;
    }
}

void Timeline::Append(Vec<uint8_t>* to, const uint8_t* p, size_t n) {
    to->insert(to->end(), p, p + n);
}

// Silence goes out only once real frames follow it: a gap at the very end is no audio.
void Timeline::PaySilence() {
    for (; silence_owed_ > 0; --silence_owed_) Append(&out_, silence_.data(), silence_.size());
}

void Timeline::FlushHeld() {
    if (!held_.empty()) {
        PaySilence();
        Append(&out_, held_.data(), held_.size());
    }
    served_ += held_samples_;
    held_.clear();
    held_samples_ = 0;
}

void Timeline::Emit(const uint8_t* w, const Frame& f, Vec<uint8_t>* to) {
    PaySilence();
    Append(to, w + f.offset, f.size);
    if (to == &held_)
        held_samples_ += f.samples;
    else
        served_ += f.samples;
}

void Timeline::Walk(const uint8_t* w, size_t n, size_t carried, bool damaged, bool final) {
    frames_.clear();
    broken_ = false;
    size_t pos = 0;
    while (pos < n && n - pos >= need_) {
        FrameInfo f;
        if (ParseHeader(syntax_, w + pos, n - pos, &f) && Ours(f)) {
            if (f.size == 0) {  // free format: sizes are not in the headers
                framed_ = false;
                return;
            }
            const size_t end = pos + f.size;
            if (f.size >= need_) {
                if (end > n) break;  // the rest comes with the next PES
                const bool suspect =
                    (pos < carried && carry_damaged_) || (end > carried && damaged);
                bool whole = true;
                // A frame that touches damage is whole when the next one starts where it ends.
                if (suspect && end < n) {
                    if (n - end < need_) {
                        if (!final) break;
                    } else {
                        whole = ParseHeader(syntax_, w + end, n - end, nullptr);
                    }
                }
                if (whole) {
                    if (rate_ == 0 && f.timed) rate_ = f.rate;
                    if (model_.empty() && f.timed) {
                        model_.assign(w + pos, w + end);
                        model_info_ = f;
                        clock_.SetRate(rate_, f.samples);
                    }
                    const uint32_t samples = f.timed && f.rate == rate_ ? f.samples : 0;
                    frames_.push_back(Frame{pos, f.size, samples, broken_, pos < carried});
                    if (suspect) ++report_.kept;
                    pos = end;
                    continue;
                }
            }
        }
        // No whole frame here: lost or spoilt bytes, or junk before the first frame.
        if (damaged || (pos < carried && carry_damaged_)) broken_ = true;
        const long next = FindFrame(syntax_, w + pos + 1, n - pos - 1, nullptr);
        // Without another frame, the last bytes may still begin a header.
        size_t to = next >= 0 ? pos + 1 + size_t(next) : n - (need_ - 1);
        if (to <= pos) to = pos + 1;
        report_.dropped += to - pos;
        pos = to;
        if (next < 0) break;
    }
    rest_ = pos < n ? pos : n;
}

// A header of this stream's kind: what looks like a header in other data mostly is not.
bool Timeline::Ours(const FrameInfo& f) const {
    if (model_.empty()) return true;
    if (f.rate != model_info_.rate || f.layer != model_info_.layer) return false;
    // E-AC-3 dependent substreams may follow an AC-3 core.
    return f.eac3 == model_info_.eac3 || !f.timed;
}

void Timeline::Fill(int64_t pts, int64_t at) {
    if (!clock_.following() || rate_ == 0) return;
    const int64_t gap = clock_.Ahead(pts, at);
    if (gap <= 0) return;
    if (!silence_tried_) {
        silence_tried_ = true;
        if (!MakeSilentFrame(syntax_, model_.data(), model_.size(), &silence_, &silence_samples_))
            silence_.clear();
    }
    const int64_t fs = silence_.empty() ? 0 : int64_t(silence_samples_);
    if (fs > 0 && 2 * gap < fs) return;
    report_.gap_ms = gap * 1000 / rate_;
    // A longer gap is two recordings joined, not lost audio.
    if (fs == 0 || gap > kMaxFillSeconds * rate_) {
        report_.unfilled = true;
        return;
    }
    const int64_t k = (gap + fs / 2) / fs;
    silence_owed_ += k;
    served_ += k * fs;
    report_.silent = uint64_t(k);
}

void Timeline::Take(const uint8_t* data, size_t size, int64_t pts, bool damaged) {
    report_ = Report();
    if (!framed_) {
        Append(&out_, data, size);
        return;
    }
    const size_t carried = carry_.size();
    const uint8_t* w = data;
    size_t n = size;
    if (carried) {
        Append(&carry_, data, size);
        w = carry_.data();
        n = carry_.size();
    }
    Walk(w, n, carried, damaged, false);
    if (!framed_) {  // the stream cannot be followed frame by frame: as it comes
        FlushHeld();
        Append(&out_, w, n);
        held_.clear();
        carry_.clear();
        return;
    }
    // A PTS belongs to the first frame that begins in its PES: with none, it places nothing.
    bool begins = false;
    for (const Frame& f : frames_) begins = begins || !f.earlier;
    if (!begins) pts = -1;
    if (pts >= 0) {
        int64_t earlier = 0;
        for (const Frame& f : frames_)
            if (f.earlier) earlier += f.samples;
        // A damaged PES may be the first sign of PES packets lost before it; a timestamp
        // ahead of the frames served is the only sign of a PES lost without trace.
        const int64_t at = served_ + held_samples_ + earlier;
        bool lost = pending_ || damaged;
        if (!lost && clock_.following() && rate_) {
            const int64_t ahead = clock_.Ahead(pts, at);
            lost = ahead > clock_.tolerance() && ahead <= kMaxFillSeconds * rate_;
        }
        if (lost) Fill(pts, at);
        FlushHeld();
        size_t i = 0;
        for (; i < frames_.size() && frames_[i].earlier; ++i) Emit(w, frames_[i], &out_);
        clock_.Follow(pts, served_, lost);
        pending_ = false;
        for (; i < frames_.size(); ++i) Emit(w, frames_[i], frames_[i].tail ? &held_ : &out_);
    } else {
        // Until a timestamp places the gap, what comes after it waits.
        for (const Frame& f : frames_) Emit(w, f, pending_ || f.tail ? &held_ : &out_);
    }
    if (damaged || broken_) pending_ = true;
    if (rate_ && held_samples_ > kMaxFillSeconds * rate_) {
        FlushHeld();
        pending_ = false;
    }
    // What is left begins a frame that the next PES completes.
    carry_damaged_ = rest_ < carried ? carry_damaged_ || damaged : damaged;
    if (w == carry_.data())
        carry_.erase(carry_.begin(), carry_.begin() + long(rest_));
    else
        carry_.assign(w + rest_, w + n);
    if (carry_.size() > kMaxCarry) {
        report_.dropped += carry_.size();
        carry_.clear();
    }
}

void Timeline::Finish() {
    report_ = Report();
    if (!framed_) return;
    if (!carry_.empty())
        Walk(carry_.data(), carry_.size(), carry_.size(), false, true);
    else
        frames_.clear();
    FlushHeld();
    for (const Frame& f : frames_) Emit(carry_.data(), f, &out_);
    carry_.clear();
    served_ -= silence_owed_ * int64_t(silence_samples_);  // no audio followed that gap
    silence_owed_ = 0;
    pending_ = false;
}

}  // namespace mcdemux
