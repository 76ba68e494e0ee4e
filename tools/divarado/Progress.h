// A progress bar on standard error, drawn only when it is a terminal and the work has already
// taken a moment (short work shows nothing).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace divarado {

class Progress {
public:
    Progress(std::string label, std::int64_t total);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void Update(std::int64_t done);
    // Clears the bar (if one was drawn).
    void Finish();

private:
    using Clock = std::chrono::steady_clock;

    std::string mLabel;
    std::int64_t mTotal;
    bool mEnabled;
    bool mDrawn = false;
    Clock::time_point mStart;
    Clock::time_point mLastDraw;
};

}  // namespace divarado
