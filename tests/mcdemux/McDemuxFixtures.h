// Containers made at test time by ffmpeg, and what ffmpeg itself says about them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace demuxfixtures {

// Two seconds each, small video frames, so the whole set builds in a few seconds.
std::string TsAc3Video();      // TS: MPEG-2 video + AC-3
std::string TsAc3VideoB();     // another TS of the same shape (for concatenations)
std::string TsMultiProgram();  // TS: program 1 video + E-AC-3, program 2 AAC + MP2
std::string TsAudioOnly();     // TS: AC-3 48 kHz + MP2 44.1 kHz, two tracks, no video
std::string TsMp3();           // TS: MP3 only
std::string TsLatm();          // TS: AAC in LATM/LOAS
std::string TsDts();           // TS: DTS
std::string TsSystemB();       // TS: DVB-style signalling (AC-3 and E-AC-3 as private data)
std::string M2tsAc3Video();    // 192-byte TS: MPEG-2 video + AC-3 + Blu-ray LPCM
std::string PsMp2Video();      // MPEG-1 system stream: MPEG-1 video + MP2
std::string VobAc3Lpcm();      // DVD-style PS: MPEG-2 video + AC-3 + LPCM

// ffmpeg's copy of one stream (by its id: PID or PS stream id) in a raw format.
std::vector<uint8_t> FfmpegCopy(const std::string& path, uint32_t id, const std::string& format);
// The presentation span in seconds of the stream with that id from ffprobe's packets (which
// it cuts into frames): first PTS to last PTS plus the last packet's duration. ffprobe's own
// stream "duration" of a TS reads the last PES packets whole and so comes out short by the
// frames of the last one; the packets give the true length. Negative when there are none.
double FfprobeSpan(const std::string& path, uint32_t id);
// The raw muxer that holds a stream-format code's bytes as they are.
std::string RawFormatFor(uint32_t code);
std::string Hex(uint32_t id);

}  // namespace demuxfixtures
