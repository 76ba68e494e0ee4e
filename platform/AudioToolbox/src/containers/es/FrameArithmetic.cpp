#include "containers/es/FrameArithmetic.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ddat {
namespace {

// Bytes a frame's header needs to be judged (the longest, AC-3's).
constexpr int64_t kHeaderBytes = 16;
// Frames longer than this are not looked for by arithmetic.
constexpr uint64_t kMaxMeanBytes = 32 << 10;

}  // namespace

bool MakeFrameArithmetic(int64_t first, int64_t end, uint64_t num, uint64_t den, int64_t slack,
                         FrameArithmetic* out) {
    if (num == 0 || den == 0 || num / den > kMaxMeanBytes || end <= first) return false;
    FrameArithmetic a;
    a.first = first;
    a.end = end;
    a.num = num;
    a.den = den;
    a.slack = slack;
    a.frames = std::llround(double(end - first) * double(den) / double(num));
    if (a.frames <= 0) return false;
    // The frames end where their mean says, within the slack.
    const double place = double(first) + double(a.frames) * double(num) / double(den);
    if (std::fabs(place - double(end)) > double(slack)) return false;
    *out = a;
    return true;
}

int64_t MeanPlace(const FrameArithmetic& a, int64_t n) {
    return a.first + int64_t(uint64_t(n) * a.num / a.den);
}

bool FindArithmeticFrame(ByteSource& source, const FrameArithmetic& a, const FrameTest& test,
                         int64_t n, int64_t* offset) {
    if (n < 0 || n >= a.frames) return false;
    const int64_t reach = a.slack + 1;
    const int64_t mean = MeanPlace(a, n);
    const int64_t from = std::max(a.first, mean - reach);
    // This frame and the next one's header, wherever in the slack they lie.
    const int64_t frameBytes = int64_t(a.num / a.den) + reach;
    const int64_t want = std::min<int64_t>(2 * reach + frameBytes + kHeaderBytes, a.end - from);
    std::vector<uint8_t> buf(size_t(std::max<int64_t>(want, 0)));
    uint32_t got = 0;
    if (want <= 0 || source.Read(from, uint32_t(want), buf.data(), &got) != noErr) return false;
    const int64_t bufEnd = from + int64_t(got);
    const int64_t lo = int64_t(a.num / a.den);
    const int64_t hi = int64_t((a.num + a.den - 1) / a.den);
    for (int64_t i = 0; i <= 2 * reach; ++i) {
        // 0, -1, 1, -2, 2, ...: the nearest first.
        const int64_t d = i % 2 ? -(i + 1) / 2 : i / 2;
        const int64_t at = mean + d;
        if (at < from || at >= bufEnd) continue;
        const uint32_t bytes = test(buf.data() + (at - from), size_t(bufEnd - at));
        // Of the mean size, give or take the slack: a frame of another size is no frame n.
        if (bytes == 0 || int64_t(bytes) + reach < lo || int64_t(bytes) > hi + reach) continue;
        const int64_t next = at + int64_t(bytes);
        if (n + 1 == a.frames) {
            if (next != a.end) continue;
        } else if (next >= bufEnd || test(buf.data() + (next - from), size_t(bufEnd - next)) == 0) {
            continue;
        }
        *offset = at;
        return true;
    }
    return false;
}

}  // namespace ddat
