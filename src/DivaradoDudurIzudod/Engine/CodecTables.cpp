#include "DivaradoDudurIzudod/Engine/CodecTables.h"

namespace DivaradoDudurIzudod {

namespace {
constexpr std::uint32_t kHintMP1 = 0x2E6D7031;   // '.mp1'
constexpr std::uint32_t kHintMP2 = 0x2E6D7032;   // '.mp2'
constexpr std::uint32_t kHintAAC = 0x61616320;   // 'aac '
constexpr std::uint32_t kHintAC3 = 0x61632D33;   // 'ac-3'
constexpr std::uint32_t kHintEAC3 = 0x65632D33;  // 'ec-3'
constexpr std::uint32_t kHintAMR = 0x73616D72;   // 'samr'
}  // namespace

const CodecTable kMainConceptCodecTable = {
    {131, kHintMP1}, {132, kHintMP2}, {140, kHintAAC},  {141, kHintAAC}, {142, kHintAAC},
    {143, kHintAAC}, {150, kHintAC3}, {151, kHintEAC3}, {160, kHintAMR},
};

const CodecTable kFFmpegCodecTable = {
    {86018, kHintAAC},  // AV_CODEC_ID_AAC
    {86019, kHintAC3},  // AV_CODEC_ID_AC3
};

std::optional<std::uint32_t> LookUpCodec(const CodecTable& table, std::uint32_t code) {
    // The demuxers report unsigned codes; the tables are keyed by the same bits signed.
    const auto it = table.find(static_cast<std::int32_t>(code));
    if (it == table.end()) return std::nullopt;
    return it->second;
}

}  // namespace DivaradoDudurIzudod
