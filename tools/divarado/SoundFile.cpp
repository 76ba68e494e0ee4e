/*
 * Chooses a sound file kind from a path and builds the bytes that surround its samples.
 * SoundFileKindOf and SoundFileExtensions share one table of extensions; MakeSoundFile takes the
 * kind, works out the speaker order and gets the header from WavHeader, AiffHeader or CafHeader.
 * Headers state their sizes up front, so the frame count must be known before the first byte is
 * written. The samples themselves go between header and trailer, in the layout's order and byte
 * order.
 */
#include "SoundFile.h"

#include <cctype>
#include <iterator>
#include <limits>

#include "ByteWriter.h"

namespace divarado {

namespace {

struct KindName {
    const char* extension;
    SoundFileKind kind;
};
// Extensions must be lower case, since the path's is lowered before the comparison. The order here
// is also the order in the usage text.
constexpr KindName kKinds[] = {
    {"wav", SoundFileKind::kWav},   {"rf64", SoundFileKind::kRf64}, {"aif", SoundFileKind::kAiff},
    {"aiff", SoundFileKind::kAiff}, {"caf", SoundFileKind::kCaf},   {"raw", SoundFileKind::kRaw},
};

std::uint32_t BytesPer(WavSampleFormat format) {
    return format == WavSampleFormat::kPcm16 ? 2 : format == WavSampleFormat::kPcm24 ? 3 : 4;
}

constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();

// AIFF for integers, AIFF-C for floats (its 'fl32' compression type); big-endian samples.
std::optional<std::vector<std::uint8_t>> AiffHeader(WavSampleFormat format, std::uint32_t channels,
                                                    std::uint32_t rate, std::uint64_t frames,
                                                    std::string& why) {
    const bool isFloat = format == WavSampleFormat::kFloat32;
    const std::uint64_t data = frames * channels * BytesPer(format);
    // "32-bit floating point" as a Pascal string, padded to an even length.
    constexpr std::string_view kFloatName = "32-bit floating point";
    // 18 is channels 2, frames 4, bits 2 and rate 10. Floats add the 4-byte type and the name: a
    // length byte and 21 characters, 22 in all, already even.
    const std::uint32_t comm = isFloat ? 18 + 4 + 22 : 18;
    // All that follows FORM's own 8 bytes, the pad byte included. 1000 frames of 16-bit stereo
    // give 4 + 8 + 18 + 8 + 8 + 4000 = 4046.
    const std::uint64_t form = 4 + (isFloat ? 12 : 0) + 8 + comm + 8 + 8 + data + (data & 1);
    // AIFF sizes are 32-bit and its channel count 16-bit; checking first keeps the narrowing casts
    // below from cutting the sizes.
    if (form > kMax32 || channels > 0xFFFF) {
        why = "too long for AIFF (4 GiB at most); write .caf or .wav";
        return std::nullopt;
    }
    ByteWriter b;
    b.Tag("FORM");
    b.BE32(static_cast<std::uint32_t>(form));
    b.Tag(isFloat ? "AIFC" : "AIFF");
    if (isFloat) {
        b.Tag("FVER");
        b.BE32(4);
        b.BE32(0xA2805140);  // AIFF-C version 1
    }
    b.Tag("COMM");
    b.BE32(comm);
    b.BE16(static_cast<std::uint16_t>(channels));
    b.BE32(static_cast<std::uint32_t>(frames));
    b.BE16(static_cast<std::uint16_t>(BytesPer(format) * 8));
    b.Extended80(rate);
    if (isFloat) {
        b.Tag("fl32");
        b.U8(static_cast<std::uint8_t>(kFloatName.size()));
        b.Tag(kFloatName);
    }
    b.Tag("SSND");
    // Counts the offset and block size fields with the samples, but not the pad byte, which only
    // FORM's size includes.
    b.BE32(static_cast<std::uint32_t>(8 + data));
    b.BE32(0);  // offset
    b.BE32(0);  // block size
    return b.out;
}

// CAF with little-endian samples and the speakers as a channel bitmap (the WAV mask's bits).
std::vector<std::uint8_t> CafHeader(WavSampleFormat format, std::uint32_t channels,
                                    std::uint32_t rate, std::uint64_t frames, std::uint32_t mask) {
    constexpr std::uint32_t kFloat = 1, kLittleEndian = 2, kUseBitmap = 0x10000;
    const bool isFloat = format == WavSampleFormat::kFloat32;
    ByteWriter b;
    b.Tag("caff");
    b.BE16(1);
    b.BE16(0);
    b.Tag("desc");
    // The rate takes 8 bytes and the six fields after it 4 each: 32. These fields are big-endian
    // even though the samples are not.
    b.BE64(32);
    b.BEFloat64(rate);
    b.Tag("lpcm");
    b.BE32((isFloat ? kFloat : 0) | kLittleEndian);
    b.BE32(channels * BytesPer(format));
    b.BE32(1);
    b.BE32(channels);
    b.BE32(BytesPer(format) * 8);
    if (mask != 0) {
        b.Tag("chan");
        // Three 4-byte fields: the layout tag, the bitmap and a count of zero channel
        // descriptions.
        b.BE64(12);
        b.BE32(kUseBitmap);
        b.BE32(mask);
        b.BE32(0);
    }
    b.Tag("data");
    // The edit count belongs to the chunk, hence the 4. Sizes are 64-bit here, so CAF needs no
    // length check like AIFF's.
    b.BE64(4 + frames * channels * BytesPer(format));
    b.BE32(0);  // edit count
    return b.out;
}

}  // namespace

std::optional<SoundFileKind> SoundFileKindOf(const std::string& path, bool raw) {
    if (raw) return SoundFileKind::kRaw;
    if (path == "-") return SoundFileKind::kWav;
    const std::size_t dot = path.rfind('.');
    // A slash after the last dot means the dot is in a folder's name: "out.d/take" has no
    // extension.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return std::nullopt;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const KindName& k : kKinds)
        if (ext == k.extension) return k.kind;
    return std::nullopt;
}

// Gives ".wav, .rf64, .aif, .aiff, .caf or .raw".
std::string SoundFileExtensions() {
    std::string text;
    for (std::size_t i = 0; i < std::size(kKinds); ++i)
        text += (i == 0                       ? "."
                 : i + 1 == std::size(kKinds) ? " or ."
                                              : ", .") +
                std::string(kKinds[i].extension);
    return text;
}

std::optional<SoundFileLayout> MakeSoundFile(SoundFileKind kind, WavSampleFormat format,
                                             std::uint32_t sampleRate, std::uint64_t frames,
                                             const std::vector<std::uint32_t>& hostLabels,
                                             std::string& why) {
    const auto channels = static_cast<std::uint32_t>(hostLabels.size());
    SoundFileLayout file;
    // Raw samples keep the host's order; the files put the speakers in WAV's order, which is
    // ffmpeg's too.
    const WaveLayout speakers = WaveChannelLayout(hostLabels);
    file.order = speakers.order;
    const std::uint64_t data = frames * channels * BytesPer(format);
    switch (kind) {
        case SoundFileKind::kRaw:
            // Replaces the WAV order with the identity; header and trailer stay empty.
            for (std::size_t c = 0; c < channels; ++c) file.order[c] = c;
            return file;
        case SoundFileKind::kWav:
        case SoundFileKind::kRf64: {
            auto header = WavHeader(format, channels, sampleRate, frames, speakers.mask,
                                    kind == SoundFileKind::kRf64);
            if (!header) {
                why = "its channels or rate do not fit a WAV file; write .raw";
                return std::nullopt;
            }
            file.header = std::move(*header);
            // Only 24-bit samples can make this odd: one mono frame is 3 bytes and gets one pad
            // byte.
            if (data & 1) file.trailer.push_back(0);
            return file;
        }
        case SoundFileKind::kAiff: {
            auto header = AiffHeader(format, channels, sampleRate, frames, why);
            if (!header) return std::nullopt;
            file.header = std::move(*header);
            // AppendSampleBytes produces little-endian samples, so these need SwapSampleBytes
            // before they are written.
            file.bigEndian = true;
            if (data & 1) file.trailer.push_back(0);
            return file;
        }
        case SoundFileKind::kCaf:
            file.header = CafHeader(format, channels, sampleRate, frames, speakers.mask);
            return file;
    }
    // Reached only by a value that is none of the enumerators, as each case returns.
    return std::nullopt;
}

}  // namespace divarado
