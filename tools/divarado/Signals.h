// Files the tool makes on the way to its output (the temporary beside OUT, the Encoder's own
// file, the copy of standard input) go when a signal ends the process: every signal whose
// default action ends it (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ, SIGUSR1 ...)
// removes every file registered here, then ends the process as the signal would have.
#pragma once

#include <string>

namespace divarado {

void InstallSignalCleanup();

// Registers path (it need not exist yet) for as long as it lives.
class RemovedOnSignal {
public:
    RemovedOnSignal() = default;
    explicit RemovedOnSignal(const std::string& path) { Set(path); }
    ~RemovedOnSignal() { Clear(); }
    RemovedOnSignal(const RemovedOnSignal&) = delete;
    RemovedOnSignal& operator=(const RemovedOnSignal&) = delete;

    void Set(const std::string& path);
    void Clear();

private:
    int mSlot = -1;
};

// Holds the signals back while it lives, so that a file made meanwhile is registered before a
// signal can end the process.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
};

}  // namespace divarado
