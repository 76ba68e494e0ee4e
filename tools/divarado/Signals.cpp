#include "Signals.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace divarado {

namespace {

// Every signal whose default ends the process. The ones that come from outside are held back
// while a file is being registered; the faults cannot be (a held fault ends the process at
// once), and are handled only where nothing else (a sanitizer) handles them.
constexpr int kFromOutside[] = {SIGHUP,    SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2,
                                SIGPIPE,   SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ,
                                SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};
constexpr int kFaults[] = {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};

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
    for (int s : kFromOutside) sigaddset(&set, s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&set, s);
    return set;
}

void Install(int signal, const struct sigaction& action) {
    struct sigaction old {};
    // A signal the parent chose to ignore stays ignored (nohup, a shell's background job), and
    // one that another part of the process handles stays its.
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_DFL &&
        !(old.sa_flags & SA_SIGINFO))
        sigaction(signal, &action, nullptr);
}

}  // namespace

void InstallSignalCleanup() {
    struct sigaction action {};
    action.sa_handler = RemoveAndDie;
    action.sa_mask = Mask();
    for (int s : kFromOutside) Install(s, action);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) Install(s, action);
    for (int s : kFaults) Install(s, action);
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
