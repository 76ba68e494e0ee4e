#include "WavWriter.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <limits>
#include <string_view>
#include <utility>

#include "ByteWriter.h"

namespace divarado {

static_assert(std::endian::native == std::endian::little, "samples are written as they lie");

namespace {

struct SpeakerBit {
    std::uint32_t hostLabel;
    std::uint32_t bit;
    std::uint32_t besideRears;  // the position in a layout that also has rear surrounds
};

// Host label -> WAVE speaker position: the one the Decoder reads the position as.
constexpr SpeakerBit kSpeakerBits[] = {
    {100, 0x1, 0x1},         {101, 0x2, 0x2},         {102, 0x4, 0x4},       {103, 0x8, 0x8},
    {104, 0x10, 0x200},      {105, 0x20, 0x400},      {107, 0x40, 0x40},     {108, 0x80, 0x80},
    {106, 0x100, 0x100},     {109, 0x200, 0},         {110, 0x400, 0},       {111, 0x800, 0x800},
    {112, 0x1000, 0x1000},   {114, 0x2000, 0x2000},   {113, 0x4000, 0x4000}, {115, 0x8000, 0x8000},
    {117, 0x10000, 0x10000}, {116, 0x20000, 0x20000}, {129, 0x10, 0x10},     {130, 0x20, 0x20},
};
// The host's rear surrounds, which its 7.1 puts behind the surrounds.
constexpr std::uint32_t kRearLabels[] = {129, 130};

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
// KSDATAFORMAT_SUBTYPE_IEEE_FLOAT and _PCM: the format tag, then a fixed GUID tail.
constexpr std::uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                             0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr std::uint16_t kFormatFloat = 3;

// The speakers the host's mono and stereo have without a mask.
std::uint32_t DefaultMask(std::uint32_t channels) {
    return channels == 1 ? 0x4 : channels == 2 ? 0x3 : 0;
}

}  // namespace

WaveLayout WaveChannelLayout(const std::vector<std::uint32_t>& hostLabels) {
    WaveLayout layout;
    for (std::size_t i = 0; i < hostLabels.size(); ++i) layout.order.push_back(i);
    // The host's mono is one channel without a position; WAV puts mono in front.
    if (hostLabels == std::vector<std::uint32_t>{0}) {
        layout.mask = 0x4;
        return layout;
    }
    // Beside rear surrounds, the host's surrounds are WAV's side speakers.
    const bool rears =
        std::find_first_of(hostLabels.begin(), hostLabels.end(), std::begin(kRearLabels),
                           std::end(kRearLabels)) != hostLabels.end();
    std::vector<std::pair<std::uint32_t, std::size_t>> bits;
    std::uint32_t mask = 0;
    for (std::size_t i = 0; i < hostLabels.size(); ++i) {
        std::uint32_t bit = 0;
        for (const SpeakerBit& s : kSpeakerBits)
            if (s.hostLabel == hostLabels[i]) bit = rears ? s.besideRears : s.bit;
        if (bit == 0 || (mask & bit) != 0) return layout;
        mask |= bit;
        bits.emplace_back(bit, i);
    }
    std::sort(bits.begin(), bits.end());
    layout.mask = mask;
    for (std::size_t i = 0; i < bits.size(); ++i) layout.order[i] = bits[i].second;
    return layout;
}

std::optional<std::vector<std::uint8_t>> WavHeader(WavSampleFormat format, std::uint32_t channels,
                                                   std::uint32_t sampleRate, std::uint64_t frames,
                                                   std::uint32_t channelMask, bool forceRf64) {
    const bool isFloat = format == WavSampleFormat::kFloat32;
    const std::uint32_t bytesPerSample = format == WavSampleFormat::kPcm16   ? 2
                                         : format == WavSampleFormat::kPcm24 ? 3
                                                                             : 4;
    const std::uint64_t blockAlign = std::uint64_t{channels} * bytesPerSample;
    // Integers wider than 16 bits, more than two channels, or speakers other than mono's and
    // stereo's need the extensible form, as ffmpeg and sox have it.
    const bool extensible = channels > 2 || (!isFloat && bytesPerSample > 2) ||
                            (channelMask != 0 && channelMask != DefaultMask(channels));
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
    if (channels == 0 || channels > 0xFFFF || blockAlign > 0xFFFF ||
        blockAlign * sampleRate > kMax || frames > (std::uint64_t{1} << 48))
        return std::nullopt;
    // Non-PCM data says it has no extension (cbSize 0), as ffmpeg and sox write it.
    const std::uint32_t fmtSize = extensible ? 40 : isFloat ? 18 : 16;
    const std::uint32_t factSize = isFloat ? 12 : 0;  // non-PCM data carries a frame count
    const std::uint64_t dataSize = blockAlign * frames;
    const std::uint64_t riffSize = 4 + (8 + fmtSize) + factSize + 8 + dataSize + (dataSize & 1);
    const bool rf64 = forceRf64 || riffSize > kMax;
    const auto size32 = [&](std::uint64_t v) {
        return rf64 ? static_cast<std::uint32_t>(kMax) : static_cast<std::uint32_t>(v);
    };

    ByteWriter b;
    b.Tag(rf64 ? "RF64" : "RIFF");
    b.LE32(size32(riffSize + (rf64 ? 36 : 0)));
    b.Tag("WAVE");
    if (rf64) {
        b.Tag("ds64");
        b.LE32(28);
        b.LE64(riffSize + 36);
        b.LE64(dataSize);
        b.LE64(frames);
        b.LE32(0);  // no table of other chunks' sizes
    }
    b.Tag("fmt ");
    b.LE32(fmtSize);
    b.LE16(extensible ? kFormatExtensible : isFloat ? kFormatFloat : kFormatPcm);
    b.LE16(static_cast<std::uint16_t>(channels));
    b.LE32(sampleRate);
    b.LE32(static_cast<std::uint32_t>(blockAlign * sampleRate));
    b.LE16(static_cast<std::uint16_t>(blockAlign));
    b.LE16(static_cast<std::uint16_t>(bytesPerSample * 8));
    if (!extensible && isFloat) b.LE16(0);
    if (extensible) {
        b.LE16(22);                                              // extension size
        b.LE16(static_cast<std::uint16_t>(bytesPerSample * 8));  // valid bits
        b.LE32(channelMask);
        b.LE16(isFloat ? kFormatFloat : kFormatPcm);
        b.out.insert(b.out.end(), std::begin(kSubFormatTail), std::end(kSubFormatTail));
    }
    if (isFloat) {
        b.Tag("fact");
        b.LE32(4);
        b.LE32(size32(frames));
    }
    b.Tag("data");
    b.LE32(size32(dataSize));
    return b.out;
}

}  // namespace divarado
