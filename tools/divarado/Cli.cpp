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

}  // namespace divarado
