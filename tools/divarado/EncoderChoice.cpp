#include "EncoderChoice.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "DivaradoDudurIzudod/Encoder.h"

namespace divarado {

using DivaradoDudurIzudod::Encoder;

namespace {

constexpr int kFormats[] = {Encoder::kFormat_AAC, Encoder::kFormat_AAC_HE,
                            Encoder::kFormat_AAC_HEv2};
constexpr const char* kModeNames[] = {"cbr", "lta", "cvbr", "vbr"};
constexpr int kMaxChannelsAsked = 8;

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

template <class Container>
std::vector<std::int64_t> Numbers(const Container& c) {
    return std::vector<std::int64_t>(c.begin(), c.end());
}

// "a", "a or b", "a, b or c".
std::string Alternatives(const std::vector<std::int64_t>& values) {
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) text += i + 1 == values.size() ? " or " : ", ";
        text += std::to_string(values[i]);
    }
    return text;
}

}  // namespace

std::optional<int> ParseFormatName(std::string_view name) {
    for (int format : kFormats)
        if (Lower(name) == Lower(FormatName(format))) return format;
    return std::nullopt;
}

std::string FormatName(int format) {
    std::string name;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((static_cast<std::uint32_t>(format) >> shift) & 0xFF);
        if (c != ' ') name += (c > 0x20 && c < 0x7F) ? c : '?';
    }
    return name;
}

std::optional<int> ParseModeName(std::string_view name) {
    for (int mode = 0; mode < 4; ++mode)
        if (Lower(name) == kModeNames[mode]) return mode;
    return std::nullopt;
}

const char* ModeName(int mode) {
    return mode >= 0 && mode < 4 ? kModeNames[mode] : "?";
}

std::string JoinNumbers(const std::vector<std::int64_t>& values) {
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(values[i]);
    }
    return text;
}

std::string CheckRequest(const EncoderRequest& r) {
    const std::string name = FormatName(r.format);
    const Encoder::IntVector rates = Encoder::GetSupportedSampleRates(r.format);
    if (rates.empty()) return "there is no " + name + " encoder on this system";
    if (Encoder::GetSupportedChannelLayout(r.format, r.channels).empty()) {
        std::vector<std::int64_t> counts;
        for (int c = 1; c <= kMaxChannelsAsked; ++c)
            if (!Encoder::GetSupportedChannelLayout(r.format, c).empty()) counts.push_back(c);
        return name + " cannot take " + std::to_string(r.channels) + " channels; it takes " +
               Alternatives(counts);
    }
    if (std::find(rates.begin(), rates.end(), r.sampleRate) == rates.end())
        return name + " cannot take " + std::to_string(r.sampleRate) + " Hz; it takes " +
               Alternatives(Numbers(rates)) + " Hz";
    if (r.mode == 3) return "";  // quality-driven: no bit rate to check
    const Encoder::IntVector kbps =
        Encoder::GetSupportedBitRates(r.format, r.mode, r.sampleRate, r.channels);
    const std::string where = " at " + std::to_string(r.sampleRate) + " Hz with " +
                              std::to_string(r.channels) + " channels";
    if (kbps.empty()) {
        std::string modes;
        for (int m = 0; m < 3; ++m)
            if (!Encoder::GetSupportedBitRates(r.format, m, r.sampleRate, r.channels).empty())
                modes += std::string(modes.empty() ? "" : ", ") + kModeNames[m];
        return name + " has no " + ModeName(r.mode) + " mode" + where + "; it has " +
               (modes.empty() ? std::string("vbr") : modes + " and vbr");
    }
    if (std::find(kbps.begin(), kbps.end(), r.kbps) == kbps.end())
        return name + " (" + ModeName(r.mode) + ")" + where + " cannot take " +
               std::to_string(r.kbps) + " kbit/s; it takes " + Alternatives(Numbers(kbps)) +
               " kbit/s";
    return "";
}

std::vector<std::size_t> ChannelSources(const std::vector<std::uint32_t>& decodedLabels,
                                        const std::vector<std::uint32_t>& encoderLabels,
                                        bool* byLabel) {
    std::vector<std::size_t> sources(encoderLabels.size());
    for (std::size_t i = 0; i < sources.size(); ++i) sources[i] = i;
    if (byLabel) *byLabel = false;
    if (decodedLabels.size() != encoderLabels.size()) return sources;
    std::vector<bool> used(decodedLabels.size(), false);
    std::vector<std::size_t> matched(encoderLabels.size());
    for (std::size_t i = 0; i < encoderLabels.size(); ++i) {
        std::size_t j = 0;
        while (j < decodedLabels.size() && (used[j] || decodedLabels[j] != encoderLabels[i])) ++j;
        if (j == decodedLabels.size()) return sources;  // a label the other layout lacks
        used[j] = true;
        matched[i] = j;
    }
    if (byLabel) *byLabel = true;
    return matched;
}

}  // namespace divarado
