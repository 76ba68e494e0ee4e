// divarado caps FORMAT [--sample-rate R] [--channels C] [--json]
#include <CLI/CLI.hpp>
#include <iostream>

#include "DivaradoDudurIzudod/Encoder.h"
#include "Cli.h"
#include "EncoderChoice.h"
#include "Json.h"
#include "LibraryErrors.h"
#include "host/moxcore/String.h"

namespace divarado {

using DivaradoDudurIzudod::Encoder;

namespace {

// Ends with a blank line because HelpText puts the option lines straight after it and the tail
// straight after those.
const char kCapsHelpHead[] =
    "Usage: divarado caps FORMAT [--sample-rate R] [--channels C] [--json]\n"
    "\n"
    "What the Encoder says it takes for FORMAT (AAC, AAC1 or AAC2), from its four queries:\n"
    "the file-name extensions, the sample rates, the channel layout for each channel count\n"
    "from 1 to 8, what each bit-rate mode does, and the bit rates of each mode at sample rate\n"
    "R and C channels (default 44100 Hz, 2 channels): exactly those that `encode` takes, so\n"
    "none when the Encoder takes no such rate or channel count. The modes:\n"
    "  cbr   constant bit rate: every frame within the bit reservoir's buffer model\n"
    "  lta   long-term average: the bit rate held on average, frames free to vary\n"
    "  cvbr  constrained variable: frames vary, within a ceiling above the bit rate\n"
    "  vbr   quality-driven: driven by `encode --quality`, with no bit rate, where the\n"
    "        format has it\n"
    "\n";
const char kCapsHelpTail[] =
    "\n"
    "Exit status: 0 on success, 2 on bad usage.\n";

// Bounds only the table of channel layouts; --channels accepts larger counts, for which the
// bit-rate lists may then be refused.
constexpr int kMaxChannels = 8;

// Copies the values into one element type, so that JoinNumbers and the JSON output can share the
// same lists.
template <class Container>
std::vector<std::int64_t> Numbers(const Container& c) {
    return std::vector<std::int64_t>(c.begin(), c.end());
}

std::vector<std::int64_t> Labels(const moxmediatypes::ChannelLayout& layout) {
    std::vector<std::int64_t> labels;
    for (const auto& d : layout) labels.push_back(d.label);
    return labels;
}

// The separator is added only once text holds something, so an empty layout gives an empty string
// and there is no leading space.
std::string LabelText(const moxmediatypes::ChannelLayout& layout) {
    std::string text;
    for (const auto& d : layout) text += (text.empty() ? "" : " ") + std::to_string(d.label);
    return text;
}

// Fills the name with spaces to five characters so that the text columns line up. A longer mode
// name would be cut, so a new one needs a wider column.
std::string Padded(std::string name) {
    name.resize(5, ' ');
    return name;
}

// The parser writes into these members and Run reads them afterwards; a default stands when its
// option is not given.
struct CapsOptions {
    std::string formatName;
    int rate = 44100;
    int channels = 2;
    bool json = false;
};

// Collects all the answers first, then prints them as JSON or as text. A rate or channel count
// that encode refuses is part of the answer, not a failure, so it still ends with kExitSuccess.
int Run(const CapsOptions& o) {
    const int rate = o.rate;
    const int channels = o.channels;
    // FORMAT is not marked as required for the parser, so its absence is caught here and reported
    // in the tool's own words.
    if (o.formatName.empty()) return UsageError("caps", "no FORMAT given (AAC, AAC1 or AAC2)");
    const std::optional<int> format = ParseFormatName(o.formatName);
    if (!format) return UsageError("caps", "FORMAT is AAC, AAC1 or AAC2, not " + o.formatName);

    TakeLibraryErrors();
    const Encoder::ExtensionSet extensions = Encoder::GetSupportedExtensions(*format);
    const Encoder::IntVector rates = Encoder::GetSupportedSampleRates(*format);
    std::vector<moxmediatypes::ChannelLayout> layouts;
    // The layout for c channels ends up at index c - 1, so 6 channels are at layouts[5]. Both
    // output forms rely on this.
    for (int c = 1; c <= kMaxChannels; ++c)
        layouts.push_back(Encoder::GetSupportedChannelLayout(*format, c));
    // The lists encode would take: none for a rate or channel count it refuses.
    EncoderRequest request;
    request.format = *format;
    request.sampleRate = rate;
    request.channels = channels;
    // An empty string means that the request is accepted; otherwise it holds the reason, which
    // both output forms show.
    std::string refused = CheckChannelsAndRate(request);
    const std::string missing = CodecLibraryMissing();
    // A missing codec library takes precedence over a complaint about the rate or channels,
    // because it alone is enough to leave the lists empty.
    if (!missing.empty()) refused = missing;
    const bool qualityMode = HasQualityMode(*format);
    // Without its codec library the encoder cannot say which modes it has.
    const auto hasMode = [&](int mode) {
        // Only the variable mode can be reported as absent. With the library missing it is listed
        // as present, since qualityMode cannot be relied on then.
        return mode != Encoder::kMode_Variable || qualityMode || !missing.empty();
    };
    std::vector<Encoder::IntVector> bitRates;
    // One list is pushed for each mode even when the request is refused, so bitRates[mode] is a
    // valid index for 0 to 3 below.
    for (int mode = 0; mode < 4; ++mode)
        bitRates.push_back(refused.empty()
                               ? Encoder::GetSupportedBitRates(*format, mode, rate, channels)
                               : Encoder::IntVector());

    if (o.json) {
        Json layoutMembers = Json::object(), rateMembers = Json::object();
        Json modes = Json::object();
        // JSON object keys are strings, so the counts become "1" to "8". A count without a layout
        // gets an empty array rather than being left out.
        for (int c = 1; c <= kMaxChannels; ++c)
            layoutMembers[std::to_string(c)] = Labels(layouts[c - 1]);
        for (int mode = 0; mode < 4; ++mode) {
            rateMembers[ModeName(mode)] = Numbers(bitRates[mode]);
            // Null marks a mode that the format does not have; the key stays, so a reader finds
            // the same four names for every format.
            modes[ModeName(mode)] = hasMode(mode) ? Json(ModeMeaning(mode)) : Json(nullptr);
        }
        // bit_rates_refused tells apart two kinds of empty list: with a reason there, the request
        // was refused; with null, the Encoder itself named no rates for that mode.
        const Json json = {
            {"format", FormatName(*format)},
            {"extensions", std::vector<std::string>(extensions.begin(), extensions.end())},
            {"sample_rates", Numbers(rates)},
            {"channel_layouts", layoutMembers},
            {"modes", modes},
            {"bit_rate_sample_rate", rate},
            {"bit_rate_channels", channels},
            {"bit_rates_refused", refused.empty() ? Json(nullptr) : Json(refused)},
            {"bit_rates", rateMembers},
        };
        std::cout << JsonLine(json) << '\n';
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
        // An empty layout has no speakers to describe, so it is printed as "none" without the
        // description in brackets.
        if (l.empty())
            std::cout << "none\n";
        else
            std::cout << LabelText(l) << " ("
                      << moxcore::string::UTF16toStdString(
                             moxmediatypes::AudioChannelLayoutDescription(l))
                      << ")\n";
    }
    std::cout << "  modes:\n";
    for (int mode = 0; mode < 4; ++mode) {
        std::cout << "    " << Padded(ModeName(mode)) << ' '
                  << (hasMode(mode) ? ModeMeaning(mode) : "none: " + NoQualityMode(*format))
                  << '\n';
    }
    // The line is left open on purpose: a refusal completes it with its reason, while accepted
    // requests end it and put one line per mode below.
    std::cout << "  bit rates at " << rate << " Hz, " << Channels(channels) << " (kbit/s):";
    if (!refused.empty()) {
        std::cout << " none: " << refused << '\n';
        return kExitSuccess;
    }
    std::cout << '\n';
    for (int mode = 0; mode < 4; ++mode) {
        // The variable mode never prints bit rates, whatever its list holds: it says either that
        // quality drives it or plainly "none". The other modes print "none" only when their list
        // is empty.
        const std::string list = mode == Encoder::kMode_Variable
                                     ? (qualityMode ? "none: driven by quality" : "none")
                                 : bitRates[mode].empty() ? "none"
                                                          : JoinNumbers(Numbers(bitRates[mode]));
        std::cout << "    " << Padded(ModeName(mode)) << ' ' << list << '\n';
    }
    return kExitSuccess;
}

}  // namespace

// The options live in a shared_ptr because the parser keeps references to the members and run
// reads them after this function has returned. The copy of o in the lambda keeps them alive.
Command AddCaps(CLI::App& parent) {
    auto o = std::make_shared<CapsOptions>();
    CLI::App* app = parent.add_subcommand("caps");
    SetHelpText(*app, kCapsHelpHead, kCapsHelpTail);
    app->add_option("FORMAT", o->formatName);
    // The range only stops senseless numbers during parsing. Whether the encoder takes the rate is
    // decided later by CheckChannelsAndRate, so 12345 gets past the parser and is judged in Run.
    app->add_option("--sample-rate", o->rate, "the sample rate of the bit-rate lists")
        ->type_name("R")
        ->check(CLI::Range(1, 10000000));
    app->add_option("--channels", o->channels, "the channel count of the bit-rate lists")
        ->type_name("C")
        ->check(CLI::Range(1, 1024));
    app->add_flag("--json", o->json, "one JSON object instead of text");
    Command command{app, [o] { return Run(*o); }, "more than one FORMAT given"};
    // These words only feed shell completion and restrict nothing: 96000 is not offered, yet the
    // parser accepts it. The empty name stands for FORMAT.
    command.values = {{"", "AAC AAC1 AAC2"},
                      {"--channels", "1 2 3 4 5 6 7 8"},
                      {"--sample-rate", "8000 11025 12000 16000 22050 24000 32000 44100 48000"}};
    return command;
}

}  // namespace divarado
