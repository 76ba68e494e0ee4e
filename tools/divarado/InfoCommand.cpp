// divarado info [--json] [--type EXT] FILE...
#include <CLI/CLI.hpp>
#include <iostream>

#include "Cli.h"
#include "FileInfo.h"

namespace divarado {

namespace {

const char kInfoHelp[] =
    "Usage: divarado info [--json] [--type EXT] FILE...\n"
    "\n"
    "Opens each FILE with the Decoder and prints what the host learns about its audio: the\n"
    "result code, codec (four-character code and description), sample rate, host sample\n"
    "type, bits per sample (of PCM, FLAC and ALAC sources), channels, host channel layout\n"
    "(labels and name), duration in frames and seconds, average bit rate, whether it can\n"
    "seek, and the number of audio tracks when the file has more than one (the first is\n"
    "read).\n"
    "FILE '-' is standard input.\n"
    "\n"
    "  --json      one JSON object per file, one per line, with the keys schema (1), path,\n"
    "              result, codec_id, codec_description, sample_rate, sample_type,\n"
    "              bits_per_sample, channels, channel_layout, duration_frames,\n"
    "              duration_seconds, bit_rate (bit/s), can_seek, tracks (audio tracks in\n"
    "              the file; null when a demuxer serves the stream) and error (the message\n"
    "              of a file that did not open; null where a field has no value)\n"
    "  --type EXT  the extension standard input's copy gets, as a hint to recognition\n"
    "\n"
    "Exit status: 0 when every file opened, 1 when one did not, 2 on bad usage.\n";

struct InfoOptions {
    bool json = false;
    std::string type;
    std::vector<std::string> files;
};

}  // namespace

Command AddInfo(CLI::App& parent) {
    auto o = std::make_shared<InfoOptions>();
    CLI::App* app = parent.add_subcommand("info");
    SetHelpText(*app, kInfoHelp);
    app->add_flag("--json", o->json);
    app->add_option("--type", o->type);
    app->add_option("FILE", o->files);
    return {app, [o] {
                if (o->files.empty()) return UsageError("info", "no FILE given");
                if (!o->type.empty() && !IsExtension(o->type))
                    return UsageError("info", "--type needs an extension such as wav or ts");
                int status = kExitSuccess;
                bool first = true;
                for (const std::string& path : o->files) {
                    const OpenedFile file = OpenFile(path, o->type);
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
