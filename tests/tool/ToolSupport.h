// Running the built divarado and looking at what it did.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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

// `divarado info --json path`, parsed (expected to succeed).
nlohmann::json InfoJson(const std::string& path);

// Expects info's text form of path to hold `line` (a line or the start of one), or, when it is
// null, no line that begins with `absent`.
void ExpectInfoLine(const std::string& path, const char* line, const std::string& absent);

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
