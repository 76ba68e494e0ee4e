// One trace site: caches whether its category traces at its level, and asks the host's trace
// facility again only when the trace configuration has changed (its change count moved). Declare it
// static at the site so the cache lives for the process; text is composed only when the site is
// enabled:
//
//     static Utilities::TraceSite sSite("appleaudiotoolbox", 6);
//     if (sSite.Enabled()) sSite.Write(ComposeText());
//
// or DD_TRACE("appleaudiotoolbox", 6, ComposeText()).
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <string_view>

#include "host/moxcore/Debug.h"

namespace Utilities {

class TraceSite {
public:
    constexpr TraceSite(const char* category, int level) : mCategory(category), mLevel(level) {}
    TraceSite(const TraceSite&) = delete;
    TraceSite& operator=(const TraceSite&) = delete;

    bool Enabled() {
        const std::uint64_t now = moxcore::debug::TraceChangeCount();
        std::uint64_t seen = mState.load(std::memory_order_acquire);
        if (seen != kNeverSeen && (seen >> 1) == now) return (seen & 1) != 0;
        // The answer is at least as new as the count read before it. The count and the answer
        // are stored together, and never over a newer count, so a thread that asked before a
        // change cannot leave its stale answer behind.
        const bool enabled = moxcore::debug::TraceEnabled(mCategory, mLevel, true);
        const std::uint64_t mine = (now << 1) | (enabled ? 1 : 0);
        while ((seen == kNeverSeen || (seen >> 1) < now) &&
               !mState.compare_exchange_weak(seen, mine, std::memory_order_acq_rel))
            ;
        return enabled;
    }

    void Write(std::string_view text) const { moxcore::debug::Trace(mLevel, mCategory, text); }
    void Write(std::u16string_view text) const { moxcore::debug::Trace(mLevel, mCategory, text); }

    const char* Category() const { return mCategory; }
    int Level() const { return mLevel; }

private:
    // The change count last seen (upper 63 bits) and the answer for it (bit 0).
    static constexpr std::uint64_t kNeverSeen = std::numeric_limits<std::uint64_t>::max();

    const char* mCategory;
    int mLevel;
    std::atomic<std::uint64_t> mState{kNeverSeen};
};

}  // namespace Utilities

// Traces text (any expression Write accepts) at a site of its own; text is evaluated only
// when the site is enabled.
#define DD_TRACE(category, level, text)                                  \
    do {                                                                 \
        static ::Utilities::TraceSite ddTraceSite_((category), (level)); \
        if (ddTraceSite_.Enabled()) ddTraceSite_.Write(text);            \
    } while (0)
