// divarado decode FILE -o OUT [--start POS] [--frames N | --duration TIME] [--block N]
//                             [--raw] [--sample-format F] [--dither] [--type EXT]
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>

#include "Cli.h"
#include "FileInfo.h"
#include "Input.h"
#include "OutputFile.h"
#include "Progress.h"
#include "Reading.h"
#include "SampleBytes.h"
#include "SoundFile.h"
#include "Times.h"

namespace divarado {

namespace {

const char kDecodeHelpHead[] =
    "Usage: divarado decode FILE -o OUT [--start TIME] [--frames N | --duration TIME]\n"
    "                       [--block N] [--raw] [--sample-format f32|s16|s24|s32] [--dither]\n"
    "                       [--type EXT] [--stdin-limit SIZE]\n"
    "\n"
    "Decodes FILE (default: the whole stream) with ReadAudio in blocks of N frames into OUT,\n"
    "whose extension names its kind: .wav (plain PCM or float for mono and stereo up to 16\n"
    "bits, else WAVE_FORMAT_EXTENSIBLE with the speaker mask; RF64 above 4 GiB), .rf64\n"
    "(always RF64), .aif or .aiff (AIFF; AIFF-C for floats), .caf (CAF with the speakers),\n"
    "or .raw (interleaved little-endian samples in the host's channel order, as --raw).\n"
    "The files hold the channels in WAV's speaker order, as ffmpeg decodes them. OUT '-' is\n"
    "standard output (WAV, or raw with --raw; not a terminal), as is a device or pipe;\n"
    "FILE '-' is standard input.\n"
    "\n"
    "  -o, --output OUT      where the samples go (required)\n"
    "  --start TIME          where to begin (default 0)\n"
    "  --frames N            number of frames (default: to the end of the stream)\n"
    "  --duration TIME       length as a TIME instead of --frames\n"
    "  --block N             frames per ReadAudio call (default 4096)\n"
    "  --raw                 raw samples, whatever OUT is named\n"
    "  --sample-format F     f32 (32-bit float, default), s16, s24 or s32 (integers, rounded\n"
    "                        to the nearest step and clipped at full scale)\n"
    "  --dither              add TPDF dither before rounding to integers\n";
const char kDecodeHelpTail[] =
    "A stream that cannot seek (one served by a demuxer) is read from its start; the frames\n"
    "before the start are dropped. A start at or past the end, or a range of no frames, is an\n"
    "error. An existing OUT is replaced only when decoding succeeded.\n"
    "\n"
    "Exit status: 0 on success, 1 when the file cannot be opened, decoded or written or the\n"
    "range holds nothing, 2 on bad usage.\n";

constexpr std::int64_t kMaxBlock = 1 << 20;

struct DecodeOptions {
    std::string input;
    std::string output;
    std::string start = "0";
    std::string frames;
    std::string duration;
    std::int64_t block = 4096;
    bool raw = false;
    std::string sampleFormat = "f32";
    bool dither = false;
    StdinOptions stdinOptions;
};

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

// The kind of file OUT asks for: by its extension, and WAV for standard output or a device or
// pipe whose name says nothing.
std::optional<SoundFileKind> OutputKind(const std::string& path, bool raw) {
    if (const std::optional<SoundFileKind> kind = SoundFileKindOf(path, raw)) return kind;
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return SoundFileKind::kWav;
    return std::nullopt;
}

// Why [first, first + count) holds nothing of the stream, or empty when it holds frames.
std::string EmptyRange(const DecodeOptions& o, const OpenedFile& file, std::int64_t first,
                       std::int64_t count) {
    const std::string length = "the stream is " + LengthText(file) + " long";
    if (first >= file.durationFrames)
        return "--start " + o.start + " is frame " + std::to_string(first) +
               ", at or past the end: " + length;
    if (count > 0) return "";
    const std::string asked =
        o.frames.empty() ? "--duration " + o.duration : "--frames " + o.frames;
    return asked + " holds no frames at " + std::to_string(file.sampleRate) + " Hz (" + length +
           ")";
}

int Run(DecodeOptions& o) {
    if (o.input.empty()) return UsageError("decode", "no FILE given");
    if (o.output.empty()) return UsageError("decode", "no OUT given (-o OUT)");
    const std::optional<TimeValue> start = ParseTime(o.start);
    if (!start) return UsageError("decode", "--start needs a TIME (seconds, or frames as 'Nf')");
    if (!o.frames.empty() && !o.duration.empty())
        return UsageError("decode", "--frames and --duration are one or the other");
    std::optional<TimeValue> length;
    if (!o.frames.empty()) {
        const std::optional<std::int64_t> n = ParseFrameCount(o.frames);
        if (!n) return UsageError("decode", "--frames needs a number of frames");
        length = TimeValue{true, *n};
    }
    if (!o.duration.empty() && !(length = ParseTime(o.duration)))
        return UsageError("decode", "--duration needs a TIME");
    const Coding* coding = nullptr;
    for (const Coding& c : kCodings)
        if (o.sampleFormat == c.name) coding = &c;
    if (!coding) return UsageError("decode", "--sample-format takes f32, s16, s24 or s32");
    if (o.dither && coding->coding == SampleCoding::kFloat32)
        return UsageError("decode", "--dither needs an integer --sample-format");
    if (const std::string problem = CheckStdinOptions(o.stdinOptions, {o.input}); !problem.empty())
        return UsageError("decode", problem);
    const std::optional<SoundFileKind> kind = OutputKind(o.output, o.raw);
    if (!kind)
        return UsageError("decode",
                          "OUT's extension names no kind of file decode writes: " + o.output +
                              "; name it " + SoundFileExtensions() + " (or give --raw)");
    if (o.output == "-" && isatty(STDOUT_FILENO))
        return UsageError("decode",
                          "standard output is a terminal; redirect it (-o - > FILE, or | into "
                          "another program) or give -o FILE");

    OpenedFile file = OpenFile(o.input, o.stdinOptions);
    if (!file.Ok()) {
        ReportError(o.input, file.error);
        return kExitFailed;
    }
    const std::int64_t first = start->FramesAt(file.sampleRate);
    // The stream ends where the host was told it does.
    const std::int64_t available = std::max<std::int64_t>(file.durationFrames - first, 0);
    const std::int64_t count =
        length ? std::min(length->FramesAt(file.sampleRate), available) : available;
    if (const std::string empty = EmptyRange(o, file, first, count); !empty.empty()) {
        ReportError(o.input, "nothing to decode: " + empty);
        return kExitFailed;
    }

    std::string why;
    const std::optional<SoundFileLayout> layout =
        MakeSoundFile(*kind, coding->wav, static_cast<std::uint32_t>(file.sampleRate),
                      static_cast<std::uint64_t>(count), file.channelLabels, why);
    if (!layout) {
        ReportError(o.output, "cannot write: " + why);
        return kExitFailed;
    }
    bool inOrder = !layout->bigEndian;
    for (std::size_t c = 0; c < layout->order.size(); ++c)
        inOrder = inOrder && layout->order[c] == c;

    OutputFile out(o.output);
    if (!out.Prepare(why) || !out.Open()) {
        ReportError(o.output, "cannot write: " + (why.empty() ? std::strerror(errno) : why));
        return kExitFailed;
    }
    bool written = out.Write(layout->header.data(), layout->header.size());
    Dither dither;
    std::vector<char> bytes;
    Progress progress("decoding", (file.canSeek ? 0 : first) + count);
    const ReadOutcome outcome = ReadFrames(
        file, first, count, static_cast<std::uint32_t>(o.block),
        [&](const float* samples, std::uint32_t frames) {
            if (coding->coding == SampleCoding::kFloat32 && inOrder)
                return written =
                           written && out.Write(samples, sizeof(float) * file.channels * frames);
            bytes.clear();
            AppendSampleBytes(samples, frames, layout->order, file.channels, coding->coding,
                              o.dither ? &dither : nullptr, bytes);
            if (layout->bigEndian) SwapSampleBytes(bytes, BytesPerSample(coding->coding));
            return written = written && out.Write(bytes.data(), bytes.size());
        },
        &progress);
    progress.Finish();
    if (outcome.result != 0) {
        ReportResult(o.input, "cannot decode", outcome.result);
        return kExitFailed;
    }
    written = written && out.Write(layout->trailer.data(), layout->trailer.size());
    if (!written || !out.Commit()) {
        ReportError(o.output, std::string("cannot write: ") + std::strerror(errno));
        return kExitFailed;
    }
    return kExitSuccess;
}

}  // namespace

Command AddDecode(CLI::App& parent) {
    auto o = std::make_shared<DecodeOptions>();
    CLI::App* app = parent.add_subcommand("decode");
    static const std::string help =
        std::string(kDecodeHelpHead) + kStdinOptionsHelp + "\n" + kTimeHelp + kDecodeHelpTail;
    SetHelpText(*app, help.c_str());
    app->add_option("FILE", o->input);
    app->add_option("-o,--output", o->output)->type_name("OUT");
    app->add_option("--start", o->start)->type_name("TIME");
    app->add_option("--frames", o->frames)->type_name("N");
    app->add_option("--duration", o->duration)->type_name("TIME");
    app->add_option("--block", o->block)
        ->type_name("N")
        ->check(CLI::Range(std::int64_t{1}, kMaxBlock));
    app->add_flag("--raw", o->raw);
    app->add_option("--sample-format", o->sampleFormat)->type_name("F");
    app->add_flag("--dither", o->dither);
    AddStdinOptions(*app, o->stdinOptions);
    Command command{app, [o] { return Run(*o); }, "more than one FILE given"};
    command.values = {{"--sample-format", "f32 s16 s24 s32"}};
    return command;
}

}  // namespace divarado
