/*
 * Checks what is asked of the Encoder and works out how a file's channels go into the encoder's
 * order. Names, titles and default targets come from constant tables, while what is allowed comes
 * from the lists the library returns on each call. A refusal is returned as text, and an empty
 * string means there is none. CheckRequest runs the channel and sample-rate check first, because
 * the bit rates are listed for a given rate and channel count. RouteChannels stands apart from
 * these checks and works on speaker labels alone.
 */
#include "EncoderChoice.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "DivaradoDudurIzudod/Encoder.h"
#include "DivaradoDudurIzudod/EncoderFormats.h"

namespace divarado {

using DivaradoDudurIzudod::Encoder;

namespace {

// One row for each format that can be named on a request. A format without a row is not found by
// ParseFormatName and has no title, default bit rate or quality-driven mode.
struct FormatFacts {
    int format;
    std::uint32_t formatID;  // the data format the Encoder writes for it
    const char* title;
    int defaultKbps;  // the default's target
    bool perChannel;  // ... for each channel
};
constexpr FormatFacts kFormats[] = {
    {Encoder::kFormat_AAC, 0x61616320, "AAC-LC", 64, true},           // 'aac '
    {Encoder::kFormat_AAC_HE, 0x61616368, "HE-AAC", 32, true},        // 'aach'
    {Encoder::kFormat_AAC_HEv2, 0x61616370, "HE-AAC v2", 32, false},  // 'aacp'
};
constexpr std::uint32_t kAdts = 0x61647473;  // 'adts'
// Indexed by the mode number, as kModeMeanings is, so the order of both must follow the Encoder's
// modes.
constexpr const char* kModeNames[] = {"cbr", "lta", "cvbr", "vbr"};
constexpr const char* kModeMeanings[] = {
    "constant bit rate: every frame within the bit reservoir's buffer model",
    "long-term average: the bit rate held on average, frames free to vary",
    "constrained variable: frames vary, within a ceiling above the bit rate",
    "quality-driven: the bit rate follows --quality (0, 1 or 2); none is given",
};

// Null for a format outside the table; each caller turns that into its own neutral answer, such as
// "?" or 0.
const FormatFacts* Facts(int format) {
    for (const FormatFacts& f : kFormats)
        if (f.format == format) return &f;
    return nullptr;
}
// How far CheckChannelsAndRate probes when it lists the channel counts a format takes; a larger
// count would be left out of the message.
constexpr int kMaxChannelsAsked = 8;

std::string Lower(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold for bytes above 0x7F.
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
        // The last value gets " or ", the ones between get a comma: 1, 2 and 6 give "1, 2 or 6".
        if (i > 0) text += i + 1 == values.size() ? " or " : ", ";
        text += std::to_string(values[i]);
    }
    return text;
}

}  // namespace

// Compares with what FormatName makes of each row's code, so the names accepted and the names
// shown in messages cannot drift apart.
std::optional<int> ParseFormatName(std::string_view name) {
    for (const FormatFacts& f : kFormats)
        if (Lower(name) == Lower(FormatName(f.format))) return f.format;
    return std::nullopt;
}

std::string FormatName(int format) {
    std::string name;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((static_cast<std::uint32_t>(format) >> shift) & 0xFF);
        // Spaces are padding and are dropped, so 0x41414320 gives "AAC"; other bytes outside
        // printable ASCII become '?'.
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

const char* ModeMeaning(int mode) {
    return mode >= 0 && mode < 4 ? kModeMeanings[mode] : "";
}

const char* FormatTitle(int format) {
    const FormatFacts* f = Facts(format);
    return f ? f->title : "?";
}

// Asks the platform's list of writable types and counts only the variants listed under the ADTS
// file type. The match is on the row's formatID, since the request's format code is a different
// number (0x41414320 against 0x61616320 for AAC-LC).
bool HasQualityMode(int format) {
    const FormatFacts* facts = Facts(format);
    if (!facts) return false;
    for (const DivaradoDudurIzudod::FileTypeInfo& type :
         DivaradoDudurIzudod::GetWritableFileTypes())
        for (const auto& f : type.formats)
            for (const auto& v : f.variants)
                if (type.fileType == kAdts && f.formatID == facts->formatID && v.supportsVbr)
                    return true;
    return false;
}

std::string NoQualityMode(int format) {
    return std::string(FormatTitle(format)) +
           " has no quality-driven mode (vbr); it has cbr, lta and cvbr, each at a bit rate";
}

int DefaultBitRate(const EncoderRequest& r) {
    const FormatFacts* facts = Facts(r.format);
    if (!facts) return 0;
    // A channel count of 0 is taken as 1, so the target never falls to 0.
    const int target = facts->defaultKbps * (facts->perChannel ? std::max(r.channels, 1) : 1);
    int best = 0;
    // The result does not depend on the list's order. For AAC-LC stereo the target is 2 * 64 =
    // 128; if 112 and 144 were the nearest entries, both 16 away, 144 would win whichever came
    // first.
    for (int kbps : Encoder::GetSupportedBitRates(r.format, r.mode, r.sampleRate, r.channels))
        if (best == 0 || std::abs(kbps - target) < std::abs(best - target) ||
            (std::abs(kbps - target) == std::abs(best - target) && kbps > best))
            best = kbps;
    return best;
}

std::string Channels(int count) {
    return std::to_string(count) + (count == 1 ? " channel" : " channels");
}

std::string JoinNumbers(const std::vector<std::int64_t>& values) {
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(values[i]);
    }
    return text;
}

