// Where a command's bytes go without harming what OUT names until the work succeeded: a new file
// beside OUT's regular file (links followed) that replaces it at the end, keeping its
// permissions; a device or pipe written in place; or standard output for '-'. The new file goes
// if the work fails or a signal ends it.
#pragma once

#include <cstdio>
#include <string>

#include "Signals.h"

namespace divarado {

class OutputFile {
public:
    explicit OutputFile(std::string path) : mPath(std::move(path)) {}
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Finds what OUT names and makes the new file, so that a folder that is missing, read-only
    // or not ours is found before any work; false with the reason in why.
    bool Prepare(std::string& why);
    // A regular file for a writer that takes a path (the Encoder's path form); Commit puts it
    // where OUT says.
    const std::string& StagingPath() const { return mTemp; }
    // Opens the bytes' destination for Write: the new file, the device, or standard output.
    bool Open();
    bool Write(const void* data, std::size_t size);
    bool Commit();

private:
    std::string mPath;
    std::string mTarget;  // the regular file OUT names, or OUT itself when written in place
    std::string mTemp;    // what is written before Commit
    RemovedOnSignal mTempOnSignal;
    bool mInPlace = false;
    bool mHasMode = false;
    unsigned mMode = 0;
    std::FILE* mStream = nullptr;
    bool mCommitted = false;
};

}  // namespace divarado
