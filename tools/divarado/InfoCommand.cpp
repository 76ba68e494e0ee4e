// divarado info [--json] [--type EXT] FILE...
#include <CLI/CLI.hpp>
#include <iostream>

#include "Cli.h"
#include "FileInfo.h"
#include "Input.h"

namespace divarado {

namespace {

const char kInfoHelpHead[] =
    "Usage: divarado info [--json] [--type EXT] [--stdin-limit SIZE] FILE...\n"
    "\n"
    "Opens each FILE with the Decoder and prints what the host learns about its audio: the\n"
    "result code, codec (four-character code and description), sample rate, host sample\n"
    "type, bits per sample (of PCM, FLAC and ALAC sources), channels, host channel layout\n"
    "(labels and name), duration in frames and seconds, the audio stream's bit rate (from\n"
    "its packets, whatever else the file holds), whether it can seek, and the number of\n"
    "audio tracks when the file has more than one (the first is read).\n"
    "FILE '-' is standard input.\n"
    "\n"
    "  --json                one JSON object per file, one per line, with the keys schema\n"
    "                        (2), path, result, codec_id (the four characters without\n"
    "                        padding, or 0x... when they are not printable), codec_name,\n"
    "                        codec_description, sample_rate, sample_type, bits_per_sample,\n"
    "                        channels, channel_layout (host labels), channel_layout_name,\n"
    "                        duration_frames, duration_seconds, bit_rate (bit/s), can_seek,\n"
    "                        tracks (audio tracks in the file; null when a demuxer serves\n"
    "                        the stream) and error (the message of a file that did not\n"
    "                        open; null where a field has no value)\n";
const char kInfoHelpTail[] =
    "\n"
    "Exit status: 0 when every file opened, 1 when one did not, 2 on bad usage.\n";

struct InfoOptions {
    bool json = false;
    StdinOptions stdinOptions;
    std::vector<std::string> files;
};

}  // namespace

Command AddInfo(CLI::App& parent) {
    auto o = std::make_shared<InfoOptions>();
    CLI::App* app = parent.add_subcommand("info");
    static const std::string help = std::string(kInfoHelpHead) + kStdinOptionsHelp + kInfoHelpTail;
    SetHelpText(*app, help.c_str());
    app->add_flag("--json", o->json);
    AddStdinOptions(*app, o->stdinOptions);
    app->add_option("FILE", o->files);
    return {app, [o] {
                if (o->files.empty()) return UsageError("info", "no FILE given");
                if (const std::string problem = CheckStdinOptions(o->stdinOptions, o->files);
                    !problem.empty())
                    return UsageError("info", problem);
                int status = kExitSuccess;
                bool first = true;
                for (const std::string& path : o->files) {
                    const OpenedFile file = OpenFile(path, o->stdinOptions);
                    if (!file.Ok()) {
                        ReportError(path, file.error);
                        status = kExitFailed;
                    }
                    if (o->json) {
                        std::cout << InfoJson(file) << '\n';
                    } else {
                        if (!first) std::cout << '\n';
                        PrintInfo(std::cout, file);
                    }
                    std::cout.flush();
                    first = false;
                }
                return status;
            }};
}

}  // namespace divarado
