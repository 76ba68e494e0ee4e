// divarado decode FILE -o OUT [--track N] [--align-start] [--start POS]
//                             [--frames N | --duration TIME] [--block N] [--raw]
//                             [--sample-format F] [--dither] [--type EXT]
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <variant>

#include "Cli.h"
#include "FileInfo.h"
#include "Input.h"
#include "OutputFile.h"
#include "Progress.h"
#include "Reading.h"
#include "SampleBytes.h"
#include "SoundFile.h"
#include "Timeline.h"
#include "Times.h"
#include "Tracks.h"

namespace divarado {

namespace {

const char kDecodeHelpHead[] =
    "Usage: divarado decode FILE -o OUT [--track N] [--align-start] [--start TIME]\n"
    "                       [--frames N | --duration TIME] [--block N] [--raw]\n"
    "                       [--sample-format f32|s16|s24|s32] [--dither] [--type EXT]\n"
    "                       [--stdin-limit SIZE]\n"
    "\n"
    "Decodes FILE (default: the whole stream) with ReadAudio in blocks of N frames into OUT,\n"
    "whose extension names its kind: .wav (plain PCM or float for mono and stereo up to 16\n"
    "bits, else WAVE_FORMAT_EXTENSIBLE with the speaker mask; RF64 above 4 GiB), .rf64\n"
    "(always RF64), .aif or .aiff (AIFF; AIFF-C for floats), .caf (CAF with the speakers),\n"
    "or .raw (interleaved little-endian samples in the host's channel order, as --raw).\n"
    "The files hold the channels in WAV's speaker order, as ffmpeg decodes them. OUT '-' is\n"
    "standard output (WAV, or raw with --raw; not a terminal), as is a device or pipe;\n"
    "FILE '-' is standard input.\n"
    "\n";
const char kDecodeHelpTail[] =
    "\n"
    "A stream that cannot seek (one served by a demuxer) is read from its start; the frames\n"
    "before the start are dropped. A start at or past the end, or a range of no frames, is an\n"
    "error. An existing OUT is replaced only when decoding succeeded.\n"
    "\n"
    "Exit status: 0 on success, 1 when the file cannot be opened, decoded or written or the\n"
    "range holds nothing, 2 on bad usage (a --track the file does not have too).\n";

// 1048576 frames. The parser enforces it for --block, so the later cast of the block size to 32
// bits loses nothing.
constexpr std::int64_t kMaxBlock = 1 << 20;

// The command line as typed. Times and counts stay text so that CheckUsage can word the errors
// itself and can tell an option that was not given, which is empty, from one that was.
struct DecodeOptions {
    std::string input;
    std::string output;
    TrackOption track;
    bool alignStart = false;
    std::string start = "0";
    std::string frames;
    std::string duration;
    std::int64_t block = 4096;
    bool raw = false;
    std::string sampleFormat = "f32";
    bool dither = false;
    StdinOptions stdinOptions;
};

// One row ties a --sample-format name to the way samples are converted and to the format the file
// header declares. The two must agree, or the header would misdescribe the bytes after it.
struct Coding {
    const char* name;
    SampleCoding coding;
    WavSampleFormat wav;
};
constexpr Coding kCodings[] = {
    {"f32", SampleCoding::kFloat32, WavSampleFormat::kFloat32},
    {"s16", SampleCoding::kSigned16, WavSampleFormat::kPcm16},
    {"s24", SampleCoding::kSigned24, WavSampleFormat::kPcm24},
    {"s32", SampleCoding::kSigned32, WavSampleFormat::kPcm32},
};

// What the command line asks for, once it is known to make sense.
struct DecodeRequest {
    TimeValue start;
    // Without a value the range runs to the end of the stream.
    std::optional<TimeValue> length;
    // Points into kCodings, which lasts for the whole program, so copying the request is fine. It
    // stays null until a name matches, which is how CheckUsage notices an unknown format.
    const Coding* coding = nullptr;
    SoundFileKind kind = SoundFileKind::kWav;
};

// The kind of file OUT asks for: by its extension, and WAV for standard output or a device or
// pipe whose name says nothing.
std::optional<SoundFileKind> OutputKind(const std::string& path, bool raw) {
    if (const std::optional<SoundFileKind> kind = SoundFileKindOf(path, raw)) return kind;
    struct stat st {};
    // Only something that already exists and is neither a regular file nor a directory counts as a
    // device or pipe. An unknown extension on an ordinary or new file gives no kind, and
    // CheckUsage turns that into a usage error.
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return SoundFileKind::kWav;
    return std::nullopt;
}

// The request, or the usage error's exit status.
std::variant<DecodeRequest, int> CheckUsage(DecodeOptions& o) {
    // Runs before the input is opened, so a wrong command line costs no decoding and leaves OUT
    // untouched. The first problem found is the only one reported.
    DecodeRequest r;
    if (o.input.empty()) return UsageError("decode", "no FILE given");
    if (o.output.empty()) return UsageError("decode", "no OUT given (-o OUT)");
    const std::optional<TimeValue> start = ParseTime(o.start);
    if (!start) return UsageError("decode", "--start needs a TIME (seconds, or frames as 'Nf')");
    r.start = *start;
    if (!o.frames.empty() && !o.duration.empty())
        return UsageError("decode", "--frames and --duration are one or the other");
    if (!o.frames.empty()) {
        const std::optional<std::int64_t> n = ParseFrameCount(o.frames);
        if (!n) return UsageError("decode", "--frames needs a number of frames");
        // --frames is stored as a TimeValue like --duration, so Run can convert either of them
        // with the same FramesAt call.
        r.length = TimeValue{true, *n};
    }
    // The assignment inside the condition stores the parsed length and tests it at once. It runs
    // only when --duration was given, so it cannot overwrite a length from --frames.
    if (!o.duration.empty() && !(r.length = ParseTime(o.duration)))
        return UsageError("decode", "--duration needs a TIME");
    for (const Coding& c : kCodings)
        if (o.sampleFormat == c.name) r.coding = &c;
    if (!r.coding) return UsageError("decode", "--sample-format takes f32, s16, s24 or s32");
    // Dither is added before rounding to integer steps, and f32 output is not rounded.
    if (o.dither && r.coding->coding == SampleCoding::kFloat32)
        return UsageError("decode", "--dither needs an integer --sample-format");
    if (const std::string problem = CheckStdinOptions(o.stdinOptions, {o.input}); !problem.empty())
        return UsageError("decode", problem);
    const std::optional<SoundFileKind> kind = OutputKind(o.output, o.raw);
    if (!kind)
        return UsageError("decode",
                          "OUT's extension names no kind of file decode writes: " + o.output +
                              "; name it " + SoundFileExtensions() + " (or give --raw)");
    r.kind = *kind;
    // Applies only to the name "-"; the output is binary and would garble a terminal.
    if (o.output == "-" && isatty(STDOUT_FILENO))
        return UsageError("decode",
                          "standard output is a terminal; redirect it (-o - > FILE, or | into "
                          "another program) or give -o FILE");
    return r;
}

// Why the range holds nothing of the stream (placed on the file's timeline with
// --align-start), or empty when it holds frames.
std::string EmptyRange(const DecodeOptions& o, const OpenedFile& file, std::int64_t first,
                       std::int64_t audioStart) {
    // Called only when the span has no frames. Either the start lies past the last frame, or the
    // length asked for comes to nothing, as with --frames 0.
    std::string length = "the stream is " + LengthText(file) + " long";
    if (audioStart != 0)
        length += " and starts at frame " + std::to_string(audioStart) + " of the file's timeline";
    // Frames count from zero, so a stream of 48000 frames that starts at 0 ends with frame 47999,
    // and --start 48000f is already past the end. Both sides of the comparison count on the same
    // timeline.
    if (first >= audioStart + file.durationFrames)
        return "--start " + o.start + " is frame " + std::to_string(first) +
               ", at or past the end: " + length;
    const std::string asked =
        o.frames.empty() ? "--duration " + o.duration : "--frames " + o.frames;
    return asked + " holds no frames at " + std::to_string(file.sampleRate) + " Hz (" + length +
           ")";
}

// Frames of silence as the file's zero bytes (every sample format decode writes is signed).
bool WriteSilence(OutputFile& out, std::int64_t frames, std::size_t frameBytes) {
    // One block of zeros is written repeatedly, so long silences need no large buffer: 10000
    // frames go out as 4096, 4096 and 1808. With no frames to write, the loop is skipped and the
    // result is true.
    const std::vector<char> zeros(std::size_t{4096} * frameBytes);
    for (std::int64_t done = 0; done < frames;) {
        const std::int64_t n = std::min<std::int64_t>(4096, frames - done);
        if (!out.Write(zeros.data(), static_cast<std::size_t>(n) * frameBytes)) return false;
        done += n;
    }
    return true;
}

// Writes the span of the open file to OUT as the request says.
int WriteDecoded(const DecodeOptions& o, const DecodeRequest& r, OpenedFile& file,
                 const OutputSpan& span) {
    std::string why;
    // The header is made before any audio is decoded, so it takes the frame count from the span,
    // silence included. That avoids going back to fill it in, which a pipe would not allow.
    const std::optional<SoundFileLayout> layout =
        MakeSoundFile(r.kind, r.coding->wav, static_cast<std::uint32_t>(file.sampleRate),
                      static_cast<std::uint64_t>(span.Frames()), file.channelLabels, why);
    if (!layout) {
        ReportError(o.output, "cannot write: " + why);
        return kExitFailed;
    }
    // True only for a little-endian file whose channel order equals the host's: an order of 0, 1,
    // 2 qualifies and 0, 2, 1 does not. The read callback uses it to skip conversion.
    bool inOrder = !layout->bigEndian;
    for (std::size_t c = 0; c < layout->order.size(); ++c)
        inOrder = inOrder && layout->order[c] == c;

    OutputFile out(o.output);
    if (!out.Prepare(why) || !out.Open()) {
        // An empty why means that the failing step gave no reason of its own, so the system's
        // error text is used.
        ReportError(o.output, "cannot write: " + (why.empty() ? std::strerror(errno) : why));
        return kExitFailed;
    }
    // The parts have to be written in file order: header, silence, samples, trailer. From here on,
    // written turns false at the first failure and stays so, which stops all later writes.
    bool written = out.Write(layout->header.data(), layout->header.size()) &&
                   WriteSilence(out, span.silence,
                                BytesPerSample(r.coding->coding) * std::size_t{file.channels});
    // Declared outside the callback so that one Dither serves the whole stream instead of starting
    // afresh with each block.
    Dither dither;
    std::vector<char> bytes;
    // A stream that cannot seek is also read through the frames before the start, so they count as
    // work. For 96000 frames from frame 48000 the total is 144000, against 96000 when seeking
    // works.
    Progress progress("decoding", (file.canSeek ? 0 : span.audioFirst) + span.audioCount);
    const ReadOutcome outcome = ReadFrames(
        file, span.audioFirst, span.audioCount, static_cast<std::uint32_t>(o.block),
        [&](const float* samples, std::uint32_t frames) {
            // Float samples already in the file's channel and byte order are written straight from
            // the decoder's buffer. Returning written tells ReadFrames whether the block could be
            // stored.
            if (r.coding->coding == SampleCoding::kFloat32 && inOrder)
                return written =
                           written && out.Write(samples, sizeof(float) * file.channels * frames);
            // Clearing keeps the allocated memory, so later blocks of the same size reuse it.
            bytes.clear();
            AppendSampleBytes(samples, frames, layout->order, file.channels, r.coding->coding,
                              o.dither ? &dither : nullptr, bytes);
            // The converted samples are little-endian at this point. The swap works on whole
            // samples of the given width, so it has to follow the conversion.
            if (layout->bigEndian) SwapSampleBytes(bytes, BytesPerSample(r.coding->coding));
            return written = written && out.Write(bytes.data(), bytes.size());
        },
        &progress);
    progress.Finish();
    // Returning before Commit is what leaves an existing OUT in place when decoding fails, as the
    // help text promises. The message names the input here, while write errors name the output.
    if (outcome.result != 0) {
        ReportResult(o.input, "cannot decode", outcome.result);
        return kExitFailed;
    }
    written = written && out.Write(layout->trailer.data(), layout->trailer.size());
    // Failed writes inside the callback surface here, because written has kept them. Commit is
    // reached only if every part was written.
    if (!written || !out.Commit()) {
        ReportError(o.output, std::string("cannot write: ") + std::strerror(errno));
        return kExitFailed;
    }
    return kExitSuccess;
}

int Run(DecodeOptions& o) {
    const std::variant<DecodeRequest, int> checked = CheckUsage(o);
    // An int in the variant means that the usage error has already been printed, so only its
    // status is passed on.
    if (const int* status = std::get_if<int>(&checked)) return *status;
    const DecodeRequest& r = std::get<DecodeRequest>(checked);

    OpenedFile file = OpenFile(o.input, o.stdinOptions, o.track.Chosen());
    // Some usage mistakes show only once the file is open, such as a --track it does not have.
    // They exit with 2, while a file that cannot be opened exits with 1.
    if (!file.usage.empty()) return UsageError("decode", file.usage);
    if (!file.Ok()) {
        ReportError(o.input, file.error);
        return kExitFailed;
    }
    // Without --align-start the stream's own first frame is frame 0, wherever the file places it.
    const std::int64_t audioStart = o.alignStart ? file.placement.startFrame : 0;
    // The sign is turned round for the message: a start of -1024 is reported as 1024 frames before
    // the zero. It is only a note, so --quiet drops it and decoding goes on.
    if (audioStart < 0 && !Quiet())
        ReportError(o.input, "note: the audio starts " + std::to_string(-audioStart) +
                                 " frames before the file's zero; --align-start cuts them");
    // Times can become frames only now, since the sample rate is known once the file is open: 1.5
    // seconds at 48000 Hz is frame 72000.
    const std::int64_t first = r.start.FramesAt(file.sampleRate);
    const OutputSpan span = SpanOnTimeline(
        audioStart, file.durationFrames, first,
        r.length ? std::optional(r.length->FramesAt(file.sampleRate)) : std::nullopt);
    // Frames() is also the count given to the file header, so a range that covers only leading
    // silence is not treated as empty.
    if (span.Frames() == 0) {
        ReportError(o.input, "nothing to decode: " + EmptyRange(o, file, first, audioStart));
        return kExitFailed;
    }
    return WriteDecoded(o, r, file, span);
}

}  // namespace

Command AddDecode(CLI::App& parent) {
    // Shared with the lambda below, because the parser fills these members only after this
    // function has returned.
    auto o = std::make_shared<DecodeOptions>();
    CLI::App* app = parent.add_subcommand("decode");
    // The text on TIME values goes between the option lines and the command's own tail, so it is
    // joined to the front of the tail here.
    SetHelpText(*app, kDecodeHelpHead, std::string("\n") + kTimeHelp + kDecodeHelpTail);
    // Declared without a description, so HelpText prints no line for it, and not marked as
    // required, so CheckUsage reports a missing FILE.
    app->add_option("FILE", o->input);
    app->add_option("-o,--output", o->output, "where the samples go (required)")->type_name("OUT");
    AddTrackOption(*app, o->track);
    app->add_flag("--align-start", o->alignStart,
                  "place the audio on the file's timeline: as much silence first\n"
                  "as the audio starts after the file's zero (info's start), so\n"
                  "that OUT lines up with the picture; --start, --frames and\n"
                  "--duration then count on that timeline. Audio that starts\n"
                  "before the zero is cut there");
    app->add_option("--start", o->start, "where to begin (default 0)")->type_name("TIME");
    app->add_option("--frames", o->frames, "number of frames (default: to the end of the stream)")
        ->type_name("N");
    app->add_option("--duration", o->duration, "length as a TIME instead of --frames")
        ->type_name("TIME");
    app->add_option("--block", o->block, "frames per ReadAudio call (default 4096)")
        ->type_name("N")
        ->check(CLI::Range(std::int64_t{1}, kMaxBlock));
    app->add_flag("--raw", o->raw, "raw samples, whatever OUT is named");
    app->add_option("--sample-format", o->sampleFormat,
                    "f32 (32-bit float, default), s16, s24 or s32 (integers, rounded\n"
                    "to the nearest step and clipped at full scale)")
        ->type_name("F");
    app->add_flag("--dither", o->dither, "add TPDF dither before rounding to integers");
    AddStdinOptions(*app, o->stdinOptions);
    Command command{app, [o] { return Run(*o); }, "more than one FILE given"};
    // These words repeat the names in kCodings, so a format added there has to be added here for
    // completion to offer it.
    command.values = {{"--sample-format", "f32 s16 s24 s32"}};
    return command;
}

}  // namespace divarado
