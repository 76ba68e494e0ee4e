/*
 * Draws a one-line bar on stderr by rewriting the same line after a carriage return; the clock,
 * not the caller, sets how often, and Finish or the destructor erases it.
 */
#include "Progress.h"

#include <unistd.h>

#include <cstdio>
#include <utility>

#include "Cli.h"

namespace divarado {

namespace {
constexpr auto kDelay = std::chrono::milliseconds(500);
constexpr auto kInterval = std::chrono::milliseconds(100);
constexpr int kWidth = 30;
}  // namespace

Progress::Progress(std::string label, std::int64_t total)
    : mLabel(std::move(label)),
      mTotal(total),
      mEnabled(total > 0 && !Quiet() && isatty(STDERR_FILENO) == 1),
      mStart(Clock::now()),
      mLastDraw(mStart) {}

Progress::~Progress() {
    Finish();
}

void Progress::Update(std::int64_t done) {
    if (!mEnabled) return;
    const Clock::time_point now = Clock::now();
    if (now - mStart < kDelay || (mDrawn && now - mLastDraw < kInterval)) return;
    mLastDraw = now;
    mDrawn = true;
    // A quarter done gives 7 marks (7.5 cut), 23 spaces and 25%. The constructor enables drawing
    // only for a total above 0, so this never divides by zero.
    const double fraction = done >= mTotal ? 1.0 : done <= 0 ? 0.0 : double(done) / mTotal;
    const int filled = static_cast<int>(fraction * kWidth);
    std::fprintf(stderr, "\r%s [%.*s%*s] %3d%%", mLabel.c_str(), filled,
                 "##############################", kWidth - filled, "",
                 static_cast<int>(fraction * 100));
    std::fflush(stderr);
}

void Progress::Finish() {
    if (!mDrawn) return;
    // Makes the destructor's Finish do nothing after an explicit one.
    mDrawn = false;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
}

}  // namespace divarado
