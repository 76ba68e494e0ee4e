// Containers made by ffmpeg for timeline tests, and the damages done to copies of them: TS
// packets lost, the transport-error flag, timestamps taken away or made wild, the end cut.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tsdamage {

constexpr double kSeconds = 6;  // every source's length

struct Source {
    std::string name;
    std::string path;
    int packet = 188;      // TS packet size; 0 for a PS
    int64_t frame = 1536;  // samples per frame
    uint32_t pid = 0x101;  // ffmpeg's PID for the second stream (0x1100 in M2TS)
    int64_t rate = 48000;
};

// Six seconds each, MPEG-2 video beside the audio.
std::vector<Source> Sources();

// The transport packets of the audio PID: offset and whether a PES starts there.
struct Packet {
    size_t at;
    bool start;
};
std::vector<Packet> AudioPackets(const std::vector<uint8_t>& ts, const Source& s);

// A damage, and the fractions of the stream where it struck (for the comparisons after).
struct Damage {
    const char* name;
    bool ts_only;
    std::function<std::vector<double>(std::vector<uint8_t>&, const Source&)> apply;
    bool cut = false;  // the end is gone
};

const std::vector<Damage>& Damages();

// Takes the PTS away from the first `count` audio PES packets of a TS (their bytes become
// stuffing), as where a recording was cut before a PES that carries one.
void TakeAwayFirstPts(std::vector<uint8_t>& ts, const Source& s, size_t count);

// The tables of a 188-byte TS, rewritten in place (each section in one packet, as ffmpeg
// writes them), with their CRC made good. Returns how many sections were rewritten.
// The PMT entry of `pid`: its stream type and descriptors.
int RewritePmtEntry(std::vector<uint8_t>& ts, uint32_t pid, uint8_t stream_type,
                    const std::vector<uint8_t>& descriptors);
// Every PAT: the first one (version 0) lists no program when firstEmpty; the later ones carry
// version 1.
int RewritePat(std::vector<uint8_t>& ts, bool firstEmpty);
// Every PMT from byte `from` on: version `version`, and the entry of `pid` moved to `newPid`
// with stream type `stream_type` (0: as it was).
int RewritePmtFrom(std::vector<uint8_t>& ts, size_t from, int version, uint32_t pid,
                   uint32_t newPid, uint8_t stream_type);

}  // namespace tsdamage
