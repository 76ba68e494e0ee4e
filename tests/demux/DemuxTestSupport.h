// Containers made at test time by ffmpeg, ffmpeg's own copy of their audio, and whole-stream
// reads through a demuxer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "MainConceptSupport/ExternalAudioDemuxer.h"
#include "host/moxcore/String.h"

namespace demuxtest {

struct Container {
    std::string name;    // for messages
    std::string path;    // made on first use
    std::uint32_t code;  // the stream type the demuxer should report
    std::string raw;     // ffmpeg's muxer for the audio's bytes as they are
};

// MPEG-2 transport (188 and 192-byte packets) and program streams, two seconds each, with
// AC-3, MP2, AAC (ADTS) and E-AC-3 audio, most beside MPEG video.
std::vector<Container> MpegContainers();
Container TsAc3();  // the first of them: TS, MPEG-2 video and AC-3
// Twenty seconds of 640 kb/s AC-3 in a TS: an elementary stream of several staging chunks.
Container TsAc3Long();
// A TS holding video and Opus audio, which the demuxer does not hand on.
std::string TsVideoAndOpus();
// A TS with Opus first and MP2 second.
std::string TsOpusThenMp2();
// A TS whose first program holds only video, the second AAC and then MP2.
std::string TsVideoProgramFirst();

// AVI files, two seconds, Motion JPEG video beside AC-3, AAC, MP3 and PCM audio; one of PCM
// alone (16-bit stereo, 44100 Hz).
std::vector<Container> AviContainers();
std::string AviPcmStereo();
std::string AviVideoOnly();

// ffmpeg's stream copy of an audio track (0: the first).
std::vector<std::uint8_t> FfmpegAudioCopy(const std::string& path, const std::string& raw,
                                          int track = 0);

// Every byte the demuxer serves from position 0 on, in reads of `size` bytes: until a read
// fails or comes back short (or twice the stream size has come).
std::vector<std::uint8_t> ReadAll(ExternalAudioDemuxer& demuxer, std::uint64_t size);

moxcore::UTF16String U16(const std::string& text);
double Seconds(const boost::rational<long long>& r);

}  // namespace demuxtest
