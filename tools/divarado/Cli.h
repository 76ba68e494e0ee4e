// What every command shares: exit statuses, reporting errors, parsing numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace divarado {

enum ExitStatus : int {
    kExitSuccess = 0,
    kExitFailed = 1,    // an operation failed
    kExitBadUsage = 2,  // the command line is wrong
};

using Args = std::vector<std::string>;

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

bool IsHelp(std::string_view arg);

// A whole non-negative decimal number, or nothing.
std::optional<std::int64_t> ParseCount(std::string_view text);

// The commands. args are what follows the command's name.
int RunInfo(const Args& args);
int RunDecode(const Args& args);
int RunDemo(const Args& args);

extern const char kInfoHelp[];
extern const char kDecodeHelp[];
extern const char kDemoHelp[];

}  // namespace divarado
