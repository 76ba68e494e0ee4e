// divarado encode IN -o OUT [--format F] [--mode M] [--bitrate KBPS] [--quality Q]
//                          [--sample-bytes N] [--stream]
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "DivaradoDudurIzudod/Encoder.h"
#include "EncodeCommands.h"
#include "EncodedOutput.h"
#include "EncoderChoice.h"
#include "FileInfo.h"
#include "Progress.h"
#include "Reading.h"

namespace divarado {

using DivaradoDudurIzudod::Encoder;

const char kEncodeHelp[] =
    "Usage: divarado encode IN -o OUT [--format AAC|AAC1|AAC2] [--mode cbr|lta|cvbr|vbr]\n"
    "                       [--bitrate KBPS] [--quality 0|1|2] [--sample-bytes 1|2|3|4]\n"
    "                       [--stream]\n"
    "\n"
    "Decodes IN with the Decoder and encodes it with the Encoder into OUT (an ADTS file),\n"
    "at IN's sample rate and channel count. The samples reach the Encoder as interleaved\n"
    "bytes of the chosen width, in the channel order the Encoder gives for that channel\n"
    "count (each channel found in IN by its label).\n"
    "\n"
    "  -o OUT              the encoded file (required); '-' is standard output (with --stream)\n"
    "  --format F          AAC (AAC-LC, default), AAC1 (HE-AAC) or AAC2 (HE-AAC v2)\n"
    "  --mode M            cbr (default), lta (long-term average), cvbr (constrained VBR) or\n"
    "                      vbr (quality-driven VBR, no bit rate)\n"
    "  --bitrate KBPS      target bit rate in kbit/s (default 128; cbr, lta and cvbr)\n"
    "  --quality Q         VBR quality: 0 low, 1 medium, 2 high (default 2; vbr)\n"
    "  --sample-bytes N    sample width handed to the Encoder: 1 (unsigned 8-bit), 2 (16-bit,\n"
    "                      default), 3 (24-bit) or 4 (32-bit float)\n"
    "  --stream            use the Encoder's temporary-file form and write the bytes each\n"
    "                      call returns, one call after another, the closing bytes last: the\n"
    "                      same file as without it\n"
    "\n"
    "A format, mode, bit rate, sample rate or channel count the Encoder cannot take is refused\n"
    "before OUT is made, saying what it takes ('divarado caps FORMAT' lists it all). An\n"
    "existing OUT is replaced only when encoding succeeded.\n"
    "\n"
    "Exit status: 0 on success, 1 when IN cannot be decoded or the Encoder refuses or fails,\n"
    "2 on bad usage.\n";

namespace {

constexpr std::uint32_t kBlock = 4096;

struct EncodeOptions {
    std::string input;
    std::string output;
    EncoderRequest request;
    bool stream = false;
};

std::optional<int> Parse(const Args& args, EncodeOptions& o) {
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!optionsEnded && IsHelp(arg)) {
            std::cout << kEncodeHelp;
            return kExitSuccess;
        }
        const auto next = [&]() -> const std::string* {
            return i + 1 < args.size() ? &args[++i] : nullptr;
        };
        const auto number = [&](int min, int max) -> std::optional<int> {
            const std::string* text = next();
            if (!text) return std::nullopt;
            const std::optional<std::int64_t> n = ParseCount(*text);
            if (!n || *n < min || *n > max) return std::nullopt;
            return static_cast<int>(*n);
        };
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            if (!o.input.empty()) return UsageError("encode", "more than one IN given");
            o.input = arg;
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "-o") {
            const std::string* out = next();
            if (!out) return UsageError("encode", "-o needs OUT");
            o.output = *out;
        } else if (arg == "--format") {
            const std::string* name = next();
            const std::optional<int> format = name ? ParseFormatName(*name) : std::nullopt;
            if (!format) return UsageError("encode", "--format takes AAC, AAC1 or AAC2");
            o.request.format = *format;
        } else if (arg == "--mode") {
            const std::string* name = next();
            const std::optional<int> mode = name ? ParseModeName(*name) : std::nullopt;
            if (!mode) return UsageError("encode", "--mode takes cbr, lta, cvbr or vbr");
            o.request.mode = *mode;
        } else if (arg == "--bitrate") {
            const std::optional<int> kbps = number(1, 100000);
            if (!kbps) return UsageError("encode", "--bitrate needs kbit/s, from 1 to 100000");
            o.request.kbps = *kbps;
        } else if (arg == "--quality") {
            const std::optional<int> q = number(0, 2);
            if (!q) return UsageError("encode", "--quality takes 0, 1 or 2");
            o.request.quality = *q;
        } else if (arg == "--sample-bytes") {
            const std::optional<int> n = number(1, 4);
            if (!n) return UsageError("encode", "--sample-bytes takes 1, 2, 3 or 4");
            o.request.bytesPerSample = *n;
        } else if (arg == "--stream") {
            o.stream = true;
        } else {
            return UsageError("encode", "unknown option " + arg);
        }
    }
    if (o.input.empty()) return UsageError("encode", "no IN given");
    if (o.output.empty()) return UsageError("encode", "no OUT given (-o OUT)");
    if (o.output == "-" && !o.stream)
        return UsageError("encode", "OUT '-' (standard output) needs --stream");
    return std::nullopt;
}

}  // namespace

