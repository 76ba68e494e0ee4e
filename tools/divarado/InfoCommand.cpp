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
    "its packets, whatever else the file holds), whether it can seek; then, where the file\n"
    "says so, where the audio starts on the file's timeline (against its earliest track,\n"
    "normally the picture), the recording's start timecode with its rate, and the audio\n"
    "tracks it holds (codec, rate, channels, length, start, language, name, flags), marking\n"
    "the one read (decode --track and encode --track read another).\n"
    "FILE '-' is standard input.\n"
    "\n";
const char kInfoHelpTail[] =
    "\n"
    "Exit status: 0 when every file opened, 1 when one did not, 2 on bad usage.\n";

// The --json option's help: the keys, in their order.
const char kJsonHelp[] =
    "one JSON object per file, one per line, with the keys schema\n"
    "(3), path, result, codec_id (the four characters without\n"
    "padding, or 0x... when they are not printable), codec_name,\n"
    "codec_description, sample_rate, sample_type, bits_per_sample,\n"
    "channels, channel_layout (host labels), channel_layout_name,\n"
    "duration_frames, duration_seconds, start_frames and\n"
    "start_seconds (where the audio read starts on the file's\n"
    "timeline; 0 where the file says nothing), timecode\n"
    "(HH:MM:SS:FF, ';' before the frames for drop frame),\n"
    "timecode_rate (frames a second as N/D), timecode_rate_assumed\n"
    "(the file states none: 25 is taken), bit_rate (bit/s),\n"
    "can_seek, track (the index of the track read), tracks (each\n"
    "with index, codec_id, sample_rate, channels, duration_frames,\n"
    "duration_seconds, start_frames, start_seconds, language,\n"
    "name, enabled, default and selected) and error (the message\n"
    "of a file that did not open). null where a value is missing:\n"
    "the timecode's keys when there is none, track and tracks\n"
    "when the file lists no tracks";

// Filled in while the command line is parsed and read only when the command runs. The order of
// files is the order in which they are opened and reported.
struct InfoOptions {
    bool json = false;
    StdinOptions stdinOptions;
    std::vector<std::string> files;
};

}  // namespace

// Registers the subcommand and returns it with the callback that does the work, so no file is
// opened here. The callback settles usage errors first, then opens and reports the files one at a
// time.
Command AddInfo(CLI::App& parent) {
    // CLI11 keeps references to these fields and writes to them after this function has returned.
    // The copy of o in the returned callback keeps them alive until then, so a local InfoOptions
    // would not do.
    auto o = std::make_shared<InfoOptions>();
    CLI::App* app = parent.add_subcommand("info");
    SetHelpText(*app, kInfoHelpHead, kInfoHelpTail);
    app->add_flag("--json", o->json, kJsonHelp);
    AddStdinOptions(*app, o->stdinOptions);
    // Not marked as required, so an empty list gets through parsing and the callback turns it into
    // a usage error of its own.
    app->add_option("FILE", o->files);
    return {app, [o] {
                if (o->files.empty()) return UsageError("info", "no FILE given");
                // Has to come before the first OpenFile: besides checking, it turns the text of
                // --stdin-limit into limitBytes.
                if (const std::string problem = CheckStdinOptions(o->stdinOptions, o->files);
                    !problem.empty())
                    return UsageError("info", problem);
                // Once set to kExitFailed it stays so: when the second of three files fails, the
                // third is still reported and the command still returns kExitFailed.
                int status = kExitSuccess;
                bool first = true;
                for (const std::string& path : o->files) {
                    const OpenedFile file = OpenFile(path, o->stdinOptions);
                    // A failed file is not skipped. It goes on to the output below, so with --json
                    // there is one line for each FILE, in order, whether it opened or not.
                    if (!file.Ok()) {
                        ReportError(path, file.error);
                        status = kExitFailed;
                    }
                    if (o->json) {
                        std::cout << InfoJson(file) << '\n';
                    } else {
                        // Puts the blank line between reports and not after the last. A file that
                        // failed counts as a report too.
                        if (!first) std::cout << '\n';
                        PrintInfo(std::cout, file);
                    }
                    // Hands over this file's result before the next one is opened, which can take
                    // long when that is a copy of standard input.
                    std::cout.flush();
                    first = false;
                }
                return status;
            }};
}

}  // namespace divarado
