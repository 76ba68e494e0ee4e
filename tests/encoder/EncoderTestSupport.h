// Helpers for tests of the Encoder on the real platform: test signals as interleaved bytes of
// each sample width, whole encodes, and tone measurements on decoded audio.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DivaradoDudurIzudod/Encoder.h"
#include "TestSupport.h"

namespace encodedaudio {

constexpr int kAACCode = 0x41414320;  // 'AAC '

// "AAC", "AAC1" or "AAC2" for the Encoder's format code, as test names take it.
std::string FormatName(int format);

// A distinct tone per channel (channel c at ToneHz(c)), amplitude 0.4, interleaved.
double ToneHz(int channel);
std::vector<float> Tones(int channels, int sampleRate, int frames);
// The samples as the Encoder takes them: 1 unsigned 8-bit, 2 and 3 signed little-endian,
// 4 float.
std::vector<char> ToBytes(const std::vector<float>& samples, int bytesPerSample);

struct EncodeParams {
    int format = kAACCode;
    int mode = 0;
    int channels = 2;
    int sampleRate = 44100;
    int kbps = 128;
    int quality = 2;
    int bytesPerSample = 2;
};

// Encodes bytes to path in writes of `chunk` bytes (0: one write); false on any failure.
bool EncodeFile(const std::string& path, const EncodeParams& p, const std::vector<char>& bytes,
                std::size_t chunk = 0);

// Sets TMPDIR to a fresh folder while it lives.
class TempDirScope {
public:
    explicit TempDirScope(const std::string& tag);
    ~TempDirScope();
    TempDirScope(const TempDirScope&) = delete;
    TempDirScope& operator=(const TempDirScope&) = delete;
    const std::string& Dir() const { return mDir; }
    // The names in the folder.
    std::vector<std::string> Files() const;

private:
    std::string mDir;
    std::string mOld;
    bool mHadOld = false;
};

using ddtest::ToneAmplitude;

}  // namespace encodedaudio
