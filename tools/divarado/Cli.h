// What every command shares: exit statuses, reporting errors, how a command is declared to the
// argument parser, and the values its options take (counts, times).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace CLI {
class App;
}

namespace divarado {

enum ExitStatus : int {
    kExitSuccess = 0,
    kExitFailed = 1,    // an operation failed
    kExitBadUsage = 2,  // the command line is wrong
};

// "kResultUnsupportedFormat (34)", or "result 17" for a number that is no result code.
std::string ResultText(int result);
// A short explanation of a result code.
const char* ResultMeaning(int result);

// "divarado: FILE: WHAT: kResult... (N): meaning" on standard error.
void ReportResult(const std::string& file, const std::string& what, int result);
// "divarado: FILE: message" (file may be empty) on standard error.
void ReportError(const std::string& file, const std::string& message);
// Reports a usage error with a pointer to the command's help; returns kExitBadUsage.
int UsageError(const std::string& command, const std::string& message);

// A command as the parser knows it: its options are bound to values that run reads once the
// whole command line is parsed. extraArgument says what one positional argument too many is.
struct Command {
    CLI::App* app = nullptr;
    std::function<int()> run;
    std::string extraArgument = "unexpected argument";
};

// -q: no progress bar and no notes.
void SetQuiet(bool quiet);
bool Quiet();

// The command's help is this text (the parser's own layout is not used).
void SetHelpText(CLI::App& app, const char* text);

// A whole non-negative decimal number, or nothing.
std::optional<std::int64_t> ParseCount(std::string_view text);

// A position or length: a bare integer is frames (when framesAllowed), else a time in seconds
// ("1.5", "1.5s") or [HH:]MM:SS[.fraction], held exactly as a decimal fraction of a second.
struct TimeValue {
    bool isFrames = false;
    std::int64_t frames = 0;
    std::int64_t numerator = 0;    // seconds = numerator / denominator
    std::int64_t denominator = 1;  // a power of ten
    // Frames at rate Hz, rounded to the nearest frame.
    std::int64_t FramesAt(int rate) const;
};
std::optional<TimeValue> ParseTime(std::string_view text, bool framesAllowed);

// The commands, each added to the top-level parser.
Command AddInfo(CLI::App& parent);
Command AddDecode(CLI::App& parent);
Command AddDemo(CLI::App& parent);
Command AddEncode(CLI::App& parent);
Command AddCaps(CLI::App& parent);
Command AddFormats(CLI::App& parent);

}  // namespace divarado
