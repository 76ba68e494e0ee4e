/*
 * Turns a broadcast WAVE's sample count since midnight into a timecode. The count comes from the
 * fixed layout of the 'bext' body and the rate from a plain text search of the iXML, and
 * BwfTimecode combines them with the sample rate. Input that cannot be used gives no value instead
 * of an error.
 */
#include "containers/wave/BwfTimecode.h"

#include <charconv>
#include <cmath>
#include <string>

#include "core/Bytes.h"

namespace ddat {
namespace {

// Description, originator, its reference, the date and time, then the time reference.
constexpr size_t kTimeReferenceAt = 256 + 32 + 32 + 10 + 8;

// The text between <tag> and </tag>, trimmed; empty when absent.
std::string_view Element(std::string_view xml, std::string_view tag) {
    const std::string open = "<" + std::string(tag) + ">";
    const std::string close = "</" + std::string(tag) + ">";
    const size_t at = xml.find(open);
    if (at == std::string_view::npos) return {};
    const size_t from = at + open.size();
    // The search starts after the opening tag, so a stray closing tag earlier in the text is
    // passed over. Tags match literally: one written with attributes is not found.
    const size_t to = xml.find(close, from);
    if (to == std::string_view::npos) return {};
    std::string_view v = xml.substr(from, to - from);
    while (!v.empty() &&
           (v.front() == ' ' || v.front() == '\n' || v.front() == '\r' || v.front() == '\t'))
        v.remove_prefix(1);
    while (!v.empty() &&
           (v.back() == ' ' || v.back() == '\n' || v.back() == '\r' || v.back() == '\t'))
        v.remove_suffix(1);
    return v;
}

bool ParseNumber(std::string_view text, uint32_t* out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
    // The whole text must be digits: "29.97" stops at the point and is refused, not read as 29.
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::optional<uint64_t> BextTimeReference(std::span<const uint8_t> bext) {
    // The reference starts at byte 338, so a body needs at least 346 bytes.
    if (bext.size() < kTimeReferenceAt + 8) return std::nullopt;
    return LoadLE64(bext.data() + kTimeReferenceAt);
}

std::optional<IxmlRate> IxmlTimecodeRate(std::string_view xml) {
    // "30000/1001" or a whole number of frames.
    const std::string_view rate = Element(xml, "TIMECODE_RATE");
    if (rate.empty()) return std::nullopt;
    IxmlRate r;
    const size_t slash = rate.find('/');
    if (slash == std::string_view::npos) {
        if (!ParseNumber(rate, &r.numerator)) return std::nullopt;
    } else if (!ParseNumber(rate.substr(0, slash), &r.numerator) ||
               !ParseNumber(rate.substr(slash + 1), &r.denominator)) {
        return std::nullopt;
    }
    if (r.numerator == 0 || r.denominator == 0) return std::nullopt;
    // A missing flag, or one with other text, counts as non-drop.
    r.dropFrame = Element(xml, "TIMECODE_FLAG") == "DF";
    return r;
}

std::optional<StartTimecode> BwfTimecode(uint64_t samples, double sampleRate,
                                         const std::optional<IxmlRate>& rate) {
    // Written as a negation so that a NaN rate is refused too.
    if (!(sampleRate > 0)) return std::nullopt;
    // A time of day: a reference of a day or more is no start anyone recorded.
    if (double(samples) >= 24.0 * 3600.0 * sampleRate) return std::nullopt;
    const IxmlRate r = rate.value_or(IxmlRate{25, 1, false});
    // Frames counted at the real rate, labelled at the whole rate above it (30 for 29.97).
    const double fps = double(r.numerator) / r.denominator;
    // The small allowance keeps a rate that rounding left just above a whole number from being
    // labelled one higher; 30000/1001 still gives 30.
    const uint32_t nominal = uint32_t(std::ceil(fps - 1e-9));
    if (nominal == 0) return std::nullopt;
    uint64_t frames = 0;
    if (sampleRate == std::floor(sampleRate)) {
        // The product can pass 64 bits, and integer division keeps the count exact. An hour at
        // 48000 Hz and 30000/1001 is 172800000 samples, which gives 107892 frames.
        frames = uint64_t((unsigned __int128)samples * r.numerator /
                          ((unsigned __int128)r.denominator * uint64_t(sampleRate)));
    } else {
        frames = uint64_t(std::floor(double(samples) * fps / sampleRate));
    }
    // Drop-frame counting applies only to multiples of 30, so a "DF" flag at 25 is ignored.
    StartTimecode t = TimecodeOfFrames(frames, nominal, r.dropFrame && nominal % 30 == 0);
    t.rateNumerator = r.numerator;
    t.rateDenominator = r.denominator;
    t.rateStated = rate.has_value();
    return t;
}

}  // namespace ddat
