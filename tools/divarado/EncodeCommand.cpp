// divarado encode IN -o OUT [--track N] [--format F] [--mode M] [--bitrate KBPS] [--quality Q]
//                          [--sample-bytes N] [--stream] [--type EXT]
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "DivaradoDudurIzudod/Encoder.h"
#include "Cli.h"
#include "EncoderChoice.h"
#include "FileInfo.h"
#include "Input.h"
#include "LibraryErrors.h"
#include "OutputFile.h"
#include "Progress.h"
#include "Reading.h"
#include "SampleBytes.h"
#include "Signals.h"
#include "Tracks.h"
#include "host/moxcore/String.h"

namespace divarado {

using DivaradoDudurIzudod::Encoder;

namespace {

const char kEncodeHelpHead[] =
    "Usage: divarado encode IN -o OUT [--track N] [--format AAC|AAC1|AAC2]\n"
    "                       [--mode cbr|lta|cvbr|vbr] [--bitrate KBPS | --quality 0|1|2]\n"
    "                       [--sample-bytes 1|2|3|4] [--stream] [--type EXT]\n"
    "                       [--stdin-limit SIZE]\n"
    "\n"
    "Decodes IN with the Decoder and encodes it with the Encoder into OUT (an ADTS file),\n"
    "at IN's sample rate and channel count. The samples reach the Encoder as interleaved\n"
    "bytes of the chosen width, in the channel order the Encoder gives for that channel\n"
    "count (each channel found in IN by its label). IN '-' is standard input.\n"
    "\n";
const char kEncodeHelpTail[] =
    "\n"
    "A format, mode, bit rate, sample rate or channel count the Encoder cannot take is refused\n"
    "before OUT is made, saying what it takes ('divarado caps FORMAT' lists it all), and so is\n"
    "an OUT whose folder is missing or cannot be written. A note says which channel layout\n"
    "was used when IN's means something else. An existing OUT is replaced only when encoding\n"
    "succeeded.\n"
    "\n"
    "Exit status: 0 on success, 1 when IN cannot be decoded or the Encoder refuses or fails,\n"
    "2 on bad usage (a --track IN does not have too).\n";

// Frames asked for per read. With stereo 16-bit samples a full block is 4096 * 2 * 2 = 16384 bytes
// for the Encoder.
constexpr std::uint32_t kBlock = 4096;

// The parser fills this through references, CheckUsage settles the format, mode and stream flag,
// and Run adds what only the opened file can tell.
struct EncodeOptions {
    std::string input;
    std::string output;
    std::string format = "AAC";
    std::string mode = "cbr";
    TrackOption track;
    // Filled in three stages: bit rate, quality and sample width by the parser, format and mode by
    // CheckUsage, channels and sample rate by Run once IN is open. CheckRequest needs them all.
    EncoderRequest request;
    bool stream = false;
    StdinOptions stdinOptions;
    // Not owned: the CLI::App holds the options. They are kept so CheckUsage can ask count()
    // whether the user gave one, which the stored value alone cannot tell from a default.
    // AddEncode must set both before Run is called.
    CLI::Option* bitrate = nullptr;
    CLI::Option* quality = nullptr;
};

// Empty when path ends in one of the extensions the Encoder writes for format (any case), else
// the refusal, naming them.
std::string CheckExtension(const std::string& path, int format) {
    const Encoder::ExtensionSet written = Encoder::GetSupportedExtensions(format);
    if (written.empty()) return "";  // no such encoder: the request's check says so
    // A dot counts only in the last path component. In "take.v2/out" a slash follows the last dot,
    // so the extension is empty and the name is refused; "out.AAC" gives "aac".
    const std::size_t dot = path.rfind('.');
    std::string ext = dot == std::string::npos || path.find('/', dot) != std::string::npos
                          ? ""
                          : path.substr(dot + 1);
    // The cast to unsigned char matters: tolower is undefined for negative values, which a plain
    // char of a UTF-8 name can have.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string names;
    for (const auto& e : written) {
        if (ext == std::string_view(e)) return "";
        // The names gathered so far are used just when nothing matched. Two extensions aac and
        // adts would read ".aac or .adts".
        names += (names.empty() ? "." : " or .") + std::string(e);
    }
    return "OUT is written as " + FormatName(format) + " in ADTS, named " + names + "; not " + path;
}

bool IsRegularOrMissing(const std::string& path) {
    struct stat st {};
    // Any failure of stat counts as missing, so such a path still gets its extension checked. stat
    // follows symbolic links, so a link to a device is judged as the device.
    return stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode);
}

// The Encoder's sample bytes: 8-bit unsigned, 16 and 24-bit signed, 32-bit float.
SampleCoding Coding(int bytesPerSample) {
    switch (bytesPerSample) {
        case 1:
            return SampleCoding::kUnsigned8;
        case 2:
            return SampleCoding::kSigned16;
        case 3:
            return SampleCoding::kSigned24;
        // Stands for 4, since the parser's range check on --sample-bytes lets through just 1 to 4.
        default:
            return SampleCoding::kFloat32;
    }
}

// The host's mono and a centre channel are one thing to a listener.
bool SameMeaning(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    const auto mono = [](const std::vector<std::uint32_t>& l) {
        return l == std::vector<std::uint32_t>{0} || l == std::vector<std::uint32_t>{102};
    };
    // Apart from the mono case the labels must agree in order as well: {0} and {102} mean the
    // same, {100, 101} and {101, 100} do not.
    return a == b || (mono(a) && mono(b));
}

// Usage errors of the command line alone, with their exit status; the format and mode are
// taken into the request.
std::optional<int> CheckUsage(EncodeOptions& o) {
    if (o.input.empty()) return UsageError("encode", "no IN given");
    if (o.output.empty()) return UsageError("encode", "no OUT given (-o OUT)");
    // Standard output takes the bytes as the Encoder returns them.
    if (o.output == "-") o.stream = true;
    // Checked before IN is opened, so encoded bytes are not poured onto a terminal.
    if (o.output == "-" && isatty(STDOUT_FILENO))
        return UsageError("encode",
                          "standard output is a terminal; redirect it (-o - > FILE, or | into "
                          "another program) or give -o FILE");
    const std::optional<int> format = ParseFormatName(o.format);
    if (!format) return UsageError("encode", "--format takes AAC, AAC1 or AAC2");
    o.request.format = *format;
    // Devices and pipes have names of their own, such as /dev/null, so the extension rule is
    // applied to regular files and to paths still to be made.
    if (o.output != "-" && IsRegularOrMissing(o.output)) {
        if (const std::string refusal = CheckExtension(o.output, *format); !refusal.empty())
            return UsageError("encode", refusal);
    }
    const std::optional<int> mode = ParseModeName(o.mode);
    if (!mode) return UsageError("encode", "--mode takes cbr, lta, cvbr or vbr");
    o.request.mode = *mode;
    // An option that the mode would ignore is refused, not dropped silently. Asking count()
    // catches it even when the given value equals the default.
    if (*mode == Encoder::kMode_Variable && o.bitrate->count() > 0)
        return UsageError("encode", "--mode vbr is driven by --quality, not --bitrate");
    if (*mode != Encoder::kMode_Variable && o.quality->count() > 0)
        return UsageError(
            "encode", "--quality is for --mode vbr; --mode " + o.mode + " is driven by --bitrate");
    if (const std::string problem = CheckStdinOptions(o.stdinOptions, {o.input}); !problem.empty())
        return UsageError("encode", problem);
    return std::nullopt;
}

// Why the request is refused before IN is read, or empty: an encoder the machine cannot load
// (its queries say why), or a mode the format never had.
std::string RefusedBeforeReading(const EncoderRequest& r) {
    TakeLibraryErrors();
    Encoder::GetSupportedSampleRates(r.format);  // probes the encoder, which says what it lacks
    // Must come after the query above, whose result is dropped because it is made for what it
    // leaves behind for this call to find.
    if (const std::string missing = CodecLibraryMissing(); !missing.empty()) return missing;
    // This depends on the format alone, so it can be settled without waiting for IN's channel
    // count and sample rate.
    if (r.mode == Encoder::kMode_Variable && !HasQualityMode(r.format))
        return NoQualityMode(r.format);
    return "";
}

// For each channel the Encoder takes, the decoded channel of the same speaker; a note when the
// file's channels name no speakers and go in their order; *refusal when the file has speakers
// the Encoder's layout has no place for.
std::vector<std::size_t> EncoderChannels(const EncoderRequest& r, const OpenedFile& file,
                                         std::string* refusal) {
    const moxmediatypes::ChannelLayout layout =
        Encoder::GetSupportedChannelLayout(r.format, r.channels);
    std::vector<std::uint32_t> encoderLabels;
    // Collected in the Encoder's channel order, which is the order the returned sources follow.
    for (const auto& d : layout) encoderLabels.push_back(d.label);
    const ChannelRouting routing = RouteChannels(file.channelLabels, encoderLabels);
    const std::string encoderLayout =
        LabelList(encoderLabels) + " (" +
        moxcore::string::UTF16toStdString(moxmediatypes::AudioChannelLayoutDescription(layout)) +
        ")";
    // The caller looks at *refusal and not at the empty vector returned here, so the text must be
    // set on this path.
    if (!routing.refusal.empty()) {
        *refusal = "the file's channels " + LabelList(file.channelLabels) + " (" + file.layoutName +
                   ") have no place in the Encoder's layout " + encoderLayout;
        return {};
    }
    // Silent when nothing changes for a listener, as with a file labelled {0} going into an
    // Encoder layout of {102}, and when quiet output was asked for.
    if (routing.inOrder && !SameMeaning(file.channelLabels, encoderLabels) && !Quiet())
        ReportError(file.path, "note: encoded in the Encoder's layout " + encoderLayout +
                                   ", the file's channels " + LabelList(file.channelLabels) +
                                   " naming no speakers; channels kept in their order");
    return routing.sources;
}

// Initialises the Encoder in the form the options ask for, its own file removed on a signal;
// false, reported, when it refuses.
bool StartEncoder(const EncodeOptions& o, OutputFile& out, Encoder& encoder,
                  RemovedOnSignal& encoderFile) {
    const EncoderRequest& r = o.request;
    bool initialized = false;
    {
        // A signal arriving after the Encoder has made its file but before Set knows the name
        // would leave that file behind. The inner block ends the hold right after registration,
        // and Set runs even when Initialize failed.
        SignalsHeld held;  // until the Encoder's own file is registered
        // Without a path the Encoder works in a temporary file of its own and EncodeFile passes
        // the returned bytes to OUT. With a path it writes the staging file itself, which Commit
        // later puts in place.
        initialized = o.stream ? encoder.Initialize(r.format, r.mode, r.channels, r.sampleRate,
                                                    r.kbps, r.quality, r.bytesPerSample)
                               : encoder.Initialize(moxcore::string::UTF8to16(out.StagingPath()),
                                                    r.format, r.mode, r.channels, r.sampleRate,
                                                    r.kbps, r.quality, r.bytesPerSample);
        encoderFile.Set(moxcore::string::UTF16toStdString(encoder.GetTemporaryPath()));
    }
    if (initialized) return true;
    // The platform's reason when it was the file, not the settings.
    const int why = encoder.GetLastResult();
    if (why == DivaradoDudurIzudod::kResultPermissionDenied ||
        why == DivaradoDudurIzudod::kResultFileOpenFailed) {
        const std::string path = o.stream
                                     ? moxcore::string::UTF16toStdString(encoder.GetTemporaryPath())
                                     : out.StagingPath();
        ReportResult(path, "the encoder cannot make its file", why);
    } else {
        ReportError(o.input, "cannot encode: the " + FormatName(r.format) +
                                 " encoder refused these settings" + WithLibraryErrors());
    }
    return false;
}

// Feeds the whole file to the started Encoder and closes it; OUT holds the result when it
// succeeded.
int EncodeFile(const EncodeOptions& o, OpenedFile& file, const std::vector<std::size_t>& sources,
               Encoder& encoder, OutputFile& out) {
    const EncoderRequest& r = o.request;
    // Two flags, so that the message at the end can tell a failing encoder from a failing output.
    // Both start true, so an input that delivers no blocks still goes on to FinishWrite.
    bool encoded = true;
    bool written = true;
    std::vector<char> bytes;
    Encoder::ByteVector returned;
    Progress progress("encoding", file.durationFrames);
    const ReadOutcome outcome = ReadFrames(
        file, 0, file.durationFrames, kBlock,
        [&](const float* samples, std::uint32_t frames) {
            // clear keeps the capacity, so later blocks reuse the same memory.
            bytes.clear();
            // sources puts the decoded channels into the Encoder's order while the floats are
            // turned into bytes of the requested width.
            AppendSampleBytes(samples, frames, sources, file.channels, Coding(r.bytesPerSample),
                              nullptr, bytes);
            const auto size = static_cast<std::uint32_t>(bytes.size());
            if (o.stream) {
                encoded = encoder.GetEncodedBuffer(bytes.data(), size, returned);
                // When encoding fails, written becomes false too, without touching OUT. That is
                // why encoded has to be tested first further down.
                written = encoded && out.Write(returned.data(), returned.size());
            } else {
                encoded = encoder.WriteSampleBytes(bytes.data(), size);
            }
            return encoded && written;
        },
        &progress);
    progress.Finish();
    // A decoding error leaves before Commit, so a partly encoded result does not replace an
    // existing OUT.
    if (outcome.result != 0) {
        ReportResult(o.input, "cannot decode", outcome.result);
        return kExitFailed;
    }
    // Skipped after an earlier encoder failure, which leaves encoded false for the report below.
    encoded = encoded && encoder.FinishWrite();
    // Has to follow FinishWrite, since the last blocks exist only once the encoder is closed. In
    // the path form they are already in the staging file.
    if (encoded && written && o.stream) {
        // What closing wrote (the encoder's last blocks), asked for with an empty write.
        encoded = encoder.GetEncodedBuffer(nullptr, 0, returned);
        written = encoded && out.Write(returned.data(), returned.size());
    }
    // Reached after encoder and write failures as well as on success, and ahead of Commit, which
    // deals with the finished file.
    encoder.Terminate();
    // Tested before written: an encoder failure in stream form clears both flags and would
    // otherwise be reported as a write error.
    if (!encoded) {
        ReportError(o.output, "the encoder failed");
        return kExitFailed;
    }
    // Commit is tried only when every write succeeded.
    if (!written || !out.Commit()) {
        ReportError(o.output, std::string("cannot write: ") + std::strerror(errno));
        return kExitFailed;
    }
    return kExitSuccess;
}

int Run(EncodeOptions& o) {
    // The checks go from cheap to costly: the command line, the encoder itself, then IN, and only
    // then OUT. A refusal at any of them leaves OUT untouched.
    if (const std::optional<int> status = CheckUsage(o)) return *status;
    EncoderRequest& r = o.request;
    if (const std::string refusal = RefusedBeforeReading(r); !refusal.empty()) {
        ReportError(o.input, "cannot encode: " + refusal);
        return kExitFailed;
    }
    OpenedFile file = OpenFile(o.input, o.stdinOptions, o.track.Chosen());
    // A usage problem found on opening, such as a track IN does not have, ends with the usage
    // status; a file that cannot be opened ends with kExitFailed.
    if (!file.usage.empty()) return UsageError("encode", file.usage);
    if (!file.Ok()) {
        ReportError(o.input, file.error);
        return kExitFailed;
    }
    // Must be set before DefaultBitRate, CheckRequest and EncoderChannels, which all work from the
    // request.
    r.channels = static_cast<int>(file.channels);
    r.sampleRate = file.sampleRate;
    // The option accepts 1 to 100000, so 0 means that no --bitrate was given. In vbr mode it is
    // left alone, as quality drives the encoder there.
    if (r.kbps == 0 && r.mode != Encoder::kMode_Variable) r.kbps = DefaultBitRate(r);
    if (const std::string problem = CheckRequest(r); !problem.empty()) {
        ReportError(o.input, "cannot encode: " + problem + WithLibraryErrors());
        return kExitFailed;
    }
    std::string refusal;
    const std::vector<std::size_t> sources = EncoderChannels(r, file, &refusal);
    if (!refusal.empty()) {
        ReportError(o.input, "cannot encode: " + refusal);
        return kExitFailed;
    }

    // Locals are destroyed in reverse order, so encoderFile and encoder go before out does its own
    // clean-up.
    OutputFile out(o.output);
    std::string why;
    // Comes before StartEncoder, which in the path form hands the staging path to the Encoder.
    if (!out.Prepare(why)) {
        ReportError(o.output, "cannot write: " + why);
        return kExitFailed;
    }
    Encoder encoder;
    RemovedOnSignal encoderFile;
    if (!StartEncoder(o, out, encoder, encoderFile)) return kExitFailed;
    // Only the stream form writes OUT from here. Opening it after the Encoder has started means
    // refused settings do not touch it.
    if (o.stream && !out.Open()) {
        ReportError(o.output, std::string("cannot write: ") + std::strerror(errno));
        return kExitFailed;
    }
    return EncodeFile(o, file, sources, encoder, out);
}

}  // namespace

