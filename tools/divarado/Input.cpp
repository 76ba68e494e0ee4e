/*
 * Turns standard input into a file with a path, which the Decoder needs, and checks the options
 * that steer this. CheckStdinOptions has to run before InputCopy::Make, since it works out the
 * byte limit that Make obeys. Make reads the start of the input, picks an extension from --type or
 * from those bytes, creates the temporary file, then copies the rest in blocks while counting
 * against the limit. On failure Make leaves the partial file to the destructor, which removes
 * whatever mPath names.
 */
#include "Input.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>

#include "DivaradoDudurIzudod/Decoder.h"
#include "Cli.h"
#include "LibraryErrors.h"
#include "host/Orv/PathUtils.h"
#include "host/moxcore/String.h"

namespace divarado {

namespace {

// What standard input is recognised from: a MiB holds any header and the junk a reader looks
// past.
constexpr std::size_t kHead = 1 << 20;

// Reads up to size bytes; fewer only at the end of the input. False on a read error.
bool ReadFully(int fd, std::uint8_t* to, std::size_t size, std::size_t& got) {
    // Loops because a pipe hands over whatever it holds at the moment, often less than was asked
    // for. got is valid on failure too and counts the bytes that arrived before it.
    got = 0;
    while (got < size) {
        const ssize_t n = read(fd, to + got, size - got);
        if (n == 0) return true;
        // A signal interrupted the call before any byte was moved, so it is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// True only when all bytes are written; a size of 0 succeeds without a call to write. A return of
// 0 from write counts as failure, or the loop could go round forever.
bool WriteFully(int fd, const std::uint8_t* from, std::size_t size) {
    for (std::size_t at = 0; at < size;) {
        const ssize_t put = write(fd, from + at, size - at);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        at += static_cast<std::size_t>(put);
    }
    return true;
}

// One to eight letters or digits, without the dot: "mp3" passes, ".mp3" does not. As slashes are
// refused as well, the text can be appended to the temporary file's name without changing its
// folder.
bool IsExtension(const std::string& text) {
    if (text.empty() || text.size() > 8) return false;
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

// "4G", "512M", "100K" or a number of bytes.
std::optional<std::uint64_t> ParseSize(std::string text) {
    // Also tells whether a unit was found: while it is 1 the last character belongs to the number
    // and stays.
    std::uint64_t scale = 1;
    if (!text.empty()) {
        switch (std::toupper(static_cast<unsigned char>(text.back()))) {
            case 'K':
                scale = 1ull << 10;
                break;
            case 'M':
                scale = 1ull << 20;
                break;
            case 'G':
                scale = 1ull << 30;
                break;
            case 'T':
                scale = 1ull << 40;
                break;
        }
        if (scale != 1) text.pop_back();
    }
    const std::optional<std::int64_t> n = ParseCount(text);
    // Dividing first keeps the product below from overflowing: with T the quotient is 16777215, so
    // 16777215T passes and 16777216T is refused. Zero is no size either. "4G" gives 4 * 2^30 =
    // 4294967296.
    if (!n || *n == 0 || static_cast<std::uint64_t>(*n) > (~0ull) / scale) return std::nullopt;
    return static_cast<std::uint64_t>(*n) * scale;
}

// Whether the Decoder opens the file (the start of standard input).
bool DecoderOpens(const std::string& path) {
    DivaradoDudurIzudod::Decoder decoder;
    imFileInfoRec8 info{};
    return decoder.Open(moxcore::string::UTF8to16(path), &info) == 0;
}

}  // namespace

// Only stores the texts, by reference, so options has to outlive the parsing. CheckStdinOptions
// judges them afterwards.
void AddStdinOptions(CLI::App& app, StdinOptions& options) {
    app.add_option("--type", options.type,
                   "the kind of standard input's bytes, as an extension (wav, ts,\n"
                   "mp3 ...), when they are not recognised from their start")
        ->type_name("EXT");
    app.add_option("--stdin-limit", options.limit,
                   "the most of standard input that is copied (bytes, or K, M, G;\n"
                   "default 4G)")
        ->type_name("SIZE");
}

std::string CheckStdinOptions(StdinOptions& options, const std::vector<std::string>& inputs) {
    if (!options.type.empty() && !IsExtension(options.type))
        return "--type needs an extension such as wav or ts";
    bool stdin = false;
    for (const std::string& input : inputs) stdin = stdin || input == "-";
    if (!options.type.empty() && !stdin)
        return "--type is for standard input ('-'); a file is recognised from its own name and "
               "bytes";
    // Parsed even when no input is '-', so a malformed limit is a usage error in any case. The
    // text itself is kept, as Make quotes it in its message.
    const std::optional<std::uint64_t> limit = ParseSize(options.limit);
    if (!limit) return "--stdin-limit needs a size (bytes, or a number with K, M or G)";
    options.limitBytes = *limit;
    return "";
}

// mPath is set only once the file exists, so a copy that was never made removes nothing.
InputCopy::~InputCopy() {
    if (!mPath.empty()) unlink(mPath.c_str());
}

bool InputCopy::MakeFile(const std::string& extension, std::string& why) {
    const std::string suffix = extension.empty() ? "" : "." + extension;
    // mkstemps replaces the six X and must be told how many characters follow them: 4 for ".wav",
    // 0 without an extension.
    std::string name = moxcore::string::UTF16toStdString(Orv::PathUtils::GetTempDirectory() +
                                                         Orv::PathUtils::GetPathSeparator()) +
                       "divarado-stdin-XXXXXX" + suffix;
    // Spans both the creation and mOnSignal.Set, so that no signal falls between them while the
    // file exists but is not yet registered for removal.
    SignalsHeld held;
    const int fd = mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0) {
        why = std::string("cannot make a temporary file: ") + std::strerror(errno);
        return false;
    }
    // Only the name is needed from here; Make opens the file again by its path.
    close(fd);
    mPath = name;
    mOnSignal.Set(name);
    return true;
}

bool InputCopy::Make(const StdinOptions& options, std::string& why) {
    if (isatty(STDIN_FILENO)) {
        why = "standard input is a terminal; redirect a file into it (< FILE)";
        return false;
    }
    // Never more than the limit, so the head needs no check of its own: with --stdin-limit 100K it
    // is 102400 bytes.
    const std::size_t headSize =
        static_cast<std::size_t>(std::min<std::uint64_t>(kHead, options.limitBytes));
    std::vector<std::uint8_t> head(headSize);
    std::size_t got = 0;
    if (!ReadFully(STDIN_FILENO, head.data(), head.size(), got)) {
        why = std::string("cannot read standard input: ") + std::strerror(errno);
        return false;
    }
    head.resize(got);
    const std::string extension = options.type.empty() ? ExtensionFromContent(head) : options.type;
    if (!MakeFile(extension, why)) return false;
    const int fd = open(mPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0 || !WriteFully(fd, head.data(), head.size())) {
        // The message is built before close, which may change errno.
        why = std::string("cannot copy standard input: ") + std::strerror(errno);
        if (fd >= 0) close(fd);
        return false;
    }
    // More to come of bytes no kind is known by: ask the Decoder about their start before
    // copying on (an endless stream of zeros is no file).
    std::uint8_t probe = 0;
    std::size_t more = 0;
    // One byte more tells whether the input ended with the head. If it did, the copy is complete,
    // and the Decoder is not asked here even when the extension is empty.
    bool ok = ReadFully(STDIN_FILENO, &probe, 1, more);
    if (ok && more == 1 && extension.empty() && !DecoderOpens(mPath)) {
        close(fd);
        const std::string refusal = TakeOpenRefusal();
        why = "standard input is not recognised from its first " + std::to_string(got) + " bytes" +
              (refusal.empty() ? "" : " (" + refusal + ")") +
              "; give --type EXT if it is a kind of file this reads";
        return false;
    }
    std::uint64_t copied = got;
    auto buffer = std::make_unique<std::uint8_t[]>(1 << 16);
    // The probe byte has already been taken from the input, so it goes in as the first block, of
    // length 1.
    if (more == 1) buffer[0] = probe;
    for (std::size_t n = more; ok && n > 0;) {
        // Checked before writing, so the file never grows past the limit. With a limit of 102400,
        // an input of exactly that size has no probe byte and skips the loop; one byte more makes
        // 102401 and is refused.
        if (copied + n > options.limitBytes) {
            close(fd);
            why = "standard input is longer than --stdin-limit " + options.limit +
                  "; give a larger limit, or the file itself";
            return false;
        }
        ok = WriteFully(fd, buffer.get(), n);
        copied += n;
        ok = ok && ReadFully(STDIN_FILENO, buffer.get(), 1 << 16, n);
    }
    // close comes first in the condition so that it runs whether or not the copy succeeded; it can
    // also report a write error that came late.
    if (close(fd) != 0 || !ok) {
        why = std::string("cannot copy standard input: ") + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace divarado
