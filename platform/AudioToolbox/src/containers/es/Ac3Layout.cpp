#include "containers/es/Ac3Layout.h"

#include <cstdlib>

namespace ddat {
namespace {

// At 44.1 kHz a frame lies within a word of its mean place (ffmpeg's encoder: under 2 bytes
// over 3 hours); two words allowed.
constexpr int64_t kAc3Slack = 4;

// Whether a frame with header h starts a packet, as the scanner groups them.
bool StartsPacket(const Ac3Header& h) {
    return !h.enhanced || (h.streamType != 1 && h.substreamId == 0);
}

// The packet of this stream at p: an AC-3 frame of the first one's rate and bit rate, or an
// E-AC-3 independent frame and the dependent ones that follow it.
uint32_t PacketBytes(const Ac3Header& first, const uint8_t* p, size_t avail) {
    Ac3Header h;
    if (!ParseAc3Header(p, avail, h) || h.enhanced != first.enhanced || !StartsPacket(h) ||
        h.sampleRate != first.sampleRate || h.samplesPerFrame != first.samplesPerFrame)
        return 0;
    if (!h.enhanced) return h.frmsizecod >> 1 == first.frmsizecod >> 1 ? h.frameBytes : 0;
    size_t bytes = h.frameBytes;
    Ac3Header g;
    while (bytes + 6 <= avail && ParseAc3Header(p + bytes, avail - bytes, g) && g.enhanced &&
           !StartsPacket(g) && g.sampleRate == first.sampleRate)
        bytes += g.frameBytes;
    return uint32_t(bytes);
}

}  // namespace

bool MakeAc3Layout(ByteSource& source, const PacketIndex& index, int64_t end, Ac3Layout* out) {
    if (!index.Has(0) || index.Count() < 2) return false;
    const PacketLocation p0 = index.At(0);
    uint8_t head[kAc3HeaderProbeSize];
    uint32_t got = 0;
    Ac3Layout l;
    if (source.Read(p0.offset, sizeof head, head, &got) != noErr ||
        !ParseAc3Header(head, got, l.header) || !StartsPacket(l.header))
        return false;
    const Ac3Header& h = l.header;
    // Mean bytes: bit rate x samples / 8 / rate for AC-3; E-AC-3 only of one packet size.
    uint64_t num = p0.size;
    uint64_t den = 1;
    if (!h.enhanced) {
        num = uint64_t(h.bitRate) * h.samplesPerFrame / 8;
        den = h.sampleRate;
    }
    const int64_t slack = num % den ? kAc3Slack : 0;
    if (!MakeFrameArithmetic(p0.offset, end, num, den, slack, &l.at)) return false;
    for (int64_t i = 0; i < index.Count(); ++i) {
        const PacketLocation p = index.At(i);
        if (std::llabs(p.offset - MeanPlace(l.at, i)) > slack || p.frames != h.samplesPerFrame ||
            (h.enhanced && p.size != p0.size))
            return false;
    }
    const int64_t last = index.Count() - 1;
    int64_t at = 0;
    if (!FindAc3Packet(source, l, last, &at) || at != index.At(last).offset ||
        !FindAc3Packet(source, l, l.at.frames / 2, &at) ||
        !FindAc3Packet(source, l, l.at.frames - 1, &at))
        return false;
    *out = l;
    return true;
}

bool FindAc3Packet(ByteSource& source, const Ac3Layout& l, int64_t n, int64_t* offset) {
    const Ac3Header& first = l.header;
    auto test = [&first](const uint8_t* p, size_t avail) { return PacketBytes(first, p, avail); };
    return FindArithmeticFrame(source, l.at, test, n, offset);
}

uint32_t Ac3LargestPacket(const Ac3Layout& l) {
    const uint64_t words = (l.at.num + 2 * l.at.den - 1) / (2 * l.at.den);
    return uint32_t(words * 2);
}

}  // namespace ddat
