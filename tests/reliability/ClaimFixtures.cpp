/*
 * Builds audio files in memory whose header fields can claim something other than the data. Wave,
 * Aiff and Caf wrap a generated 16-bit tone in a container and take the rate field apart from the
 * samples, while their chunk sizes stay true. WithAviField and WithSttsDelta instead overwrite one
 * field in a copy of an existing file, leaving its length and the caller's bytes as they were.
 * Write then puts the result on disk.
 */
#include "ClaimFixtures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "TestSupport.h"
#include "ByteBuilder.h"

namespace claimtest {

namespace {

using ddtest::AppendBE;
using ddtest::AppendLE;
using ddtest::AppendTag;
using ddtest::PutLE;

// Interleaved 16-bit samples of a 440 Hz tone, in either byte order.
Bytes Samples(const Pcm& pcm, bool bigEndian) {
    Bytes b;
    b.reserve(std::size_t(pcm.frames) * pcm.channels * 2);
    for (std::uint32_t f = 0; f < pcm.frames; ++f) {
        // The tone is worked out at 44100 Hz whatever rate the header will claim, so that field
        // does not change the samples.
        const auto s = std::int16_t(8000 * std::sin(2 * M_PI * 440 * f / 44100.0));
        for (std::uint32_t c = 0; c < pcm.channels; ++c)
            bigEndian ? AppendBE(b, std::uint16_t(s), 2) : AppendLE(b, std::uint16_t(s), 2);
    }
    return b;
}

// IEEE 754 80-bit extended, as AIFF stores its rate.
void Extended(Bytes& b, double v) {
    int exponent = 0;
    const double mantissa = std::frexp(v, &exponent);  // v = mantissa * 2^exponent
    // frexp gives a mantissa from 0.5 up to 1, so scaling by 2^64 sets the top bit, which this
    // format stores explicitly. The sign is not written: v must be zero or positive.
    const auto bits = std::uint64_t(std::ldexp(mantissa, 64));
    // The format counts its mantissa from 1 up to 2, hence the exponent less one. For 44100, frexp
    // gives exponent 16, so 16398 (0x400E) is written, followed by a mantissa starting 0xAC44.
    AppendBE(b, v == 0 ? 0 : std::uint64_t(16383 + exponent - 1), 2);
    AppendBE(b, v == 0 ? 0 : bits, 8);
}

// Compares bytes at each offset and does not walk the chunks, so the first match from the given
// place wins. Throwing when there is none keeps a test from running on an undamaged file.
std::size_t Find(const Bytes& b, const char* what, std::size_t from = 0) {
    for (std::size_t i = from; i + 4 <= b.size(); ++i)
        if (std::memcmp(b.data() + i, what, 4) == 0) return i;
    throw std::runtime_error(std::string("no ") + what + " in the file");
}

}  // namespace

Bytes Wave(const Pcm& pcm, std::uint32_t rateField, std::uint32_t mask) {
    const Bytes data = Samples(pcm, false);
    Bytes fmt;
    // A nonzero mask selects the extensible form, which grows the format chunk from 16 to 40
    // bytes.
    AppendLE(fmt, mask ? 0xFFFE : 1, 2);
    AppendLE(fmt, pcm.channels, 2);
    AppendLE(fmt, rateField, 4);
    // Multiplied in 64 bits: at 4000000000 Hz in stereo the product is 16000000000, more than the
    // 4-byte field can hold.
    AppendLE(fmt, std::uint64_t(rateField) * pcm.channels * 2, 4);
    AppendLE(fmt, pcm.channels * 2, 2);
    AppendLE(fmt, 16, 2);
    if (mask) {
        // The bytes that follow: valid bits 2, mask 4, GUID 16.
        AppendLE(fmt, 22, 2);
        AppendLE(fmt, 16, 2);
        AppendLE(fmt, mask, 4);
        // KSDATAFORMAT_SUBTYPE_PCM
        const std::uint8_t guid[16] = {1,    0, 0, 0,    0, 0,    0x10, 0,
                                       0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        fmt.insert(fmt.end(), guid, guid + 16);
    }
    Bytes b;
    AppendTag(b, "RIFF");
    // Counts what follows this field: "WAVE" and both chunks with their 8-byte headers. With a
    // plain format chunk that is 36 plus the data. 16-bit samples keep the data even, so no pad
    // byte is needed.
    AppendLE(b, 4 + 8 + fmt.size() + 8 + data.size(), 4);
    AppendTag(b, "WAVE");
    AppendTag(b, "fmt ");
    AppendLE(b, fmt.size(), 4);
    b.insert(b.end(), fmt.begin(), fmt.end());
    AppendTag(b, "data");
    AppendLE(b, data.size(), 4);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

Bytes Aiff(const Pcm& pcm, double rateField) {
    const Bytes data = Samples(pcm, true);
    Bytes b;
    AppendTag(b, "FORM");
    // "AIFF" is 4, COMM 8 + 18, and SSND 8 for its header plus 8 for the offset and block size,
    // both zero below.
    AppendBE(b, 4 + 8 + 18 + 8 + 8 + data.size(), 4);
    AppendTag(b, "AIFF");
    AppendTag(b, "COMM");
    AppendBE(b, 18, 4);
    AppendBE(b, pcm.channels, 2);
    AppendBE(b, pcm.frames, 4);
    AppendBE(b, 16, 2);
    Extended(b, rateField);
    AppendTag(b, "SSND");
    AppendBE(b, 8 + data.size(), 4);
    AppendBE(b, 0, 4);
    AppendBE(b, 0, 4);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// The descriptions claimed are really present: 100000 of them make 12 + 2000000 bytes. Tag 0 tells
// a reader to use them; with none, the body is just the 12-byte head.
Bytes ChanBody(std::uint32_t tag, std::uint32_t descriptions) {
    Bytes b;
    AppendBE(b, tag, 4);
    AppendBE(b, 0, 4);
    AppendBE(b, descriptions, 4);
    for (std::uint32_t i = 0; i < descriptions; ++i) {
        AppendBE(b, i % 2 + 1, 4);  // left, right, left, ...
        AppendBE(b, 0, 4);
        for (int c = 0; c < 3; ++c) AppendBE(b, 0, 4);
    }
    return b;
}

Bytes Caf(const Pcm& pcm, double rateField, const Bytes& chan) {
    const Bytes data = Samples(pcm, true);
    Bytes b;
    AppendTag(b, "caff");
    AppendBE(b, 1, 2);
    AppendBE(b, 0, 2);
    AppendTag(b, "desc");
    AppendBE(b, 32, 8);
    // The rate is stored as a 64-bit float. Its bits go into an integer so that they can be
    // written in big-endian order.
    std::uint64_t rateBits = 0;
    std::memcpy(&rateBits, &rateField, 8);
    AppendBE(b, rateBits, 8);
    AppendTag(b, "lpcm");
    AppendBE(b, 0, 4);  // big-endian signed integers
    AppendBE(b, pcm.channels * 2, 4);
    AppendBE(b, 1, 4);
    AppendBE(b, pcm.channels, 4);
    AppendBE(b, 16, 4);
    // An empty body leaves the chunk out altogether.
    if (!chan.empty()) {
        AppendTag(b, "chan");
        AppendBE(b, chan.size(), 8);
        b.insert(b.end(), chan.begin(), chan.end());
    }
    AppendTag(b, "data");
    // The size includes the 4-byte edit count ahead of the samples.
    AppendBE(b, 4 + data.size(), 8);
    AppendBE(b, 0, 4);  // edit count
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

Bytes WithAviField(const Bytes& avi, AviField field, std::uint32_t value) {
    Bytes b = avi;
    // Passes over the headers of other streams, such as video, until an audio one turns up;
    // without one, Find throws.
    std::size_t strh = Find(b, "strh");
    while (std::memcmp(b.data() + strh + 8, "auds", 4) != 0) strh = Find(b, "strh", strh + 4);
    // AVISTREAMHEADER after the chunk header: type, handler, flags, priority and language,
    // initial frames, then scale, rate, start, length.
    const std::size_t header = strh + 8;
    // The fields before the scale take 4 + 4 + 4 + 2 + 2 + 4 = 20 bytes. The start lies at 28,
    // between rate and length.
    switch (field) {
        case AviField::Scale:
            PutLE(b, header + 20, value, 4);
            break;
        case AviField::Rate:
            PutLE(b, header + 24, value, 4);
            break;
        case AviField::Length:
            PutLE(b, header + 32, value, 4);
            break;
        // The search begins at the audio stream's header, so a format chunk of an earlier stream
        // is not taken.
        case AviField::SampleRate:
            // WAVEFORMATEX in the stream format chunk that follows: tag, channels, rate.
            PutLE(b, Find(b, "strf", strh) + 8 + 4, value, 4);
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
    // With no entries, entries - 1 below would wrap round and point far outside the table.
    if (entries == 0) throw std::runtime_error("an empty time-to-sample table");
    // An entry past the end means the last one. With 3 entries, 0xFFFFFFFF becomes 2, and the
    // delta lies at 16 + 16 + 4 = 36 bytes into the box, the final 4 stepping over the count.
    const std::size_t at = stts + 16 + 8 * std::size_t(std::min(entry, entries - 1)) + 4;
    // Most significant byte first, as the box stores it; at() throws if the table is cut short.
    for (int i = 0; i < 4; ++i) b.at(at + i) = std::uint8_t(delta >> (8 * (3 - i)));
    return b;
}

// Returns the path so that a caller can build, write and name a file in one expression.
std::string Write(const std::string& path, const Bytes& bytes) {
    ddtest::WriteFile(path, bytes.data(), bytes.size());
    return path;
}

}  // namespace claimtest