std::string CheckChannelsAndRate(const EncoderRequest& r) {
    const std::string name = FormatName(r.format);
    const Encoder::IntVector rates = Encoder::GetSupportedSampleRates(r.format);
    // An empty rate list is read as a missing encoder, and must be tested first: otherwise the
    // message below would offer an empty list of channel counts.
    if (rates.empty()) return "there is no " + name + " encoder on this system";
    if (Encoder::GetSupportedChannelLayout(r.format, r.channels).empty()) {
        std::vector<std::int64_t> counts;
        for (int c = 1; c <= kMaxChannelsAsked; ++c)
            if (!Encoder::GetSupportedChannelLayout(r.format, c).empty()) counts.push_back(c);
        return name + " cannot take " + Channels(r.channels) + "; it takes " + Alternatives(counts);
    }
    if (std::find(rates.begin(), rates.end(), r.sampleRate) == rates.end())
        return name + " cannot take " + std::to_string(r.sampleRate) + " Hz; it takes " +
               Alternatives(Numbers(rates)) + " Hz";
    return "";
}

std::string CheckRequest(const EncoderRequest& r) {
    if (std::string problem = CheckChannelsAndRate(r); !problem.empty()) return problem;
    const std::string name = FormatName(r.format);
    // Returns before the bit-rate lookup, so kbps is ignored in this mode.
    if (r.mode == Encoder::kMode_Variable)  // quality-driven: no bit rate to check
        return HasQualityMode(r.format) ? "" : NoQualityMode(r.format);
    const Encoder::IntVector kbps =
        Encoder::GetSupportedBitRates(r.format, r.mode, r.sampleRate, r.channels);
    const std::string where =
        " at " + std::to_string(r.sampleRate) + " Hz with " + Channels(r.channels);
    // No bit rate at all means the mode itself is not available for this rate and channel count,
    // so the message names the modes that are, such as "cbr, cvbr and vbr".
    if (kbps.empty()) {
        std::string modes;
        for (int m = 0; m < 3; ++m)
            if (!Encoder::GetSupportedBitRates(r.format, m, r.sampleRate, r.channels).empty())
                modes += std::string(modes.empty() ? "" : ", ") + kModeNames[m];
        if (HasQualityMode(r.format)) modes += std::string(modes.empty() ? "" : " and ") + "vbr";
        return name + " has no " + ModeName(r.mode) + " mode" + where +
               (modes.empty() ? std::string() : "; it has " + modes);
    }
    // The bit rate must be in the list exactly. A kbps of 0 is looked up as it stands, so the
    // value from DefaultBitRate has to be filled in before this check.
    if (std::find(kbps.begin(), kbps.end(), r.kbps) == kbps.end())
        return name + " (" + ModeName(r.mode) + ")" + where + " cannot take " +
               std::to_string(r.kbps) + " kbit/s; it takes " + Alternatives(Numbers(kbps)) +
               " kbit/s";
    return "";
}