int RunEncode(const Args& args) {
    EncodeOptions o;
    if (const std::optional<int> status = Parse(args, o)) return *status;
    EncoderRequest& r = o.request;

    OpenedFile file = OpenFile(o.input);
    if (!file.Ok()) {
        ReportResult(o.input, "cannot open", file.result);
        return kExitFailed;
    }
    r.channels = static_cast<int>(file.channels);
    r.sampleRate = file.sampleRate;
    if (const std::string problem = CheckRequest(r); !problem.empty()) {
        ReportError(o.input, "cannot encode: " + problem);
        return kExitFailed;
    }
    const moxmediatypes::ChannelLayout layout =
        Encoder::GetSupportedChannelLayout(r.format, r.channels);
    std::vector<std::uint32_t> encoderLabels;
    for (const auto& d : layout) encoderLabels.push_back(d.label);
    bool byLabel = false;
    const std::vector<std::size_t> sources =
        ChannelSources(file.channelLabels, encoderLabels, &byLabel);
    if (!byLabel && file.channelLabels != encoderLabels)
        ReportError(o.input,
                    "note: its channel labels are not the encoder's; channels kept in "
                    "their order");

    EncodedOutput out(o.output);
    if (!out.Prepare()) {
        ReportError(o.output, std::string("cannot write: ") + std::strerror(errno));
        return kExitFailed;
    }
    Encoder encoder;
    const bool initialized =
        o.stream
            ? encoder.Initialize(r.format, r.mode, r.channels, r.sampleRate, r.kbps, r.quality,
                                 r.bytesPerSample)
            : encoder.Initialize(moxcore::string::UTF8to16(out.EncoderPath()), r.format, r.mode,
                                 r.channels, r.sampleRate, r.kbps, r.quality, r.bytesPerSample);
    if (!initialized) {
        ReportError(o.input, "cannot encode: the " + FormatName(r.format) +
                                 " encoder refused these settings");
        return kExitFailed;
    }
    if (o.stream && !out.OpenStream()) {
        ReportError(o.output, std::string("cannot write: ") + std::strerror(errno));
        return kExitFailed;
    }

    bool encoded = true;
    bool written = true;
    std::vector<char> bytes;
    Encoder::ByteVector returned;
    Progress progress("encoding", file.durationFrames);
    const ReadOutcome outcome = ReadFrames(
        file, 0, file.durationFrames, kBlock,
        [&](const float* samples, std::uint32_t frames) {
            bytes.clear();
            AppendSampleBytes(samples, frames, sources, file.channels, r.bytesPerSample, bytes);
            const auto size = static_cast<std::uint32_t>(bytes.size());
            if (o.stream) {
                encoded = encoder.GetEncodedBuffer(bytes.data(), size, returned);
                written = encoded && out.Write(returned.data(), returned.size());
            } else {
                encoded = encoder.WriteSampleBytes(bytes.data(), size);
            }
            return encoded && written;
        },
        &progress);
    progress.Finish();
    if (outcome.result != 0) {
        ReportResult(o.input, "cannot decode", outcome.result);
        return kExitFailed;
    }
    encoded = encoded && encoder.FinishWrite();
    if (encoded && written && o.stream) {
        // What closing wrote (the encoder's last blocks), asked for with an empty write.
        encoded = encoder.GetEncodedBuffer(nullptr, 0, returned);
        written = encoded && out.Write(returned.data(), returned.size());
    }
    encoder.Terminate();
    if (!encoded) {
        ReportError(o.output, "the encoder failed");
        return kExitFailed;
    }
    if (!written || !out.Commit()) {
        ReportError(o.output, std::string("cannot write: ") + std::strerror(errno));
        return kExitFailed;
    }
    return kExitSuccess;
}

}  // namespace divarado
