// divarado caps FORMAT [--sample-rate R] [--channels C] [--json]
#include <iostream>

#include "DivaradoDudurIzudod/Encoder.h"
#include "EncodeCommands.h"
#include "EncoderChoice.h"
#include "Json.h"
#include "NestedJson.h"
#include "host/moxcore/String.h"

namespace divarado {

using DivaradoDudurIzudod::Encoder;

const char kCapsHelp[] =
    "Usage: divarado caps FORMAT [--sample-rate R] [--channels C] [--json]\n"
    "\n"
    "What the Encoder says it takes for FORMAT (AAC, AAC1 or AAC2), from its four queries:\n"
    "the file-name extensions, the sample rates, the channel layout for each channel count\n"
    "from 1 to 8, and the bit rates of each mode (cbr, lta, cvbr; vbr is driven by quality\n"
    "and lists none) at sample rate R and C channels (default 44100 Hz, 2 channels).\n"
    "\n"
    "  --sample-rate R  the sample rate of the bit-rate lists\n"
    "  --channels C     the channel count of the bit-rate lists\n"
    "  --json           one JSON object instead of text\n"
    "\n"
    "Exit status: 0 on success, 2 on bad usage.\n";

namespace {

constexpr int kMaxChannels = 8;

template <class Container>
std::vector<std::int64_t> Numbers(const Container& c) {
    return std::vector<std::int64_t>(c.begin(), c.end());
}

std::vector<std::int64_t> Labels(const moxmediatypes::ChannelLayout& layout) {
    std::vector<std::int64_t> labels;
    for (const auto& d : layout) labels.push_back(d.label);
    return labels;
}

std::string LabelText(const moxmediatypes::ChannelLayout& layout) {
    std::string text;
    for (const auto& d : layout) text += (text.empty() ? "" : " ") + std::to_string(d.label);
    return text;
}

}  // namespace

int RunCaps(const Args& args) {
    std::string formatName;
    int rate = 44100;
    int channels = 2;
    bool json = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (IsHelp(arg)) {
            std::cout << kCapsHelp;
            return kExitSuccess;
        }
        const auto number = [&](int& out, int max) {
            const std::optional<std::int64_t> n =
                i + 1 < args.size() ? ParseCount(args[++i]) : std::nullopt;
            if (!n || *n < 1 || *n > max) return false;
            out = static_cast<int>(*n);
            return true;
        };
        if (arg == "--sample-rate") {
            if (!number(rate, 10000000)) return UsageError("caps", "--sample-rate needs Hz");
        } else if (arg == "--channels") {
            if (!number(channels, 1024)) return UsageError("caps", "--channels needs a count");
        } else if (arg == "--json") {
            json = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return UsageError("caps", "unknown option " + arg);
        } else if (!formatName.empty()) {
            return UsageError("caps", "more than one FORMAT given");
        } else {
            formatName = arg;
        }
    }
    if (formatName.empty()) return UsageError("caps", "no FORMAT given (AAC, AAC1 or AAC2)");
    const std::optional<int> format = ParseFormatName(formatName);
    if (!format) return UsageError("caps", "FORMAT is AAC, AAC1 or AAC2, not " + formatName);

    const Encoder::ExtensionSet extensions = Encoder::GetSupportedExtensions(*format);
    const Encoder::IntVector rates = Encoder::GetSupportedSampleRates(*format);
    std::vector<moxmediatypes::ChannelLayout> layouts;
    for (int c = 1; c <= kMaxChannels; ++c)
        layouts.push_back(Encoder::GetSupportedChannelLayout(*format, c));
    std::vector<Encoder::IntVector> bitRates;
    for (int mode = 0; mode < 4; ++mode)
        bitRates.push_back(Encoder::GetSupportedBitRates(*format, mode, rate, channels));

    if (json) {
        std::vector<std::pair<std::string, std::string>> layoutMembers, rateMembers;
        for (int c = 1; c <= kMaxChannels; ++c)
            layoutMembers.emplace_back(std::to_string(c), JsonNumbers(Labels(layouts[c - 1])));
        for (int mode = 0; mode < 4; ++mode)
            rateMembers.emplace_back(ModeName(mode), JsonNumbers(Numbers(bitRates[mode])));
        std::cout << JsonMembers({
                         {"format", JsonString(FormatName(*format))},
                         {"extensions", JsonStrings({extensions.begin(), extensions.end()})},
                         {"sample_rates", JsonNumbers(Numbers(rates))},
                         {"channel_layouts", JsonMembers(layoutMembers)},
                         {"bit_rate_sample_rate", std::to_string(rate)},
                         {"bit_rate_channels", std::to_string(channels)},
                         {"bit_rates", JsonMembers(rateMembers)},
                     })
                  << '\n';
        return kExitSuccess;
    }
    std::cout << FormatName(*format) << '\n';
    std::string ext;
    for (const auto& e : extensions) ext += (ext.empty() ? "" : ", ") + std::string(e);
    std::cout << "  extensions:    " << (ext.empty() ? "none" : ext) << '\n';
    std::cout << "  sample rates:  " << (rates.empty() ? "none" : JoinNumbers(Numbers(rates)))
              << (rates.empty() ? "" : " Hz") << '\n';
    std::cout << "  channel layouts:\n";
    for (int c = 1; c <= kMaxChannels; ++c) {
        const moxmediatypes::ChannelLayout& l = layouts[c - 1];
        std::cout << "    " << c << ": ";
        if (l.empty())
            std::cout << "none\n";
        else
            std::cout << LabelText(l) << " ("
                      << moxcore::string::UTF16toStdString(
                             moxmediatypes::AudioChannelLayoutDescription(l))
                      << ")\n";
    }
    std::cout << "  bit rates at " << rate << " Hz, " << channels << " channels (kbit/s):\n";
    for (int mode = 0; mode < 4; ++mode) {
        std::string name = ModeName(mode);
        name.resize(5, ' ');
        std::cout << "    " << name << ' '
                  << (bitRates[mode].empty() ? (mode == 3 ? "none (driven by quality)" : "none")
                                             : JoinNumbers(Numbers(bitRates[mode])))
                  << '\n';
    }
    return kExitSuccess;
}

}  // namespace divarado
