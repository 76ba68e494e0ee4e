#include "Cli.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdio>
#include <memory>
#include <vector>

#include "DivaradoDudurIzudod/Results.h"

namespace divarado {

std::string ResultText(int result) {
    if (const char* name = DivaradoDudurIzudod::ResultName(result))
        return std::string(name) + " (" + std::to_string(result) + ")";
    return "result " + std::to_string(result);
}

const char* ResultMeaning(int result) {
    using namespace DivaradoDudurIzudod;
    switch (result) {
        case kResultSuccess:
            return "success";
        case kResultUnsupportedType:
            return "the file type is not supported";
        case kResultNoChannelLayout:
            return "the stream has no channel layout";
        case kResultGeneralError:
            return "the stream could not be examined";
        case kResultNoSampleRate:
            return "the stream has no sample rate";
        case kResultNoDecoder:
            return "there is no decoder for the stream's format";
        case kResultPermissionDenied:
            return "permission denied";
        case kResultInvalidChunk:
            return "the file is damaged (invalid chunk)";
        case kResultFileOpenFailed:
            return "the file could not be opened";
        case kResultUnsupportedFormat:
            return "the audio format is not supported";
        case kResultDecodeFailed:
            return "the audio could not be decoded";
        case kResultUnspecifiedError:
            return "the file could not be read";
        default:
            return "unknown result";
    }
}

void ReportResult(const std::string& file, const std::string& what, int result) {
    std::fprintf(stderr, "divarado: %s: %s: %s: %s\n", file.c_str(), what.c_str(),
                 ResultText(result).c_str(), ResultMeaning(result));
}

void ReportError(const std::string& file, const std::string& message) {
    if (file.empty())
        std::fprintf(stderr, "divarado: %s\n", message.c_str());
    else
        std::fprintf(stderr, "divarado: %s: %s\n", file.c_str(), message.c_str());
}

int UsageError(const std::string& command, const std::string& message) {
    std::fprintf(stderr, "divarado%s%s: %s\nTry 'divarado %s%s--help'.\n",
                 command.empty() ? "" : " ", command.c_str(), message.c_str(), command.c_str(),
                 command.empty() ? "" : " ");
    return kExitBadUsage;
}

namespace {

class HelpText : public CLI::FormatterBase {
public:
    explicit HelpText(const char* text) : mText(text) {}
    std::string make_help(const CLI::App*, std::string, CLI::AppFormatMode) const override {
        return mText;
    }

private:
    const char* mText;
};

// Digits only, as a number; nothing when there are none or it does not fit.
std::optional<std::int64_t> Digits(std::string_view text) {
    if (text.empty() || text.size() > 15) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    return ParseCount(text);
}

}  // namespace

namespace {
bool gQuiet = false;
}  // namespace

void SetQuiet(bool quiet) {
    gQuiet = quiet;
}

bool Quiet() {
    return gQuiet;
}

void SetHelpText(CLI::App& app, const char* text) {
    app.formatter(std::make_shared<HelpText>(text));
}

std::optional<std::int64_t> ParseCount(std::string_view text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < 0) return std::nullopt;
    return value;
}

std::optional<TimeValue> ParseTime(std::string_view text, bool framesAllowed) {
    TimeValue t;
    if (framesAllowed && !text.empty() && text.find_first_not_of("0123456789") == text.npos) {
        const std::optional<std::int64_t> n = ParseCount(text);
        if (!n) return std::nullopt;
        t.isFrames = true;
        t.frames = *n;
        return t;
    }
    std::vector<std::string_view> fields;
    for (std::size_t colon; (colon = text.find(':')) != text.npos; text.remove_prefix(colon + 1))
        fields.push_back(text.substr(0, colon));
    if (fields.empty() && text.ends_with('s')) text.remove_suffix(1);
    if (fields.size() > 2) return std::nullopt;
    // [HH:]MM: before the seconds; minutes and seconds below 60 once there are fields.
    std::int64_t whole = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::optional<std::int64_t> n = Digits(fields[i]);
        if (!n || (i + 1 == fields.size() && fields.size() == 2 && *n > 59)) return std::nullopt;
        whole = whole * 60 + *n;
    }
    const std::size_t dot = text.find('.');
    const std::optional<std::int64_t> seconds = Digits(text.substr(0, dot));
    if (!seconds || (!fields.empty() && *seconds > 59)) return std::nullopt;
    std::string_view fraction = dot == text.npos ? std::string_view{} : text.substr(dot + 1);
    if (dot != text.npos && fraction.empty()) return std::nullopt;
    if (fraction.find_first_not_of("0123456789") != fraction.npos) return std::nullopt;
    if (fraction.size() > 9) fraction = fraction.substr(0, 9);  // nanoseconds are enough
    const std::optional<std::int64_t> digits = fraction.empty() ? 0 : Digits(fraction);
    if (!digits) return std::nullopt;
    const std::int64_t total = whole * 60 + *seconds;
    // Centuries are enough, and keep seconds times 10^9 inside 64 bits.
    if (total > (std::int64_t{1} << 33)) return std::nullopt;
    for (std::size_t i = 0; i < fraction.size(); ++i) t.denominator *= 10;
    t.numerator = total * t.denominator + *digits;
    return t;
}

std::int64_t TimeValue::FramesAt(int rate) const {
    if (isFrames) return frames;
    // numerator * rate / denominator, rounded half up; numerator < 2^63 and a rate below 2^31
    // fit 128 bits.
    const __int128 scaled = static_cast<__int128>(numerator) * rate;
    return static_cast<std::int64_t>((2 * scaled + denominator) / (2 * denominator));
}

}  // namespace divarado
