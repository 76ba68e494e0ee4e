// divarado: a command-line host for the library. It opens and decodes media files through
// the exported Decoder and the host's records, as the host does.
#include <algorithm>
#include <iostream>
#include <string>
#include <string_view>

#include "Cli.h"
#include "EncodeCommands.h"
#include "host/moxcore/Debug.h"

namespace {

const char kHelp[] =
    "Usage: divarado [--trace CATEGORY:LEVEL]... COMMAND [ARGS]\n"
    "\n"
    "Commands:\n"
    "  info [--json] FILE...   describe the audio of each FILE\n"
    "  decode FILE -o OUT ...  decode FILE to a 32-bit float WAV (or raw) file\n"
    "  encode IN -o OUT ...    decode IN and encode it to AAC (ADTS) with the Encoder\n"
    "  caps FORMAT ...         what the Encoder takes for FORMAT (AAC, AAC1, AAC2)\n"
    "  formats [--json]        the file types and formats the platform writes and reads\n"
    "  demo                    decode a test signal of its own and check it; round-trip it\n"
    "                          through AAC\n"
    "\n"
    "Options:\n"
    "  --trace CATEGORY:LEVEL  show the library's trace lines of CATEGORY up to LEVEL\n"
    "                          (5 errors, 6 information, 7 and 8 detail; '*' is every\n"
    "                          category); may be given more than once\n"
    "  --help                  this text; 'divarado COMMAND --help' explains a command\n"
    "\n"
    "Categories: appleaudiotoolbox, MCCallback, FFMPEGParser.\n"
    "Exit status: 0 on success, 1 when an operation failed, 2 on bad usage.\n";

// CATEGORY:LEVEL; false when it is not that.
bool SetTrace(std::string_view setting) {
    const std::size_t colon = setting.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const std::optional<std::int64_t> level = divarado::ParseCount(setting.substr(colon + 1));
    if (!level || *level > 100) return false;
    moxcore::debug::SetTraceLevel(setting.substr(0, colon), static_cast<int>(*level));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace divarado;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (IsHelp(arg)) {
            std::cout << kHelp;
            return kExitSuccess;
        }
        if (arg == "--trace" || arg.starts_with("--trace=")) {
            std::string_view setting;
            if (arg == "--trace") {
                if (++i >= argc) return UsageError("", "--trace needs CATEGORY:LEVEL");
                setting = argv[i];
            } else {
                setting = arg.substr(8);
            }
            if (!SetTrace(setting))
                return UsageError(
                    "", "--trace needs CATEGORY:LEVEL, not '" + std::string(setting) + "'");
            continue;
        }
        if (arg.starts_with("-")) return UsageError("", "unknown option " + std::string(arg));
        break;
    }
    if (i >= argc) {
        std::cerr << kHelp;
        return kExitBadUsage;
    }
    const std::string command = argv[i];
    // --trace may also come after the command (but not after "--").
    Args args;
    for (int k = i + 1; k < argc; ++k) {
        const std::string_view arg = argv[k];
        if (arg == "--") {
            args.insert(args.end(), argv + k, argv + argc);
            break;
        }
        if (arg == "--trace" || arg.starts_with("--trace=")) {
            std::string_view setting = arg.substr(std::min<std::size_t>(arg.size(), 8));
            if (arg == "--trace") setting = k + 1 < argc ? argv[++k] : "";
            if (!SetTrace(setting)) return UsageError(command, "--trace needs CATEGORY:LEVEL");
            continue;
        }
        args.emplace_back(arg);
    }
    try {
        if (command == "info") return RunInfo(args);
        if (command == "decode") return RunDecode(args);
        if (command == "demo") return RunDemo(args);
        if (command == "encode") return RunEncode(args);
        if (command == "caps") return RunCaps(args);
        if (command == "formats") return RunFormats(args);
        if (command == "help") {
            std::cout << kHelp;
            return kExitSuccess;
        }
    } catch (const std::bad_alloc&) {
        ReportError("", "out of memory");
        return kExitFailed;
    }
    return UsageError("", "unknown command '" + command + "'");
}
