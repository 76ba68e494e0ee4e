#include "WavWriter.h"

#include <bit>
#include <limits>
#include <string_view>

namespace divarado {

static_assert(std::endian::native == std::endian::little, "samples are written as they lie");

namespace {

struct SpeakerBit {
    std::uint32_t hostLabel;
    std::uint32_t bit;
};

// Host label -> WAVE speaker position.
constexpr SpeakerBit kSpeakerBits[] = {
    {100, 0x1},    {101, 0x2},    {102, 0x4},    {103, 0x8},    {104, 0x10},    {105, 0x20},
    {107, 0x40},   {108, 0x80},   {106, 0x100},  {109, 0x200},  {110, 0x400},   {111, 0x800},
    {112, 0x1000}, {114, 0x2000}, {113, 0x4000}, {115, 0x8000}, {117, 0x10000}, {116, 0x20000},
};

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
// KSDATAFORMAT_SUBTYPE_IEEE_FLOAT and _PCM: the format tag, then a fixed GUID tail.
constexpr std::uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                             0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr std::uint16_t kFormatFloat = 3;

class Bytes {
public:
    void Tag(std::string_view tag) { out.insert(out.end(), tag.begin(), tag.end()); }
    void U16(std::uint16_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void U32(std::uint32_t v) {
        U16(static_cast<std::uint16_t>(v));
        U16(static_cast<std::uint16_t>(v >> 16));
    }
    void U64(std::uint64_t v) {
        U32(static_cast<std::uint32_t>(v));
        U32(static_cast<std::uint32_t>(v >> 32));
    }
    std::vector<std::uint8_t> out;
};

}  // namespace

std::uint32_t WaveChannelMask(const std::vector<std::uint32_t>& hostLabels) {
    // The host's mono is one channel without a position; WAV puts mono in front.
    if (hostLabels == std::vector<std::uint32_t>{0}) return 0x4;
    std::uint32_t mask = 0;
    std::uint32_t last = 0;
    for (std::uint32_t label : hostLabels) {
        std::uint32_t bit = 0;
        for (const SpeakerBit& s : kSpeakerBits)
            if (s.hostLabel == label) bit = s.bit;
        if (bit == 0 || bit <= last) return 0;
        mask |= bit;
        last = bit;
    }
    return mask;
}

std::optional<std::vector<std::uint8_t>> WavHeader(WavSampleFormat format, std::uint32_t channels,
                                                   std::uint32_t sampleRate, std::uint64_t frames,
                                                   std::uint32_t channelMask) {
    const bool isFloat = format == WavSampleFormat::kFloat32;
    const bool extensible = isFloat || channelMask != 0;
    const std::uint32_t bytesPerSample = format == WavSampleFormat::kPcm16   ? 2
                                         : format == WavSampleFormat::kPcm24 ? 3
                                                                             : 4;
    const std::uint64_t blockAlign = std::uint64_t{channels} * bytesPerSample;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
    if (channels == 0 || channels > 0xFFFF || blockAlign > 0xFFFF ||
        blockAlign * sampleRate > kMax || frames > (std::uint64_t{1} << 48))
        return std::nullopt;
    const std::uint32_t fmtSize = extensible ? 40 : 16;
    const std::uint32_t factSize = isFloat ? 12 : 0;  // non-PCM data carries a frame count
    const std::uint64_t dataSize = blockAlign * frames;
    const std::uint64_t riffSize = 4 + (8 + fmtSize) + factSize + 8 + dataSize + (dataSize & 1);
    const bool rf64 = riffSize > kMax;
    const auto size32 = [&](std::uint64_t v) {
        return rf64 ? static_cast<std::uint32_t>(kMax) : static_cast<std::uint32_t>(v);
    };

    Bytes b;
    b.Tag(rf64 ? "RF64" : "RIFF");
    b.U32(size32(riffSize + (rf64 ? 36 : 0)));
    b.Tag("WAVE");
    if (rf64) {
        b.Tag("ds64");
        b.U32(28);
        b.U64(riffSize + 36);
        b.U64(dataSize);
        b.U64(frames);
        b.U32(0);  // no table of other chunks' sizes
    }
    b.Tag("fmt ");
    b.U32(fmtSize);
    b.U16(extensible ? kFormatExtensible : kFormatPcm);
    b.U16(static_cast<std::uint16_t>(channels));
    b.U32(sampleRate);
    b.U32(static_cast<std::uint32_t>(blockAlign * sampleRate));
    b.U16(static_cast<std::uint16_t>(blockAlign));
    b.U16(static_cast<std::uint16_t>(bytesPerSample * 8));
    if (extensible) {
        b.U16(22);                                              // extension size
        b.U16(static_cast<std::uint16_t>(bytesPerSample * 8));  // valid bits
        b.U32(channelMask);
        b.U16(isFloat ? kFormatFloat : kFormatPcm);
        b.out.insert(b.out.end(), std::begin(kSubFormatTail), std::end(kSubFormatTail));
    }
    if (isFloat) {
        b.Tag("fact");
        b.U32(4);
        b.U32(size32(frames));
    }
    b.Tag("data");
    b.U32(size32(dataSize));
    return b.out;
}

}  // namespace divarado
