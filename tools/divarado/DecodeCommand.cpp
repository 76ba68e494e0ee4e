// divarado decode FILE -o OUT [--start FRAME] [--frames N] [--block N] [--raw]
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "Cli.h"
#include "FileInfo.h"
#include "Progress.h"
#include "Reading.h"
#include "WavWriter.h"

namespace divarado {

const char kDecodeHelp[] =
    "Usage: divarado decode FILE -o OUT [--start FRAME] [--frames N] [--block N] [--raw]\n"
    "\n"
    "Decodes frames [FRAME, FRAME + N) of FILE (default: the whole stream) with ReadAudio in\n"
    "blocks of N frames, channels in the host's channel order, into OUT: a 32-bit float WAV\n"
    "file (WAVE_FORMAT_EXTENSIBLE, with the speaker mask of the host layout where it has one),\n"
    "or raw interleaved little-endian 32-bit floats with --raw. OUT '-' is standard output.\n"
    "\n"
    "  -o OUT         where the samples go (required)\n"
    "  --start FRAME  first frame (default 0)\n"
    "  --frames N     number of frames (default: to the end of the stream)\n"
    "  --block N      frames per ReadAudio call (default 4096)\n"
    "  --raw          raw f32le instead of WAV\n"
    "\n"
    "A stream that cannot seek (one served by a demuxer) is read from its start; the frames\n"
    "before FRAME are dropped. An existing OUT is replaced only when decoding succeeded.\n"
    "\n"
    "Exit status: 0 on success, 1 when the file cannot be opened, decoded or written, 2 on\n"
    "bad usage.\n";

namespace {

constexpr std::int64_t kMaxBlock = 1 << 20;

struct DecodeOptions {
    std::string input;
    std::string output;
    std::int64_t start = 0;
    std::optional<std::int64_t> frames;
    std::int64_t block = 4096;
    bool raw = false;
};

// Where the bytes go: standard output; a device or pipe, written in place; else a temporary
// file beside the file OUT names (links followed) that replaces it at the end, so a failed
// decode leaves what was there.
class Output {
public:
    explicit Output(const std::string& path) : mPath(path) {}
    ~Output() {
        if (mFile && mFile != stdout) {
            std::fclose(mFile);
            if (!mTemp.empty()) std::remove(mTemp.c_str());
        }
    }
    bool Open() {
        if (mPath == "-") {
            mFile = stdout;
            return true;
        }
        struct stat existing {};
        const bool exists = stat(mPath.c_str(), &existing) == 0;
        if (exists && !S_ISREG(existing.st_mode)) {
            mFile = std::fopen(mPath.c_str(), "wb");
            return mFile != nullptr;
        }
        if (exists) {
            char* resolved = realpath(mPath.c_str(), nullptr);
            if (!resolved) return false;
            mTarget = resolved;
            std::free(resolved);
        } else {
            mTarget = mPath;
        }
        mTemp = mTarget + ".divarado-" + std::to_string(getpid());
        mFile = std::fopen(mTemp.c_str(), "wb");
        if (mFile && exists) fchmod(fileno(mFile), existing.st_mode & 07777);
        return mFile != nullptr;
    }
    bool Write(const void* data, std::size_t size) {
        return size == 0 || std::fwrite(data, 1, size, mFile) == size;
    }
    bool Commit() {
        if (mFile == stdout) return std::fflush(stdout) == 0;
        const bool closed = std::fclose(mFile) == 0;
        mFile = nullptr;
        if (mTemp.empty()) return closed;
        if (!closed || std::rename(mTemp.c_str(), mTarget.c_str()) != 0) {
            std::remove(mTemp.c_str());
            return false;
        }
        return true;
    }

private:
    std::string mPath;
    std::string mTarget;  // the regular file that OUT names
    std::string mTemp;
    std::FILE* mFile = nullptr;
};

// Nothing when the options are complete, else the exit status to return at once.
std::optional<int> Parse(const Args& args, DecodeOptions& o) {
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!optionsEnded && IsHelp(arg)) {
            std::cout << kDecodeHelp;
            return kExitSuccess;
        }
        const auto value = [&](std::int64_t& out, std::int64_t min) -> bool {
            if (i + 1 >= args.size()) return false;
            const std::optional<std::int64_t> n = ParseCount(args[++i]);
            if (!n || *n < min) return false;
            out = *n;
            return true;
        };
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            if (!o.input.empty()) return UsageError("decode", "more than one FILE given");
            o.input = arg;
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "-o") {
            if (i + 1 >= args.size()) return UsageError("decode", "-o needs OUT");
            o.output = args[++i];
        } else if (arg == "--start") {
            if (!value(o.start, 0)) return UsageError("decode", "--start needs a frame number");
        } else if (arg == "--frames") {
            std::int64_t n = 0;
            if (!value(n, 0)) return UsageError("decode", "--frames needs a number of frames");
            o.frames = n;
        } else if (arg == "--block") {
            if (!value(o.block, 1) || o.block > kMaxBlock)
                return UsageError("decode",
                                  "--block needs a number from 1 to " + std::to_string(kMaxBlock));
        } else if (arg == "--raw") {
            o.raw = true;
        } else {
            return UsageError("decode", "unknown option " + arg);
        }
    }
    if (o.input.empty()) return UsageError("decode", "no FILE given");
    if (o.output.empty()) return UsageError("decode", "no OUT given (-o OUT)");
    return std::nullopt;
}

}  // namespace

int RunDecode(const Args& args) {
    DecodeOptions o;
    if (const std::optional<int> status = Parse(args, o)) return *status;

    OpenedFile file = OpenFile(o.input);
    if (!file.Ok()) {
        ReportResult(o.input, "cannot open", file.result);
        return kExitFailed;
    }
    // The stream ends where the host was told it does.
    const std::int64_t available = std::max<std::int64_t>(file.durationFrames - o.start, 0);
    const std::int64_t count = o.frames ? std::min(*o.frames, available) : available;

    std::vector<std::uint8_t> header;
    if (!o.raw) {
        const std::optional<std::vector<std::uint8_t>> made = WavHeader(
            WavSampleFormat::kFloat32, file.channels, static_cast<std::uint32_t>(file.sampleRate),
            static_cast<std::uint64_t>(count), WaveChannelMask(file.channelLabels));
        if (!made) {
            ReportError(o.input, "too much audio for a WAV file; use --raw");
            return kExitFailed;
        }
        header = *made;
    }

    Output out(o.output);
    if (!out.Open()) {
        ReportError(o.output, std::string("cannot write: ") + std::strerror(errno));
        return kExitFailed;
    }
    bool written = out.Write(header.data(), header.size());
    Progress progress("decoding", (file.canSeek ? 0 : o.start) + count);
    const ReadOutcome outcome = ReadFrames(
        file, o.start, count, static_cast<std::uint32_t>(o.block),
        [&](const float* samples, std::uint32_t frames) {
            written = written && out.Write(samples, sizeof(float) * file.channels * frames);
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

}  // namespace divarado
