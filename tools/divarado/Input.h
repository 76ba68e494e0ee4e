// The input a command reads: a path, or '-' for standard input, which is recognised from its
// first bytes and copied to a temporary file (the Decoder opens files by path) that is removed
// afterwards. The copy is bounded: standard input that never ends fills no disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Signals.h"

namespace CLI {
class App;
}

namespace divarado {

// What the commands that read '-' take about it.
struct StdinOptions {
    std::string type;                       // the extension its copy gets, as a hint to recognition
    std::string limit = "4G";               // the most bytes copied, as --stdin-limit spells it
    std::uint64_t limitBytes = 4ull << 30;  // set by CheckStdinOptions
};
// --type and --stdin-limit on app.
void AddStdinOptions(CLI::App& app, StdinOptions& options);
// Empty when the options suit the inputs, else the usage error: --type names no extension, or
// no input is '-' (a file's own name and bytes are what it is recognised from), or the limit is
// no size.
std::string CheckStdinOptions(StdinOptions& options, const std::vector<std::string>& inputs);

class InputCopy {
public:
    InputCopy() = default;
    ~InputCopy();
    InputCopy(const InputCopy&) = delete;
    InputCopy& operator=(const InputCopy&) = delete;

    // Copies standard input into a new file in the temporary directory, named with the
    // extension given, or else with the one its first bytes show; false with the reason in
    // why: a terminal, first bytes that the Decoder does not recognise, more than the limit.
    bool Make(const StdinOptions& options, std::string& why);
    const std::string& Path() const { return mPath; }

private:
    bool MakeFile(const std::string& extension, std::string& why);
    std::string mPath;
    RemovedOnSignal mOnSignal;
};

// The extension the kind of file that bytes begin with goes by, where its name matters to
// recognition or its start alone shows it; empty when the start shows no kind.
std::string ExtensionFromContent(const std::vector<std::uint8_t>& bytes);

}  // namespace divarado
