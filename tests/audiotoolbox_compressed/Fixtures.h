// Files for the compressed-format tests: sources made by sox, encoded by independent tools,
// and the formats they are expected to open as.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AtTest.h"

namespace compressedfiles {

// A 16-bit WAV made by sox: `frames` frames of `channels` channels (each its own signal).
// A tonal one has no noise, so encoders use no noise tools (AAC PNS, AC-3 dither).
std::string SourceWav(int rate, int channels, int64_t frames, bool tonal = false);

// How a decode compares with ffmpeg's decode of the same file.
enum class Reference {
    kWhole,   // the same samples, the same length
    kPrefix,  // ffmpeg also decodes the remainder the container marks: ours is its start
};

// How a seek compares with a linear decode.
enum class SeekCheck {
    kExact,  // bit for bit
    kClose,  // decoders whose noise or dither state runs through the whole stream
};

struct Case {
    const char* name;  // fixture file name
    int rate;          // of the source
    int channels;
    int64_t frames;       // of the source
    bool tonal;           // source without noise
    const char* command;  // {in}: the source WAV, {out}: the file; null: made by MakeFixture
    AudioFileTypeID fileType;
    AudioFormatID format;    // 'dfmt'
    const char* ffmpegArgs;  // input options for ffmpeg's reference decode
    Reference reference;
    bool gapless;  // decodes to exactly the source's frames
    SeekCheck seek;
    AudioFileTypeID streamHint;  // 0: not served as an elementary stream through callbacks
};

// A fixture's file name as a test parameter's name (letters and digits, '_' for the rest).
std::string ParamName(const char* fileName);

// Every generated case.
const std::vector<Case>& Cases();
const Case& FindCase(const std::string& name);
// The case's file, made on first use.
std::string MakeFixture(const Case& c);

// An AMR storage file of random speech frames (no AMR encoder is packaged; every bit
// pattern is a valid frame, so decoders must agree on it).
std::string AmrFile(bool wideband, int frames);

// Opens path by name and decodes it all to float through ExtAudioFile, in the layer
// ExtAudioFile reads ('ffmt'); fails the test on any error.
std::vector<float> DecodeFile(const std::string& path, uint32_t* channels = nullptr,
                              int64_t* frames = nullptr);

// Reads `want` frames at `start` after a seek (checking the seek and the position it tells).
std::vector<float> ReadAt(ExtAudioFileRef ext, uint32_t ch, int64_t start, UInt32 want);

// Reads of a random length in [minLength, maxLength] at each of `starts` against the linear
// decode of the same file: bit for bit when exact; otherwise reads of 2048 frames or more
// have at least minSnr dB, and more than one frame either way (the right frame). Returns the
// worst such SNR (infinite when exact).
struct SeekSweep {
    bool exact;
    UInt32 minLength, maxLength;
    double minSnr;
    uint32_t seed;
};
double CheckSeeks(ExtAudioFileRef ext, const std::vector<float>& linear, uint32_t ch,
                  const std::vector<int64_t>& starts, const SeekSweep& sweep);

// ffmpeg's decode of path to interleaved float.
std::vector<float> FfmpegFloat(const std::string& path, const std::string& inputArgs);
// The samples of a 16-bit WAV as float (x / 32768).
std::vector<float> WavFloat(const std::string& path, uint32_t* channels = nullptr);

// Signal-to-noise ratio of `x` against `ref` in dB (infinite when they are equal).
double SnrDb(const float* ref, const float* x, size_t n);

// The file's bytes served through callbacks by a producer that refuses reads behind its
// position; opened with `hint`.
struct StreamDecode {
    OSStatus openStatus = 0;
    std::vector<float> samples;
    uint32_t channels = 0;
    int64_t lengthAtOpen = -1;  // '#frm' right after the open
    int64_t furthestDuringOpen = 0;
    int readsOutOfOrder = 0;
    UInt32 fileType = 0;
};
StreamDecode DecodeThroughCallbacks(const std::string& path, AudioFileTypeID hint,
                                    bool eofStatus = false, bool reportSize = true);

}  // namespace compressedfiles