Command AddEncode(CLI::App& parent) {
    // The parser's references and the callback both use this object after the function returns;
    // the shared pointer captured by the callback keeps it alive.
    auto o = std::make_shared<EncodeOptions>();
    CLI::App* app = parent.add_subcommand("encode");
    SetHelpText(*app, kEncodeHelpHead, kEncodeHelpTail);
    // Neither IN nor -o is marked as required here; CheckUsage refuses an empty one with its own
    // message.
    app->add_option("IN", o->input);
    app->add_option("-o,--output", o->output,
                    "the encoded file (required), named .aac or .adts; '-' is\n"
                    "standard output (written as --stream writes); a device or pipe\n"
                    "is written in place")
        ->type_name("OUT");
    AddTrackOption(*app, o->track);
    app->add_option("--format", o->format,
                    "AAC (AAC-LC, default), AAC1 (HE-AAC) or AAC2 (HE-AAC v2)")
        ->type_name("F");
    // Taken as plain text and translated by ParseModeName in CheckUsage, as --format is by
    // ParseFormatName, so an unknown word is refused there and not by the parser.
    app->add_option("--mode", o->mode,
                    "the bit-rate mode (default cbr):\n"
                    "  cbr   constant bit rate: every frame within the bit\n"
                    "        reservoir's buffer model\n"
                    "  lta   long-term average: the bit rate held on average,\n"
                    "        frames free to vary\n"
                    "  cvbr  constrained variable: frames vary, within a ceiling\n"
                    "        above the bit rate\n"
                    "  vbr   quality-driven: driven by --quality, with no bit rate,\n"
                    "        for a format that has it ('divarado caps FORMAT' says)")
        ->type_name("M");
    o->bitrate = app->add_option("--bitrate", o->request.kbps,
                                 "target bit rate in kbit/s (cbr, lta and cvbr); default: of the\n"
                                 "bit rates the Encoder lists, the one nearest to 64 a channel\n"
                                 "for AAC, 32 a channel for AAC1 and 32 for AAC2")
                     ->type_name("KBPS")
                     ->check(CLI::Range(1, 100000));
    o->quality = app->add_option("--quality", o->request.quality,
                                 "quality of --mode vbr: 0 low, 1 medium, 2 high (default 2)")
                     ->type_name("Q")
                     ->check(CLI::Range(0, 2));
    app->add_option("--sample-bytes", o->request.bytesPerSample,
                    "sample width handed to the Encoder: 1 (unsigned 8-bit), 2\n"
                    "(16-bit, default), 3 (24-bit) or 4 (32-bit float)")
        ->type_name("N")
        ->check(CLI::Range(1, 4));
    // CheckUsage also turns this on when OUT is '-'.
    app->add_flag("--stream", o->stream,
                  "use the Encoder's temporary-file form and write the bytes each\n"
                  "call returns, one call after another, the closing bytes last:\n"
                  "the same file as without it");
    AddStdinOptions(*app, o->stdinOptions);
    Command command{app, [o] { return Run(*o); }, "more than one IN given"};
    // These repeat the words and ranges accepted above and in CheckUsage, so a new format, mode or
    // width has to be added here too.
    command.values = {{"--format", "AAC AAC1 AAC2"},
                      {"--mode", "cbr lta cvbr vbr"},
                      {"--quality", "0 1 2"},
                      {"--sample-bytes", "1 2 3 4"}};
    return command;
}

}  // namespace divarado
