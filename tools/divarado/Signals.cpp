#include "Signals.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace divarado {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};

// A fixed table, so that the handler reads it without taking locks or allocating.
struct Slot {
    std::atomic<bool> used{false};
    char path[PATH_MAX];
};
Slot gSlots[8];

void RemoveAndDie(int signal) {
    for (Slot& slot : gSlots)
        if (slot.used.load(std::memory_order_acquire)) unlink(slot.path);
    // The signal is blocked while its handler runs: it ends the process as the handler returns.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

sigset_t Mask() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kSignals) sigaddset(&set, s);
    return set;
}

}  // namespace

void InstallSignalCleanup() {
    struct sigaction action {};
    action.sa_handler = RemoveAndDie;
    action.sa_mask = Mask();
    for (int s : kSignals) {
        struct sigaction old {};
        // A signal the parent chose to ignore stays ignored (nohup, a shell's background job).
        if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(s, &action, nullptr);
    }
}

void RemovedOnSignal::Set(const std::string& path) {
    Clear();
    if (path.empty() || path.size() >= PATH_MAX) return;
    SignalsHeld held;
    for (int i = 0; i < static_cast<int>(std::size(gSlots)); ++i) {
        if (gSlots[i].used.load(std::memory_order_relaxed)) continue;
        std::memcpy(gSlots[i].path, path.c_str(), path.size() + 1);
        gSlots[i].used.store(true, std::memory_order_release);
        mSlot = i;
        return;
    }
}

void RemovedOnSignal::Clear() {
    if (mSlot >= 0) gSlots[mSlot].used.store(false, std::memory_order_release);
    mSlot = -1;
}

// The tool is one thread; holds nest.
int gHeld = 0;

SignalsHeld::SignalsHeld() {
    const sigset_t set = Mask();
    if (gHeld++ == 0) sigprocmask(SIG_BLOCK, &set, nullptr);
}

SignalsHeld::~SignalsHeld() {
    const sigset_t set = Mask();
    if (--gHeld == 0) sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace divarado
