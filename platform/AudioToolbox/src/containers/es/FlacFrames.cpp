/*
 * Locates frames in a FLAC stream by reading limited windows of it and judging candidate sync
 * bytes against a FlacLayout. IsOurHeader is the test shared by the search, the seek-point check
 * and the last-frame check; audio data can imitate a header, so a search hit also needs its
 * successor's header where there is one. ReadFlacSeekTable turns metadata into sorted landings,
 * with which LocateFlacFrame narrows its range before probing. Nothing is kept between calls; the
 * layout must be filled in first, with a non-zero maxBlockSize, which divides sample numbers.
 */
#include "containers/es/FlacFrames.h"

#include <algorithm>
#include <cstring>

#include "core/Bytes.h"
#include "formats/Tags.h"

namespace ddat {
namespace {

constexpr uint8_t kSeekTableBlock = 3;
constexpr size_t kSeekPointBytes = 18;
// Close enough to frame n to read on from there.
constexpr int64_t kNearFrames = 4;
constexpr int kMaxProbes = 64;

// The last frame holds what is left over: 10000 samples in blocks of 4096 make three frames, and
// frame 2 has 10000 - 8192 = 1808. The number must be below l.frames, or the subtraction can wrap.
uint32_t FrameBlockSize(const FlacLayout& l, int64_t number) {
    const uint64_t bs = l.info.maxBlockSize;
    if (number + 1 < l.frames) return uint32_t(bs);
    return uint32_t(l.info.totalSamples - uint64_t(number) * bs);
}

// A header of this stream at p: fixed block size, a number in range, the stream's block size.
bool IsOurHeader(const FlacLayout& l, const uint8_t* p, size_t avail, FlacFrameHeader& h) {
    // The sync code with the fixed-block-size bit, a cheap test that spares parsing at nearly
    // every stray 0xFF.
    if (avail < 2 || p[0] != 0xFF || p[1] != 0xF8) return false;
    if (!ParseFlacFrameHeader(p, avail, h) || h.variableBlockSize) return false;
    if (h.channels != l.info.channels) return false;
    // Zero passes for the rate and the sample size, since FLAC lets a header leave either to
    // STREAMINFO.
    if (h.sampleRate != 0 && h.sampleRate != l.info.sampleRate) return false;
    if (h.bitsPerSample != 0 && h.bitsPerSample != l.info.bitsPerSample) return false;
    // The range check comes first because FrameBlockSize relies on it.
    return int64_t(h.number) < l.frames && h.blockSize == FrameBlockSize(l, int64_t(h.number));
}

// The first frame at or after `from` (and before `limit`) whose header the next frame's
// header confirms (or which is the last frame).
bool FindFrame(ByteSource& source, const FlacLayout& l, int64_t from, int64_t limit,
               std::vector<uint8_t>& buf, FlacLanding* out) {
    const int64_t want = std::min<int64_t>(int64_t(buf.size()), l.end - from);
    uint32_t got = 0;
    if (want <= 0 || source.Read(from, uint32_t(want), buf.data(), &got) != noErr) return false;
    const uint8_t* d = buf.data();
    // Candidates in the first half: a real frame there has its successor in the buffer.
    const size_t scanTo = std::min<size_t>(got, std::max<size_t>(buf.size() / 2, 1));
    for (size_t i = 0; i < scanTo && from + int64_t(i) < limit; ++i) {
        const void* q = std::memchr(d + i, 0xFF, scanTo - i);
        if (!q) break;
        i = size_t(static_cast<const uint8_t*>(q) - d);
        if (from + int64_t(i) >= limit) break;
        FlacFrameHeader h;
        if (!IsOurHeader(l, d + i, got - i, h)) continue;
        bool confirmed = int64_t(h.number) + 1 == l.frames;
        // Imitations that fail the test are passed over, but the first header that passes decides:
        // after candidate 7, an 8 confirms it and a 12 rejects it.
        for (size_t j = i + h.headerBytes; !confirmed && j + 1 < got; ++j) {
            const void* r = std::memchr(d + j, 0xFF, got - j);
            if (!r) break;
            j = size_t(static_cast<const uint8_t*>(r) - d);
            FlacFrameHeader g;
            if (IsOurHeader(l, d + j, got - j, g)) {
                confirmed = g.number == h.number + 1;
                if (!confirmed) break;
            }
        }
        if (!confirmed) continue;
        *out = FlacLanding{from + int64_t(i), int64_t(h.number)};
        return true;
    }
    return false;
}

// Twice the largest frame plus room for a header, so that a frame starting in the first half has
// its successor's header in the buffer too. With a bound of 20000 that is 40064 bytes: a start at
// 20031 puts the next header at 40031 or earlier. Small bounds are raised to 16 KiB, large ones
// cut to 4 MiB.
size_t ProbeBytes(const FlacLayout& l) {
    return std::clamp<size_t>(size_t(l.frameBound) * 2 + 64, 16 << 10, 4 << 20);
}

}  // namespace

std::vector<FlacLanding> ReadFlacSeekTable(const uint8_t* meta, size_t size,
                                           const FlacLayout& layout) {
    std::vector<FlacLanding> points;
    const uint64_t bs = layout.info.maxBlockSize;
    size_t at = size_t(std::min<uint64_t>(LeadingTagBytes(meta, size), size));
    if (size - at < 4 || std::memcmp(meta + at, "fLaC", 4) != 0) return points;
    at += 4;
    for (bool last = false; !last && size - at >= 4;) {
        const uint8_t type = meta[at] & 0x7F;
        last = (meta[at] & 0x80) != 0;
        const size_t length = LoadBE24(meta + at + 1);
        at += 4;
        // A block running past the bytes at hand ends the walk; points already gathered are kept.
        if (length > size - at) break;
        if (type == kSeekTableBlock) {
            for (size_t p = at; p + kSeekPointBytes <= at + length; p += kSeekPointBytes) {
                const uint64_t sample = LoadBE64(meta + p);
                const uint64_t offset = LoadBE64(meta + p + 8);
                // With blocks of 4096, sample 40960 becomes frame 10, while 41000 falls inside a
                // frame and is dropped.
                if (sample == ~uint64_t(0) || sample % bs != 0) continue;
                const int64_t number = int64_t(sample / bs);
                if (number >= layout.frames || offset >= uint64_t(layout.end - layout.firstFrame))
                    continue;
                points.push_back(FlacLanding{layout.firstFrame + int64_t(offset), number});
            }
        }
        at += length;
    }
    // LocateFlacFrame's binary search needs the points in order of number.
    std::sort(points.begin(), points.end(),
              [](const FlacLanding& a, const FlacLanding& b) { return a.number < b.number; });
    return points;
}

// Reads enough of the tail to hold the largest frame, then tries each 0xFF as that frame's start.
// The CRC-16 is the stream's last two bytes and covers everything from the header up to them, so a
// cut frame or extra bytes at the end give false, as does a short read.
bool FlacLastFrameIsWhole(ByteSource& source, const FlacLayout& l) {
    const int64_t tail = std::min<int64_t>(l.end - l.firstFrame, int64_t(l.frameBound) + 64);
    std::vector<uint8_t> buf(size_t(std::max<int64_t>(tail, 0)));
    uint32_t got = 0;
    if (tail < 4 || source.Read(l.end - tail, uint32_t(tail), buf.data(), &got) != noErr ||
        got != uint32_t(tail))
        return false;
    const uint8_t* d = buf.data();
    const uint16_t crc = LoadBE16(d + got - 2);
    for (size_t i = 0; i + 2 < got; ++i) {
        const void* q = std::memchr(d + i, 0xFF, got - 2 - i);
        if (!q) break;
        i = size_t(static_cast<const uint8_t*>(q) - d);
        FlacFrameHeader h;
        if (IsOurHeader(l, d + i, got - i, h) && int64_t(h.number) + 1 == l.frames &&
            FlacCrc16(d + i, got - 2 - i) == crc)
            return true;
    }
    return false;
}

// Keeps lo on a frame numbered no higher than n and draws hi in towards it. Whichever way the loop
// ends, lo is a valid place to scan forward from, at worst frame 0.
FlacLanding LocateFlacFrame(ByteSource& source, const FlacLayout& l,
                            const std::vector<FlacLanding>& seekPoints, int64_t n) {
    FlacLanding lo{l.firstFrame, 0};
    FlacLanding hi{l.end, l.frames};
    std::vector<uint8_t> buf(ProbeBytes(l));
    // The seek points around n narrow the range, once their headers say the same.
    auto it = std::upper_bound(seekPoints.begin(), seekPoints.end(), n,
                               [](int64_t v, const FlacLanding& p) { return v < p.number; });
    auto checked = [&](const FlacLanding& p) {
        uint8_t head[kFlacMaxFrameHeaderSize];
        uint32_t got = 0;
        FlacFrameHeader h;
        return source.Read(p.offset, sizeof head, head, &got) == noErr &&
               IsOurHeader(l, head, got, h) && int64_t(h.number) == p.number;
    };
    // The search gave the first point past n, so the one before it is at or below n: for points 0,
    // 50, 100 and n = 50, lo becomes 50 and hi 100.
    if (it != seekPoints.begin() && checked(*(it - 1)) && (it - 1)->offset >= lo.offset)
        lo = *(it - 1);
    if (it != seekPoints.end() && checked(*it) && it->offset > lo.offset) hi = *it;

    for (int probe = 0; probe < kMaxProbes && n - lo.number > kNearFrames; ++probe) {
        // The clamp below needs at least one byte strictly between the two ends.
        if (hi.offset - lo.offset <= 1) break;
        // Where frame n would lie at an even bit rate, a little before; every other probe
        // halves the range, so that uneven rates still converge.
        int64_t at = lo.offset + (hi.offset - lo.offset) / 2;
        if (probe % 2 == 0 && hi.number > lo.number) {
            const double share = double(n - lo.number) / double(hi.number - lo.number);
            // From frame 0 at 1000 to frame 100 at 101000, n = 25 and a bound of 2000 give 1000 +
            // 25000 - 2000 = 24000.
            at = lo.offset + int64_t(share * double(hi.offset - lo.offset)) - int64_t(l.frameBound);
        }
        // Starting past lo keeps a probe from finding lo again, so the range shrinks each time.
        at = std::clamp<int64_t>(at, lo.offset + 1, hi.offset - 1);
        FlacLanding found;
        if (!FindFrame(source, l, at, hi.offset, buf, &found)) {
            hi.offset = at;  // no frame starts between: the range ends here
            continue;
        }
        if (found.number == n) return found;
        if (found.number < n && found.number >= lo.number) {
            lo = found;
        } else {
            hi = found;
        }
    }
    return lo;
}

}  // namespace ddat
