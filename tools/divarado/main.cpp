// divarado: a command-line host for the library. It opens and decodes media files through
// the exported Decoder and the host's records, as the host does.
#include <CLI/CLI.hpp>
#include <iostream>
#include <string>
#include <string_view>

#include "Cli.h"
#include "Completion.h"
#include "DivaradoDudurIzudod/Version.h"
#include "LibraryErrors.h"
#include "Signals.h"
#include "host/moxcore/Debug.h"

namespace {

using namespace divarado;

// Stops at "Options:" so that the list of options can follow, with kHelpTail after it. The
// commands are listed by hand: a new one needs a line here as well as its entry in main's
// commands.
const char kHelpHead[] =
    "Usage: divarado [--trace CATEGORY:LEVEL]... COMMAND [ARGS]\n"
    "\n"
    "Commands:\n"
    "  info [--json] FILE...   describe the audio of each FILE: its tracks, start, timecode\n"
    "  decode FILE -o OUT ...  decode FILE to a WAV, AIFF, CAF or raw file\n"
    "  encode IN -o OUT ...    decode IN and encode it to AAC (ADTS) with the Encoder\n"
    "  caps FORMAT ...         what the Encoder takes for FORMAT (AAC, AAC1, AAC2)\n"
    "  formats [--json]        the file types and formats the platform writes and reads\n"
    "  demo                    decode a test signal of its own and check it; round-trip it\n"
    "                          through AAC-LC, HE-AAC and HE-AAC v2\n"
    "\n"
    "Options:\n";
const char kHelpTail[] =
    "\n"
    "Options take their value as '--option VALUE' or '--option=VALUE'.\n"
    "Categories: appleaudiotoolbox (readers, formats, the encoder), MCCallback (the MPEG-2\n"
    "demuxer), FFMPEGParser (the AVI demuxer), libav (FFmpeg's own log lines: 5 errors, 6\n"
    "warnings and information, 7 verbose, 8 debug).\n"
    "Exit status: 0 on success, 1 when an operation failed, 2 on bad usage.\n";

// The names SetTrace accepts, which the bash completion offers as well; '*' stands for every
// category. The help text above names them separately and has to be kept in step.
constexpr std::string_view kCategories[] = {"appleaudiotoolbox", "MCCallback", "FFMPEGParser",
                                            "libav", "*"};

// CATEGORY:LEVEL; false when it is not that.
bool SetTrace(std::string_view setting) {
    // Splits at the last colon: "libav:7" gives the category "libav" and the level "7".
    const std::size_t colon = setting.rfind(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view category = setting.substr(0, colon);
    const std::optional<std::int64_t> level = ParseCount(setting.substr(colon + 1));
    if (!level || *level > 8) return false;
    bool known = false;
    // An unlisted name is refused here, so a misspelt category becomes a usage error instead of a
    // setting without effect.
    for (std::string_view c : kCategories) known = known || c == category;
    if (!known) return false;
    moxcore::debug::SetTraceLevel(category, static_cast<int>(*level));
    return true;
}

// The parser's complaint in the words of this tool.
std::string UsageMessage(const CLI::App& app, const Command* command, const CLI::ParseError& e) {
    // Arguments nobody claimed, those left over in subcommands included. A leading dash makes the
    // first one an unknown option, except for a lone "-"; without a command it is taken for a
    // mistyped command name; otherwise the command's own wording introduces it.
    if (dynamic_cast<const CLI::ExtrasError*>(&e)) {
        const std::vector<std::string> extras = app.remaining(true);
        const std::string first = extras.empty() ? "" : extras.front();
        if (!first.empty() && first[0] == '-' && first != "-") return "unknown option " + first;
        if (!command) return "unknown command '" + first + "'";
        return command->extraArgument + (first.empty() ? "" : ": " + first);
    }
    const std::string text = e.what();
    // "--output: 1 required OUT missing" says "-o/--output needs OUT".
    constexpr std::string_view kRequired = ": 1 required ", kMissing = " missing";
    const std::size_t at = text.find(kRequired);
    if (at != std::string::npos && text.ends_with(kMissing)) {
        // In the example above, at is 8 and value 21; the text is 32 long and " missing" takes 8,
        // which leaves the 3 characters of "OUT".
        const std::size_t value = at + kRequired.size();
        std::string name = text.substr(0, at);
        if (name == "--output") name = "-o/--output";
        return name + " needs " + text.substr(value, text.size() - value - kMissing.size());
    }
    // Complaints of another shape pass through in the parser's own words.
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    InstallSignalCleanup();
    const std::string version = std::string("divarado ") + DivaradoDudurIzudod::GetVersionString();
    CLI::App app{"", "divarado"};
    SetHelpText(app, kHelpHead, kHelpTail);
    app.fallthrough();
    std::vector<std::string> traces;
    // Each --trace takes one value. A vector option would otherwise go on collecting, and in
    // '--trace libav:7 info FILE' would swallow the command and its file.
    app.add_option("--trace", traces,
                   "show the library's trace lines of CATEGORY up to LEVEL\n"
                   "(0 to 8: 5 errors, 6 information, 7 and 8 detail; '*' is every\n"
                   "category); may be given more than once, before or after the\n"
                   "command")
        ->type_name("CATEGORY:LEVEL")
        ->allow_extra_args(false);
    bool quiet = false;
    app.add_flag("-q,--quiet", quiet, "no progress bar and no notes (errors still show)");
    // Declared after the options above, where the help lists them.
    app.set_help_flag("-h,--help",
                      "this text; 'divarado COMMAND --help' (or 'divarado help\n"
                      "COMMAND') explains a command");
    app.set_version_flag("-v,--version", version, "the library's version");
    // Complete from here on: selected() hands out pointers into this vector, which adding a
    // command later could invalidate.
    std::vector<Command> commands = {AddInfo(app), AddDecode(app),  AddEncode(app),
                                     AddCaps(app), AddFormats(app), AddDemo(app)};
    CLI::App* help = app.add_subcommand("help");
    std::string helpTopic;
    help->add_option("COMMAND", helpTopic);
    // For the build: the bash completion script.
    CLI::App* completion = app.add_subcommand("bash-completion")->group("");
    // Lets a command pass options it does not know up to app, so 'divarado info -q FILE' sets
    // quiet just as 'divarado -q info FILE' does.
    for (Command& c : commands) c.app->fallthrough();

    // With no arguments the help is an error message, on stderr with the bad usage status; help
    // that was asked for goes to stdout and succeeds.
    if (argc < 2) {
        std::cerr << app.help();
        return kExitBadUsage;
    }
    // The command found on the line, or null when there was none, as with a plain 'divarado help'.
    // Also used after a failed parse, to name the command in the error.
    const auto selected = [&]() -> const Command* {
        for (const Command& c : commands)
            if (c.app->parsed()) return &c;
        return nullptr;
    };
    try {
        // Help and version requests arrive as exceptions derived from ParseError, so their
        // handlers must stand before the general one or they would be reported as usage errors.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // Once a command has been parsed, help() answers with that command's text, which is how
        // 'divarado COMMAND --help' works.
        std::cout << app.help();
        return kExitSuccess;
    } catch (const CLI::CallForVersion&) {
        std::cout << version << '\n';
        return kExitSuccess;
    } catch (const CLI::ParseError& e) {
        const Command* command = selected();
        return UsageError(command ? command->app->get_name() : "", UsageMessage(app, command, e));
    }
    const Command* command = selected();
    // The parser takes the settings as plain strings; they are checked and applied here, before a
    // command runs, and the first bad one ends the program.
    for (const std::string& t : traces)
        if (!SetTrace(t))
            return UsageError(command ? command->app->get_name() : "",
                              "--trace needs CATEGORY:LEVEL (a category of 'divarado --help', a "
                              "level from 0 to 8), not '" +
                                  t + "'");
    SetQuiet(quiet);
    KeepLibraryErrors();
    // Handled before the test for a missing command, since 'divarado help' alone names none and is
    // still a success.
    if (help->parsed()) {
        // 'divarado help COMMAND' is 'divarado COMMAND --help' (the parser takes COMMAND for
        // the command itself).
        if (command) {
            std::cout << command->app->help();
            return kExitSuccess;
        }
        if (!helpTopic.empty()) return UsageError("", "unknown command '" + helpTopic + "'");
        std::cout << app.help();
        return kExitSuccess;
    }
    if (completion->parsed()) {
        // Joins each category with each level from 0 to 8, separated by spaces:
        // "appleaudiotoolbox:0 appleaudiotoolbox:1" and so on.
        std::string traces;
        for (std::string_view c : kCategories)
            for (int level = 0; level <= 8; ++level)
                traces +=
                    (traces.empty() ? "" : " ") + std::string(c) + ":" + std::to_string(level);
        std::cout << BashCompletion(app, commands, traces);
        return kExitSuccess;
    }
    // Reached when options were given without a command, as in 'divarado -q'.
    if (!command) {
        std::cerr << app.help();
        return kExitBadUsage;
    }
    // What run() returns becomes the exit status; running out of memory is reported as a failed
    // operation instead of ending the program by an uncaught exception.
    try {
        return command->run();
    } catch (const std::bad_alloc&) {
        ReportError("", "out of memory");
        return kExitFailed;
    }
}
