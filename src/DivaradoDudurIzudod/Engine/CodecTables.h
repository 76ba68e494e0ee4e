// The stream codes each demuxer may report, and the AudioToolbox file type hint under which
// the engine opens such a stream. Built at load, only read afterwards.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

namespace DivaradoDudurIzudod {

using CodecTable = std::map<std::int32_t, std::uint32_t>;

// MainConcept stream-format codes.
extern const CodecTable kMainConceptCodecTable;
// libavcodec codec identifiers.
extern const CodecTable kFFmpegCodecTable;

// The hint for code, or nothing when the table does not list it.
std::optional<std::uint32_t> LookUpCodec(const CodecTable& table, std::uint32_t code);

}  // namespace DivaradoDudurIzudod
