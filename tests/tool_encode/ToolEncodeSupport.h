// Running divarado's encoding commands and measuring what they wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace toolencode {

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// divarado with these arguments (each quoted for the shell); stdin is empty.
ToolRun Divarado(const std::vector<std::string>& args);

// A WAV file of `seconds` at rate with a tone per channel (ToneHz, silent before onsetSeconds),
// made by ffmpeg; layout is an ffmpeg channel layout ("mono", "stereo", "5.1", ...). A name
// ending in ".caf" makes a CAF file, whose layout carries labels a WAVE mask cannot.
std::string ToneWav(const std::string& name, int rate, const std::string& layout, int channels,
                    double seconds, double onsetSeconds);
double ToneHz(int channel, int channels);
constexpr double kToneAmplitude = 0.3;

using ddtest::ToneAmplitude;
// The first frame at which the channel's magnitude passes half the tone's amplitude.
std::size_t Onset(const std::vector<float>& interleaved, int channels, int channel);

// faad's decode of an ADTS file: its messages, exit status and number of frames.
struct FaadResult {
    int status = -1;
    std::string messages;
    std::int64_t frames = -1;
};
FaadResult FaadDecode(const std::string& path, const std::string& dir);

}  // namespace toolencode
