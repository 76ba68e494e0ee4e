/*
 * Prepares input for encodes on the real platform and runs them. Tones yields interleaved float
 * samples, ToBytes packs them at a chosen sample width, and EncodeFile drives one Encoder from
 * Initialize through its writes to FinishWrite and Terminate. TempDirScope changes an environment
 * variable of the whole process, so it has to be constructed before the code that looks up TMPDIR
 * runs.
 */
#include "EncoderTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "TestSupport.h"

namespace encodedaudio {

namespace fs = std::filesystem;

std::string FormatName(int format) {
    return format == DivaradoDudurIzudod::Encoder::kFormat_AAC      ? "AAC"
           : format == DivaradoDudurIzudod::Encoder::kFormat_AAC_HE ? "AAC1"
                                                                    : "AAC2";
}

// Channel 0 gets 281 Hz and channel 1 gets 531 Hz, so swapped channels show up as the wrong tone.
double ToneHz(int channel) {
    return 250.0 * (channel + 1) + 31.0;
}

std::vector<float> Tones(int channels, int sampleRate, int frames) {
    std::vector<float> out(static_cast<std::size_t>(channels) * frames);
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            out[static_cast<std::size_t>(f) * channels + c] =
                0.4f * static_cast<float>(std::sin(2 * M_PI * ToneHz(c) * f / sampleRate));
    return out;
}

std::vector<char> ToBytes(const std::vector<float>& samples, int bytesPerSample) {
    std::vector<char> out;
    out.reserve(samples.size() * bytesPerSample);
    for (float s : samples) {
        if (bytesPerSample == 4) {
            char b[4];
            std::memcpy(b, &s, 4);
            out.insert(out.end(), b, b + 4);
            continue;
        }
        const int bits = bytesPerSample * 8;
        // For 2 bytes full is 32767, so a sample of 0.4 becomes 13107. Samples must lie within -1
        // to 1, as nothing is clamped.
        const long full = (1L << (bits - 1)) - 1;
        long v = std::lround(static_cast<double>(s) * full);
        if (bytesPerSample == 1) v += 128;  // unsigned
        for (int i = 0; i < bytesPerSample; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
    }
    return out;
}

bool EncodeFile(const std::string& path, const EncodeParams& p, const std::vector<char>& bytes,
                std::size_t chunk) {
    DivaradoDudurIzudod::Encoder encoder;
    if (!encoder.Initialize(moxcore::string::UTF8to16(path), p.format, p.mode, p.channels,
                            p.sampleRate, p.kbps, p.quality, p.bytesPerSample))
        return false;
    // A chunk of 0 would never advance the loop; with empty input it stays 0, but the loop body
    // does not run.
    if (chunk == 0) chunk = bytes.size();
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
        const std::size_t n = std::min(chunk, bytes.size() - at);
        if (!encoder.WriteSampleBytes(bytes.data() + at, static_cast<std::uint32_t>(n)))
            return false;
    }
    const bool finished = encoder.FinishWrite();
    encoder.Terminate();
    return finished;
}

TempDirScope::TempDirScope(const std::string& tag) : mDir(ddtest::TempDir(tag)) {
    // The value is copied at once, because setenv may invalidate the pointer getenv returned.
    if (const char* old = std::getenv("TMPDIR")) {
        mHadOld = true;
        mOld = old;
    }
    setenv("TMPDIR", mDir.c_str(), 1);
}

TempDirScope::~TempDirScope() {
    if (mHadOld)
        setenv("TMPDIR", mOld.c_str(), 1);
    else
        unsetenv("TMPDIR");
    // The error_code overload reports failure without throwing a filesystem error out of the
    // destructor.
    std::error_code ec;
    fs::remove_all(mDir, ec);
}

std::vector<std::string> TempDirScope::Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(mDir))
        names.push_back(entry.path().filename().string());
    return names;
}

}  // namespace encodedaudio
