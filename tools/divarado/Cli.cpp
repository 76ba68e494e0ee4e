/*
 * Turns outcomes into messages on standard error and lays out the help pages and simple option
 * values that the commands share. Result codes pass through a name and a meaning before they are
 * printed, while usage errors also yield the exit status, so a command can return the call
 * directly. Help is built by a formatter installed on each parser app: it puts fixed text around
 * lines made from the options as they are declared at the time help is asked for. The quiet
 * setting is one flag for the whole process.
 */
#include "Cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>
#include <vector>

#include "DivaradoDudurIzudod/Results.h"

namespace divarado {

std::string ResultText(int result) {
    if (const char* name = DivaradoDudurIzudod::ResultName(result))
        return std::string(name) + " (" + std::to_string(result) + ")";
    return "result " + std::to_string(result);
}

// Returns string literals, so the pointer stays valid, and the default case means it is never
// null. ReportResult depends on that when it passes the result to %s.
const char* ResultMeaning(int result) {
    using namespace DivaradoDudurIzudod;
    switch (result) {
        case kResultSuccess:
            return "success";
        case kResultUnsupportedType:
            return "the file type is not supported";
        case kResultNoChannelLayout:
            return "the stream has no channel layout";
        case kResultGeneralError:
            return "the stream could not be examined";
        case kResultNoSampleRate:
            return "the stream has no sample rate";
        case kResultNoDecoder:
            return "there is no decoder for the stream's format";
        case kResultPermissionDenied:
            return "permission denied";
        case kResultInvalidChunk:
            return "the file is damaged (invalid chunk)";
        case kResultFileOpenFailed:
            return "the file could not be opened";
        case kResultUnsupportedFormat:
            return "the audio format is not supported";
        case kResultDecodeFailed:
            return "the audio could not be decoded";
        case kResultUnspecifiedError:
            return "the file could not be read";
        default:
            return "unknown result";
    }
}

void ReportResult(const std::string& file, const std::string& what, int result) {
    std::fprintf(stderr, "divarado: %s: %s: %s: %s\n", file.c_str(), what.c_str(),
                 ResultText(result).c_str(), ResultMeaning(result));
}

void ReportError(const std::string& file, const std::string& message) {
    if (file.empty())
        std::fprintf(stderr, "divarado: %s\n", message.c_str());
    else
        std::fprintf(stderr, "divarado: %s: %s\n", file.c_str(), message.c_str());
}

// The spaces move with the command name. "decode" gives "divarado decode: ..." and "Try 'divarado
// decode --help'", while an empty command gives "divarado: ..." and "Try 'divarado --help'".
int UsageError(const std::string& command, const std::string& message) {
    std::fprintf(stderr, "divarado%s%s: %s\nTry 'divarado %s%s--help'.\n",
                 command.empty() ? "" : " ", command.c_str(), message.c_str(), command.c_str(),
                 command.empty() ? "" : " ");
    return kExitBadUsage;
}

namespace {

// The option's value as its declaration names it, without the checks' descriptions that the
// parser appends to the type name (":INT in [1 - 4]").
std::string ValueName(const CLI::Option& option) {
    std::string name = option.get_type_name();
    // The parser lends its checks only to a caller that may change them.
    CLI::Option& checked = const_cast<CLI::Option&>(option);
    std::vector<std::string> checks;
    try {
        // The loop has no end condition of its own: get_validator throws OptionNotFound for the
        // first index past the last check, and that ends it.
        for (int i = 0;; ++i) checks.push_back(checked.get_validator(i)->get_description());
    } catch (const CLI::OptionNotFound&) {
    }
    // The descriptions were appended in order, so they are taken off from the last to the first.
    // For "N:INT in [1 - 4]" the 14 characters of the check and its colon go, which leaves "N".
    for (auto c = checks.rbegin(); c != checks.rend(); ++c)
        if (!c->empty() && name.ends_with(":" + *c)) name.resize(name.size() - c->size() - 1);
    return name;
}

// "-o, --output OUT": the names a user types, then the value.
std::string OptionTitle(const CLI::Option& option) {
    std::string title;
    for (const std::string& n : option.get_snames()) title += (title.empty() ? "-" : ", -") + n;
    for (const std::string& n : option.get_lnames()) title += (title.empty() ? "--" : ", --") + n;
    // A flag has type size 0 and takes no value, so no value name follows it.
    if (option.get_type_size() != 0) title += " " + ValueName(option);
    return title;
}

// Replaces the parser's own help layout completely: the name and mode passed to make_help are
// ignored, and only mHead, the option lines and mTail appear.
class HelpText : public CLI::FormatterBase {
public:
    HelpText(std::string head, std::string tail) : mHead(std::move(head)), mTail(std::move(tail)) {}
    std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override {
        std::vector<const CLI::Option*> shown;
        for (const CLI::Option* option : app->get_options()) {
            // Positional arguments such as FILE, and options declared without a description, get
            // no line; a command's head text has to explain them.
            if (!option->nonpositional() || option->get_description().empty()) continue;
            // Every command's --help is the top level's to explain.
            if (option == app->get_help_ptr() && app->get_parent()) continue;
            shown.push_back(option);
        }
        // Descriptions start in one column, two spaces after the longest title.
        std::size_t column = 24;
        // The 4 covers the two-space indent and the two-space gap. Titles of up to 20 characters
        // keep column 24, while one of 25 moves the descriptions of the whole page to column 29.
        for (const CLI::Option* option : shown)
            column = std::max(column, OptionTitle(*option).size() + 4);
        std::string text = mHead;
        for (const CLI::Option* option : shown) {
            std::string line = "  " + OptionTitle(*option);
            // This only ever pads: column is at least two more than the length of the line here.
            line.resize(column, ' ');
            // A line break in a description is followed by spaces up to the column, so its
            // continuation lines start under the first one.
            for (char c : option->get_description())
                line += c == '\n' ? "\n" + std::string(column, ' ') : std::string(1, c);
            text += line + "\n";
        }
        return text + mTail;
    }

private:
    std::string mHead;
    std::string mTail;
};

}  // namespace

namespace {
// Notes printed before SetQuiet is called are not held back, so it has to be set before a command
// runs.
bool gQuiet = false;
}  // namespace

void SetQuiet(bool quiet) {
    gQuiet = quiet;
}

bool Quiet() {
    return gQuiet;
}

void SetHelpText(CLI::App& app, std::string head, std::string tail) {
    app.formatter(std::make_shared<HelpText>(std::move(head), std::move(tail)));
}

std::optional<std::int64_t> ParseCount(std::string_view text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars takes a minus sign, hence the test for negative values. A ptr short of end
    // catches trailing text, as in "12x", and ec catches overflow as well as text with no number
    // at its start, such as "+5" or " 5".
    if (text.empty() || ec != std::errc() || ptr != end || value < 0) return std::nullopt;
    return value;
}

}  // namespace divarado
