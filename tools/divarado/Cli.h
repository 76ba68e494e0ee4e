// What every command shares: exit statuses, reporting errors, how a command is declared to the
// argument parser, and the values its options take (counts, times).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
    Command(CLI::App* app, std::function<int()> run,
            std::string extraArgument = "unexpected argument")
        : app(app), run(std::move(run)), extraArgument(std::move(extraArgument)) {}

    CLI::App* app = nullptr;
    std::function<int()> run;
    std::string extraArgument;
    // For the shell's completion: the words an option (or, under "", the positional
    // argument) takes, space-separated; an option or argument not listed takes file names.
    std::vector<std::pair<std::string, std::string>> values;
};

// -q: no progress bar and no notes.
void SetQuiet(bool quiet);
bool Quiet();

// The command's help: head (its usage and what it does), then each of its options as its
// declaration describes it (names, value, and the description, whose lines break where it
// breaks them), then tail.
void SetHelpText(CLI::App& app, std::string head, std::string tail = "");

// A whole non-negative decimal number, or nothing.
std::optional<std::int64_t> ParseCount(std::string_view text);

// The commands, each added to the top-level parser.
Command AddInfo(CLI::App& parent);
Command AddDecode(CLI::App& parent);
Command AddDemo(CLI::App& parent);
Command AddEncode(CLI::App& parent);
Command AddCaps(CLI::App& parent);
Command AddFormats(CLI::App& parent);

}  // namespace divarado
