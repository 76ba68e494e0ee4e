// Test helpers: fixtures made at test time by independent tools, and reference decodes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ddtest {

// Runs a shell command; returns its exit status (-1 when it could not run).
int Run(const std::string& command);
// Runs a shell command and returns what it wrote to standard output; status in *status.
std::string RunOutput(const std::string& command, int* status = nullptr);
// Single-quotes text for the shell.
std::string Quote(const std::string& text);

// The folder that holds generated fixtures (made once per build tree, shared by tests).
std::string FixtureDir();
// Returns the fixture's path (in FixtureDir(), named `name` with a hash of the recipe before its
// extension, so that one name given to two recipes makes two files), running `command` first
// if the file is not there yet. In the
// command, {out} stands for the output path and {tmp} for a private folder for in-between
// files (removed afterwards); a recipe writes nothing else. The result is published
// atomically, so parallel tests may ask for the same fixture. When the command fails, the
// current test fails with the command's output and "" is returned.
std::string Fixture(const std::string& name, const std::string& command);
// Publishes `bytes` under `name` (with a hash of the bytes, as above; atomically).
std::string FixtureBytes(const std::string& name, const std::vector<uint8_t>& bytes);
// A fresh empty folder for one test's own files.
std::string TempDir(const std::string& tag);

// A tool on PATH?
bool HaveTool(const std::string& tool);

// ffmpeg's own decode of a file to interleaved 32-bit float (extra arguments go before -f).
std::vector<float> FfmpegDecodeF32(const std::string& path, const std::string& extraArgs = "");
// faad's decode of an AAC file to interleaved 32-bit float, in its channel order (a mono
// stream comes out as two equal channels).
std::vector<float> FaadDecodeF32(const std::string& path);
// One ffprobe entry of the first audio stream, e.g. "sample_rate", "channels", "codec_name".
std::string FfprobeStream(const std::string& path, const std::string& entry);

std::vector<uint8_t> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const void* data, size_t size);

// The conformance corpus folder, or "" when it is absent.
std::string CorpusDir();
// The files in dir whose extension is ext (".mp3"), in name order; none when dir is absent.
std::vector<std::string> FilesIn(const std::string& dir, const std::string& ext);

// Amplitude of a frequency in one channel of interleaved audio, over frames [from, to).
double ToneAmplitude(const std::vector<float>& interleaved, int channels, int channel, double hz,
                     int sampleRate, std::size_t from, std::size_t to);
// Which of the frequencies `hz` holds nine tenths of one channel's power at them over frames
// [from, to), with an amplitude of at least 0.01; -1 when none does.
int DominantFrequency(const std::vector<float>& interleaved, int channels, int channel,
                      const std::vector<double>& hz, int sampleRate, std::size_t from,
                      std::size_t to);

}  // namespace ddtest

// Skips the current test, saying so, when the conformance corpus is not there.
#define DD_REQUIRE_CORPUS()                                                   \
    do {                                                                      \
        if (ddtest::CorpusDir().empty())                                      \
            GTEST_SKIP() << "conformance corpus not found at " DD_CORPUS_DIR; \
    } while (0)
