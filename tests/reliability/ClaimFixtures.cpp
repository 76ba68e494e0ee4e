#include "ClaimFixtures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "TestSupport.h"

namespace claimtest {

namespace {

void Le(Bytes& b, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}
void Be(Bytes& b, std::uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) b.push_back(std::uint8_t(v >> (8 * i)));
}
void Tag(Bytes& b, const char* t) {
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(t[i]));
}

// Interleaved 16-bit samples of a 440 Hz tone, in either byte order.
Bytes Samples(const Pcm& pcm, bool bigEndian) {
    Bytes b;
    b.reserve(std::size_t(pcm.frames) * pcm.channels * 2);
    for (std::uint32_t f = 0; f < pcm.frames; ++f) {
        const auto s = std::int16_t(8000 * std::sin(2 * M_PI * 440 * f / 44100.0));
        for (std::uint32_t c = 0; c < pcm.channels; ++c)
            bigEndian ? Be(b, std::uint16_t(s), 2) : Le(b, std::uint16_t(s), 2);
    }
    return b;
}

// IEEE 754 80-bit extended, as AIFF stores its rate.
void Extended(Bytes& b, double v) {
    int exponent = 0;
    const double mantissa = std::frexp(v, &exponent);  // v = mantissa * 2^exponent
    const auto bits = std::uint64_t(std::ldexp(mantissa, 64));
    Be(b, v == 0 ? 0 : std::uint64_t(16383 + exponent - 1), 2);
    Be(b, v == 0 ? 0 : bits, 8);
}

std::size_t Find(const Bytes& b, const char* what, std::size_t from = 0) {
    for (std::size_t i = from; i + 4 <= b.size(); ++i)
        if (std::memcmp(b.data() + i, what, 4) == 0) return i;
    throw std::runtime_error(std::string("no ") + what + " in the file");
}

void PutLe32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + i) = std::uint8_t(v >> (8 * i));
}

}  // namespace

Bytes Wave(const Pcm& pcm, std::uint32_t rateField, std::uint32_t mask) {
    const Bytes data = Samples(pcm, false);
    Bytes fmt;
    Le(fmt, mask ? 0xFFFE : 1, 2);
    Le(fmt, pcm.channels, 2);
    Le(fmt, rateField, 4);
    Le(fmt, std::uint64_t(rateField) * pcm.channels * 2, 4);
    Le(fmt, pcm.channels * 2, 2);
    Le(fmt, 16, 2);
    if (mask) {
        Le(fmt, 22, 2);
        Le(fmt, 16, 2);
        Le(fmt, mask, 4);
        // KSDATAFORMAT_SUBTYPE_PCM
        const std::uint8_t guid[16] = {1,    0, 0, 0,    0, 0,    0x10, 0,
                                       0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        fmt.insert(fmt.end(), guid, guid + 16);
    }
    Bytes b;
    Tag(b, "RIFF");
    Le(b, 4 + 8 + fmt.size() + 8 + data.size(), 4);
    Tag(b, "WAVE");
    Tag(b, "fmt ");
    Le(b, fmt.size(), 4);
    b.insert(b.end(), fmt.begin(), fmt.end());
    Tag(b, "data");
    Le(b, data.size(), 4);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

Bytes Aiff(const Pcm& pcm, double rateField) {
    const Bytes data = Samples(pcm, true);
    Bytes b;
    Tag(b, "FORM");
    Be(b, 4 + 8 + 18 + 8 + 8 + data.size(), 4);
    Tag(b, "AIFF");
    Tag(b, "COMM");
    Be(b, 18, 4);
    Be(b, pcm.channels, 2);
    Be(b, pcm.frames, 4);
    Be(b, 16, 2);
    Extended(b, rateField);
    Tag(b, "SSND");
    Be(b, 8 + data.size(), 4);
    Be(b, 0, 4);
    Be(b, 0, 4);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

Bytes ChanBody(std::uint32_t tag, std::uint32_t descriptions) {
    Bytes b;
    Be(b, tag, 4);
    Be(b, 0, 4);
    Be(b, descriptions, 4);
    for (std::uint32_t i = 0; i < descriptions; ++i) {
        Be(b, i % 2 + 1, 4);  // left, right, left, ...
        Be(b, 0, 4);
        for (int c = 0; c < 3; ++c) Be(b, 0, 4);
    }
    return b;
}

Bytes Caf(const Pcm& pcm, double rateField, const Bytes& chan) {
    const Bytes data = Samples(pcm, true);
    Bytes b;
    Tag(b, "caff");
    Be(b, 1, 2);
    Be(b, 0, 2);
    Tag(b, "desc");
    Be(b, 32, 8);
    std::uint64_t rateBits = 0;
    std::memcpy(&rateBits, &rateField, 8);
    Be(b, rateBits, 8);
    Tag(b, "lpcm");
    Be(b, 0, 4);  // big-endian signed integers
    Be(b, pcm.channels * 2, 4);
    Be(b, 1, 4);
    Be(b, pcm.channels, 4);
    Be(b, 16, 4);
    if (!chan.empty()) {
        Tag(b, "chan");
        Be(b, chan.size(), 8);
        b.insert(b.end(), chan.begin(), chan.end());
    }
    Tag(b, "data");
    Be(b, 4 + data.size(), 8);
    Be(b, 0, 4);  // edit count
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

Bytes WithAviField(const Bytes& avi, AviField field, std::uint32_t value) {
    Bytes b = avi;
    std::size_t strh = Find(b, "strh");
    while (std::memcmp(b.data() + strh + 8, "auds", 4) != 0) strh = Find(b, "strh", strh + 4);
    // AVISTREAMHEADER after the chunk header: type, handler, flags, priority and language,
    // initial frames, then scale, rate, start, length.
    const std::size_t header = strh + 8;
    switch (field) {
        case AviField::Scale:
            PutLe32(b, header + 20, value);
            break;
        case AviField::Rate:
            PutLe32(b, header + 24, value);
            break;
        case AviField::Length:
            PutLe32(b, header + 32, value);
            break;
        case AviField::SampleRate:
            // WAVEFORMATEX in the stream format chunk that follows: tag, channels, rate.
            PutLe32(b, Find(b, "strf", strh) + 8 + 4, value);
            break;
    }
    return b;
}

Bytes WithSttsDelta(const Bytes& mp4, std::uint32_t entry, std::uint32_t delta) {
    Bytes b = mp4;
    // Box size and type, version and flags, entry count, then (count, delta) pairs.
    const std::size_t stts = Find(b, "stts") - 4;
    const std::uint32_t entries = std::uint32_t(b.at(stts + 12)) << 24 | b.at(stts + 13) << 16 |
                                  b.at(stts + 14) << 8 | b.at(stts + 15);
    if (entries == 0) throw std::runtime_error("an empty time-to-sample table");
    const std::size_t at = stts + 16 + 8 * std::size_t(std::min(entry, entries - 1)) + 4;
    for (int i = 0; i < 4; ++i) b.at(at + i) = std::uint8_t(delta >> (8 * (3 - i)));
    return b;
}

std::string Write(const std::string& path, const Bytes& bytes) {
    ddtest::WriteFile(path, bytes.data(), bytes.size());
    return path;
}

}  // namespace claimtest