namespace {

// Host labels of the surround pairs, and the first speaker.
enum : std::uint32_t {
    kLeft = 100,
    kLeftSurround = 104,
    kRightSurround = 105,
    kLeftSurroundDirect = 109,
    kRightSurroundDirect = 110,
    kRearLeft = 129,
    kRearRight = 130,
};

// A label as the speaker it stands for: surround pairs are told apart by the pairs beside
// them (a lone pair is the surround pair whatever it is called); 0 for a label that names no
// speaker (discrete, unknown).
constexpr std::uint32_t kSurroundLeft = 1000, kSurroundRight = 1001, kSideLeft = 1002,
                        kSideRight = 1003, kBackLeft = 1004, kBackRight = 1005;

bool Has(const std::vector<std::uint32_t>& labels, std::uint32_t label) {
    return std::find(labels.begin(), labels.end(), label) != labels.end();
}

bool IsSurround(std::uint32_t l) {
    return l == kLeftSurround || l == kRightSurround || l == kLeftSurroundDirect ||
           l == kRightSurroundDirect || l == kRearLeft || l == kRearRight;
}

// Gives one entry for each label, in the same order, so that an index into the result is still the
// channel's index. The meaning of a surround label depends on the whole layout, which is why the
// pairs are counted first.
std::vector<std::uint32_t> Speakers(const std::vector<std::uint32_t>& labels) {
    // One label of a pair is enough for the pair to count.
    const bool ls = Has(labels, kLeftSurround) || Has(labels, kRightSurround);
    const bool direct = Has(labels, kLeftSurroundDirect) || Has(labels, kRightSurroundDirect);
    const bool rear = Has(labels, kRearLeft) || Has(labels, kRearRight);
    const int pairs = int(ls) + int(direct) + int(rear);
    std::vector<std::uint32_t> out;
    for (const std::uint32_t l : labels) {
        if (!IsSurround(l)) {
            // The host's speakers (100 to 119, the rear pair, the second LFE); matrix and
            // ambisonic channels name none.
            const bool speaker = (l >= kLeft && l <= 119) || (l >= kRearLeft && l <= 131);
            // An unnamed channel is kept as 0 and not dropped, which would shift the indexes after
            // it.
            out.push_back(speaker ? l : 0);
            continue;
        }
        const bool left = l == kLeftSurround || l == kLeftSurroundDirect || l == kRearLeft;
        if (pairs == 1) {
            // A file with 129 and 130 as its only pair therefore matches an encoder layout with
            // 104 and 105: both become 1000 and 1001.
            out.push_back(left ? kSurroundLeft : kSurroundRight);
        } else if (pairs == 2) {
            // Surround direct beside Ls/Rs are the sides, Ls/Rs behind them; Ls/Rs beside a
            // rear pair are the sides.
            const bool side = l == kLeftSurroundDirect || l == kRightSurroundDirect ||
                              ((l == kLeftSurround || l == kRightSurround) && !direct);
            // 104 105 129 130 becomes 1002 1003 1004 1005, and so does 109 110 104 105, so the two
            // layouts match although 104 is a side in one and a back in the other.
            out.push_back(side ? (left ? kSideLeft : kSideRight) : (left ? kBackLeft : kBackRight));
        } else {
            // The offset keeps these values clear of the plain labels and of the 1000 to 1005 used
            // above.
            out.push_back(l + 2000);  // three pairs: only the same labels match
        }
    }
    return out;
}

std::string Labels(const std::vector<std::uint32_t>& labels) {
    std::string text;
    for (const std::uint32_t l : labels) text += (text.empty() ? "" : " ") + std::to_string(l);
    return text;
}

}  // namespace

// Looks up, for each encoder channel, the decoded channel of the same speaker. Decoded 100 101 102
// 103 104 105 into encoder 102 100 101 104 105 103 gives sources 2 0 1 4 5 3. Check refusal before
// using sources: after a refusal they are only partly matched.
ChannelRouting RouteChannels(const std::vector<std::uint32_t>& decodedLabels,
                             const std::vector<std::uint32_t>& encoderLabels) {
    ChannelRouting r;
    r.sources.resize(encoderLabels.size());
    for (std::size_t i = 0; i < r.sources.size(); ++i) r.sources[i] = i;
    // Sources are left as 0, 1, 2 and so on here: a mono encoder takes channel 0, and with unequal
    // counts no matching is tried.
    if (encoderLabels.size() == 1 || decodedLabels.size() != encoderLabels.size()) return r;
    const std::vector<std::uint32_t> file = Speakers(decodedLabels);
    const std::vector<std::uint32_t> encoder = Speakers(encoderLabels);
    if (std::all_of(file.begin(), file.end(), [](std::uint32_t s) { return s == 0; })) {
        r.inOrder = true;
        return r;
    }
    // Each decoded channel is used once at most. As the counts are equal, a full match places
    // every decoded channel, and none is lost or doubled.
    std::vector<bool> used(file.size(), false);
    for (std::size_t i = 0; i < encoder.size(); ++i) {
        std::size_t j = 0;
        while (j < file.size() && (used[j] || file[j] == 0 || file[j] != encoder[i])) ++j;
        if (j == file.size()) {
            r.refusal = "the file's layout " + Labels(decodedLabels) +
                        " has speakers the encoder's " + Labels(encoderLabels) +
                        " has no place for";
            return r;
        }
        used[j] = true;
        r.sources[i] = j;
    }
    return r;
}

}  // namespace divarado
