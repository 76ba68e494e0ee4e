// divarado decode FILE -o OUT [--start POS] [--frames N | --duration TIME] [--block N]
//                             [--raw] [--sample-format F] [--dither] [--type EXT]
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <numeric>

#include "Cli.h"
#include "FileInfo.h"
#include "OutputFile.h"
#include "Progress.h"
#include "Reading.h"
#include "SampleBytes.h"
#include "WavWriter.h"

namespace divarado {

namespace {

const char kDecodeHelp[] =
    "Usage: divarado decode FILE -o OUT [--start POS] [--frames N | --duration TIME]\n"
    "                       [--block N] [--raw] [--sample-format f32|s16|s24|s32] [--dither]\n"
    "                       [--type EXT]\n"
    "\n"
    "Decodes FILE (default: the whole stream) with ReadAudio in blocks of N frames, channels\n"
    "in the host's channel order, into OUT: a WAV file (WAVE_FORMAT_EXTENSIBLE, with the\n"
    "speaker mask of the host layout where it has one; RF64 above 4 GiB), or raw interleaved\n"
    "little-endian samples with --raw. OUT '-' is standard output (not a terminal); FILE '-'\n"
    "is standard input.\n"
    "\n"
    "  -o OUT                where the samples go (required)\n"
    "  --start POS           first frame (default 0): a frame number, or a TIME\n"
    "  --frames N            number of frames (default: to the end of the stream)\n"
    "  --duration TIME       length as a TIME instead of --frames\n"
    "  --block N             frames per ReadAudio call (default 4096)\n"
    "  --raw                 raw samples instead of WAV\n"
    "  --sample-format F     f32 (32-bit float, default), s16, s24 or s32 (integers, rounded\n"
    "                        to the nearest step and clipped at full scale)\n"
    "  --dither              add TPDF dither before rounding to integers\n"
    "  --type EXT            the extension standard input's copy gets, as a hint to\n"
    "                        recognition\n"
    "\n"
    "TIME is seconds ('1.5', '1.5s') or [HH:]MM:SS[.mmm], converted at the stream's rate to\n"
    "the nearest frame; a bare integer is a frame count for --start and --frames.\n"
    "A stream that cannot seek (one served by a demuxer) is read from its start; the frames\n"
    "before POS are dropped. An existing OUT is replaced only when decoding succeeded.\n"
    "\n"
    "Exit status: 0 on success, 1 when the file cannot be opened, decoded or written, 2 on\n"
    "bad usage.\n";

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
    std::string type;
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

int Run(const DecodeOptions& o) {
    if (o.input.empty()) return UsageError("decode", "no FILE given");
    if (o.output.empty()) return UsageError("decode", "no OUT given (-o OUT)");
    const std::optional<TimeValue> start = ParseTime(o.start, true);
    if (!start) return UsageError("decode", "--start needs a frame number or a TIME");
    if (!o.frames.empty() && !o.duration.empty())
        return UsageError("decode", "--frames and --duration are one or the other");
    std::optional<TimeValue> length;
    if (!o.frames.empty() && !(length = ParseTime(o.frames, true)))
        return UsageError("decode", "--frames needs a number of frames or a TIME");
    if (!o.duration.empty() && !(length = ParseTime(o.duration, false)))
        return UsageError("decode", "--duration needs a TIME");
    const Coding* coding = nullptr;
    for (const Coding& c : kCodings)
        if (o.sampleFormat == c.name) coding = &c;
    if (!coding) return UsageError("decode", "--sample-format takes f32, s16, s24 or s32");
    if (o.dither && coding->coding == SampleCoding::kFloat32)
        return UsageError("decode", "--dither needs an integer --sample-format");
    if (!o.type.empty() && !IsExtension(o.type))
        return UsageError("decode", "--type needs an extension such as wav or ts");
    if (o.output == "-" && isatty(STDOUT_FILENO))
        return UsageError("decode",
                          "standard output is a terminal; redirect it (-o - > FILE, or | into "
                          "another program) or give -o FILE");

    OpenedFile file = OpenFile(o.input, o.type);
    if (!file.Ok()) {
        ReportError(o.input, file.error);
        return kExitFailed;
    }
    const std::int64_t first = start->FramesAt(file.sampleRate);
    // The stream ends where the host was told it does.
    const std::int64_t available = std::max<std::int64_t>(file.durationFrames - first, 0);
    const std::int64_t count =
        length ? std::min(length->FramesAt(file.sampleRate), available) : available;

    std::vector<std::uint8_t> header;
    if (!o.raw) {
        const std::optional<std::vector<std::uint8_t>> made =
            WavHeader(coding->wav, file.channels, static_cast<std::uint32_t>(file.sampleRate),
                      static_cast<std::uint64_t>(count), WaveChannelMask(file.channelLabels));
        if (!made) {
            ReportError(o.input, "its channels or rate do not fit a WAV file; use --raw");
            return kExitFailed;
        }
        header = *made;
    }

    OutputFile out(o.output);
    std::string why;
    if (!out.Prepare(why) || !out.Open()) {
        ReportError(o.output, "cannot write: " + (why.empty() ? std::strerror(errno) : why));
        return kExitFailed;
    }
    bool written = out.Write(header.data(), header.size());
    std::vector<std::size_t> channels(file.channels);
    std::iota(channels.begin(), channels.end(), std::size_t{0});
    Dither dither;
    std::vector<char> bytes;
    Progress progress("decoding", (file.canSeek ? 0 : first) + count);
    const ReadOutcome outcome = ReadFrames(
        file, first, count, static_cast<std::uint32_t>(o.block),
        [&](const float* samples, std::uint32_t frames) {
            if (coding->coding == SampleCoding::kFloat32) {
                written = written && out.Write(samples, sizeof(float) * file.channels * frames);
            } else {
                bytes.clear();
                AppendSampleBytes(samples, frames, channels, file.channels, coding->coding,
                                  o.dither ? &dither : nullptr, bytes);
                written = written && out.Write(bytes.data(), bytes.size());
            }
            return written;
        },
        &progress);
    progress.Finish();
    if (outcome.result != 0) {
        ReportResult(o.input, "cannot decode", outcome.result);
        return kExitFailed;
    }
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
    SetHelpText(*app, kDecodeHelp);
    app->add_option("FILE", o->input);
    app->add_option("-o", o->output)->type_name("OUT");
    app->add_option("--start", o->start)->type_name("POS");
    app->add_option("--frames", o->frames)->type_name("N");
    app->add_option("--duration", o->duration)->type_name("TIME");
    app->add_option("--block", o->block)
        ->type_name("N")
        ->check(CLI::Range(std::int64_t{1}, kMaxBlock));
    app->add_flag("--raw", o->raw);
    app->add_option("--sample-format", o->sampleFormat)->type_name("F");
    app->add_flag("--dither", o->dither);
    app->add_option("--type", o->type)->type_name("EXT");
    return {app, [o] { return Run(*o); }, "more than one FILE given"};
}

}  // namespace divarado
