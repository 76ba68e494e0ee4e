// The input a command reads: a path, or '-' for standard input, which is copied to a
// temporary file first (the Decoder opens files by path) and removed afterwards.
#pragma once

#include <memory>
#include <string>

#include "Signals.h"

namespace divarado {

class InputCopy {
public:
    InputCopy() = default;
    ~InputCopy();
    InputCopy(const InputCopy&) = delete;
    InputCopy& operator=(const InputCopy&) = delete;

    // Copies standard input into a new file in the temporary directory, named with extension
    // (when not empty) so that recognition has its hint; false with the reason in why.
    bool Make(const std::string& extension, std::string& why);
    const std::string& Path() const { return mPath; }

private:
    std::string mPath;
    RemovedOnSignal mOnSignal;
};

// A usable --type value: up to 8 letters and digits.
bool IsExtension(const std::string& text);

}  // namespace divarado
