#include "Times.h"

#include <limits>
#include <utility>
#include <vector>

#include "Cli.h"

namespace divarado {

namespace {

// Digits only, as a number; nothing when there are none or they do not fit.
std::optional<std::int64_t> Digits(std::string_view text) {
    if (text.empty() || text.size() > 15) return std::nullopt;
    if (text.find_first_not_of("0123456789") != text.npos) return std::nullopt;
    return ParseCount(text);
}

// Centuries are enough, and keep the numerator (units times 10^9) inside 64 bits.
constexpr std::int64_t kMaxUnits = std::int64_t{1} << 33;

}  // namespace

std::optional<std::int64_t> ParseFrameCount(std::string_view text) {
    if (text.ends_with('f')) text.remove_suffix(1);
    if (text.empty() || text.find_first_not_of("0123456789") != text.npos) return std::nullopt;
    return ParseCount(text);
}

std::optional<TimeValue> ParseTime(std::string_view text) {
    TimeValue t;
    if (text.ends_with('f')) {
        const std::optional<std::int64_t> n = ParseFrameCount(text);
        if (!n) return std::nullopt;
        t.isFrames = true;
        t.frames = *n;
        return t;
    }
    std::vector<std::string_view> fields;
    for (std::size_t colon; (colon = text.find(':')) != text.npos; text.remove_prefix(colon + 1))
        fields.push_back(text.substr(0, colon));
    if (fields.size() > 2) return std::nullopt;
    // A unit suffix belongs to a plain number of seconds.
    std::int64_t unit = 1;
    if (fields.empty()) {
        for (const auto& [suffix, scale] :
             {std::pair<std::string_view, std::int64_t>{"ms", 1000}, {"us", 1000000}, {"s", 1}}) {
            if (text.ends_with(suffix)) {
                text.remove_suffix(suffix.size());
                unit = scale;
                break;
            }
        }
    }
    // [HH:]MM: before the seconds; minutes and seconds below 60 once there are fields.
    std::int64_t whole = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::optional<std::int64_t> n = Digits(fields[i]);
        if (!n || (i + 1 == fields.size() && fields.size() == 2 && *n > 59)) return std::nullopt;
        whole = whole * 60 + *n;
    }
    const std::size_t dot = text.find('.');
    const std::optional<std::int64_t> units = Digits(text.substr(0, dot));
    if (!units || (!fields.empty() && *units > 59)) return std::nullopt;
    std::string_view fraction = dot == text.npos ? std::string_view{} : text.substr(dot + 1);
    if (dot != text.npos && fraction.empty()) return std::nullopt;
    if (fraction.find_first_not_of("0123456789") != fraction.npos) return std::nullopt;
    if (fraction.size() > 9) fraction = fraction.substr(0, 9);  // nanoseconds are enough
    const std::optional<std::int64_t> digits = fraction.empty() ? 0 : Digits(fraction);
    if (!digits) return std::nullopt;
    const std::int64_t total = whole * 60 + *units;
    if (total > kMaxUnits) return std::nullopt;
    std::int64_t scale = 1;
    for (std::size_t i = 0; i < fraction.size(); ++i) scale *= 10;
    t.numerator = total * scale + *digits;
    t.denominator = scale * unit;
    return t;
}

std::int64_t TimeValue::FramesAt(int rate) const {
    if (isFrames) return frames;
    // numerator * rate / denominator, rounded half up, in 128 bits; a result beyond 64 bits
    // (centuries at a huge rate) is held at the largest.
    const __int128 scaled = static_cast<__int128>(numerator) * rate;
    const __int128 result = (2 * scaled + denominator) / (2 * static_cast<__int128>(denominator));
    constexpr __int128 kMax = std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(result > kMax ? kMax : result);
}

}  // namespace divarado
