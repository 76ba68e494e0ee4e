// Running the built divarado and looking at what it did.
#pragma once

#include <string>
#include <vector>

namespace tooltest {

struct Run {
    int status = -1;
    std::string out;
    std::string err;
};

// divarado with these arguments (each quoted for the shell); stdin is empty.
Run Divarado(const std::vector<std::string>& args);
// The same with environment assignments ("NAME=value ...", each quoted) before it.
Run Divarado(const std::string& environment, const std::vector<std::string>& args);

// Interleaved floats of a raw f32le byte string.
std::vector<float> Floats(const std::string& bytes);

// The lines of text, without their line breaks.
std::vector<std::string> Lines(const std::string& text);

// Fixtures the tool's tests share: stereo 16-bit WAV, 5.1 24-bit WAV, mono 24-bit AIFF, an MP3.
std::string StereoWav();
std::string SurroundWav();
std::string MonoAiff();
std::string ToneMp3();

}  // namespace tooltest
