// divarado info [--json] FILE...
#include <iostream>

#include "Cli.h"
#include "FileInfo.h"

namespace divarado {

const char kInfoHelp[] =
    "Usage: divarado info [--json] FILE...\n"
    "\n"
    "Opens each FILE with the Decoder and prints what the host learns about its audio: the\n"
    "result code, codec (four-character code and description), sample rate, host sample\n"
    "type, channels, host channel layout (labels and name), duration in frames and seconds,\n"
    "and whether it can seek.\n"
    "\n"
    "  --json   one JSON object per file, one per line, with the keys path, result,\n"
    "           codec_id, codec_description, sample_rate, sample_type, channels,\n"
    "           channel_layout, duration_frames, can_seek (null where the open failed)\n"
    "\n"
    "Exit status: 0 when every file opened, 1 when one did not, 2 on bad usage.\n";

int RunInfo(const Args& args) {
    bool json = false;
    bool optionsEnded = false;
    std::vector<std::string> files;
    for (const std::string& arg : args) {
        if (!optionsEnded && IsHelp(arg)) {
            std::cout << kInfoHelp;
            return kExitSuccess;
        }
        if (!optionsEnded && arg == "--json") {
            json = true;
        } else if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            return UsageError("info", "unknown option " + arg);
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty()) return UsageError("info", "no FILE given");

    int status = kExitSuccess;
    bool first = true;
    for (const std::string& path : files) {
        const OpenedFile file = OpenFile(path);
        if (!file.Ok()) {
            ReportResult(path, "cannot open", file.result);
            status = kExitFailed;
        }
        if (json) {
            std::cout << InfoJson(file) << '\n';
        } else {
            if (!first) std::cout << '\n';
            PrintInfo(std::cout, file);
        }
        std::cout.flush();
        first = false;
    }
    return status;
}

}  // namespace divarado
