// The demo's AAC round trip: the test signal through the Encoder into an ADTS file, and back
// through the Decoder, compared with the signal after the encoder's delay.
#include <cmath>
#include <cstdio>
#include <iostream>

#include "DivaradoDudurIzudod/Encoder.h"
#include "AacRoundTrip.h"
#include "FileInfo.h"
#include "Reading.h"
#include "host/moxcore/String.h"

namespace divarado {

namespace {

using DivaradoDudurIzudod::Encoder;

// One row per AAC variant: what the Encoder is asked for and how closely the decoded result must
// match.
struct Format {
    int code;
    const char* name;
    const char* file;
    int kbps;
    double minSnrDb;  // parametric stereo rebuilds an image, not the waveform
};
// The first row doubles as the fallback for a code that is not in the table.
constexpr Format kFormats[] = {
    {Encoder::kFormat_AAC, "AAC", "signal.aac", 128, 15},
    {Encoder::kFormat_AAC_HE, "HE-AAC", "signal-he.aac", 64, 15},
    {Encoder::kFormat_AAC_HEv2, "HE-AAC v2", "signal-he2.aac", 32, 10},
};
constexpr std::size_t kChannels = 2;
constexpr std::int64_t kMaxDelay = 4096;  // frames the encoder may put in front

bool Encode(const std::string& path, const std::vector<std::int16_t>& signal, std::uint32_t rate,
            const Format& format) {
    Encoder encoder;
    if (!encoder.Initialize(moxcore::string::UTF8to16(path), format.code, Encoder::kMode_Constant,
                            kChannels, static_cast<int>(rate), format.kbps, 2, 2))
        return false;
    // Counted in samples, not frames: 4096 stereo frames are 8192 samples or 32768 bytes. Being a
    // multiple of kChannels keeps a frame from being split between two writes.
    constexpr std::size_t kChunk = 4096 * kChannels;
    for (std::size_t at = 0; at < signal.size(); at += kChunk) {
        const std::size_t n = std::min(kChunk, signal.size() - at);
        if (!encoder.WriteSampleBytes(reinterpret_cast<const char*>(signal.data() + at),
                                      static_cast<std::uint32_t>(n * sizeof(std::int16_t))))
            return false;
    }
    // The file counts as encoded only if closing it succeeds too.
    return encoder.FinishWrite();
}

// The delay (in frames) at which the decoded left channel best matches the signal's.
std::int64_t FindDelay(const std::vector<float>& decoded, const std::vector<std::int16_t>& signal) {
    const std::int64_t frames = static_cast<std::int64_t>(signal.size() / kChannels);
    const std::int64_t decodedFrames = static_cast<std::int64_t>(decoded.size() / kChannels);
    std::int64_t best = 0;
    double bestScore = -1e300;
    // Tries each delay from 0 to kMaxDelay and scores it by the sum of products of the two
    // signals, which is largest where they line up. A real delay beyond that limit cannot be
    // found, and the ratio computed from the result would then be poor.
    for (std::int64_t d = 0; d <= kMaxDelay; ++d) {
        double score = 0;
        // Using one frame in seven cuts the work, and the second condition stops before reading
        // past the decoded samples at large delays.
        for (std::int64_t f = 0; f < frames && f + d < decodedFrames; f += 7)
            score += decoded[(f + d) * kChannels] * (signal[f * kChannels] / 32768.0);
        // The strict comparison keeps the smallest delay on a tie, and gives 0 when there is
        // nothing to compare.
        if (score > bestScore) {
            bestScore = score;
            best = d;
        }
    }
    return best;
}

// Signal to error ratio of one channel, in dB, away from the ends.
double SnrDb(const std::vector<float>& decoded, const std::vector<std::int16_t>& signal,
             std::int64_t delay, std::size_t channel) {
    const std::int64_t frames = static_cast<std::int64_t>(signal.size() / kChannels);
    const std::int64_t decodedFrames = static_cast<std::int64_t>(decoded.size() / kChannels);
    double power = 0, error = 0;
    // Leaves out 2048 frames at each end of the signal. With 4096 frames or fewer the loop does
    // not run, power stays 0 and the result is 0 dB, which fails each format's minimum.
    for (std::int64_t f = 2048; f + 2048 < frames && f + delay < decodedFrames; ++f) {
        const double want = signal[f * kChannels + channel] / 32768.0;
        const double got = decoded[(f + delay) * kChannels + channel];
        power += want * want;
        error += (got - want) * (got - want);
    }
    if (power == 0) return 0;
    // 200 stands in for an exact match, where the division would have no finite result. As a
    // scale, 15 dB means the error has about 1/32 of the signal's energy and 10 dB a tenth.
    return error == 0 ? 200.0 : 10.0 * std::log10(power / error);
}

}  // namespace

void RunAACRoundTrip(const std::filesystem::path& dir, const std::vector<std::int16_t>& signal,
                     std::uint32_t rate, const DemoCheck& check, int code) {
    // An unknown code leaves this at plain AAC, so the round trip still runs and its messages name
    // that format.
    const Format* format = &kFormats[0];
    for (const Format& f : kFormats)
        if (f.code == code) format = &f;
    const bool he = format->code != Encoder::kFormat_AAC;
    const std::string name = format->name;
    const std::string path = (dir / format->file).string();
    std::cout << "\n"
              << name << " round trip: the signal through the Encoder (" << name << ", cbr, "
              << format->kbps << " kbit/s) into " << path << ", and back through the Decoder.\n";
    const bool encoded = Encode(path, signal, rate, *format);
    // The outcome is reported before returning, so a failed step shows up as a failed check and
    // not as missing output.
    check(encoded, "encodes to " + name);
    if (!encoded) return;
    OpenedFile file = OpenFile(path);
    check(file.Ok(), "the " + name + " file opens");
    if (!file.Ok()) return;
    check(file.sampleRate == static_cast<int>(rate) && file.channels == kChannels &&
              file.channelLabels == std::vector<std::uint32_t>{100, 101},
          "same rate, 2 channels, stereo layout");

    std::vector<float> decoded;
    // Reads the whole file in blocks of up to 4096 frames and appends them to decoded; returning
    // true asks for the next block.
    const ReadOutcome outcome = ReadFrames(
        file, 0, file.durationFrames, 4096,
        [&](const float* samples, std::uint32_t frames) {
            decoded.insert(decoded.end(), samples, samples + frames * kChannels);
            return true;
        },
        nullptr);
    const std::int64_t frames = static_cast<std::int64_t>(signal.size() / kChannels);
    // A negative value means part of the signal was lost. The upper limit is three packets: 3072
    // frames for AAC and 6144 for the two HE formats.
    const std::int64_t extra = outcome.frames - frames;
    char text[200];
    std::snprintf(text, sizeof text,
                  "decodes %lld frames: the signal's %lld and %lld more (the encoder's delay and "
                  "the last block)",
                  static_cast<long long>(outcome.frames), static_cast<long long>(frames),
                  static_cast<long long>(extra));
    // HE-AAC's packets are 2048 frames, its delay about 3000.
    check(outcome.result == 0 && extra >= 0 && extra <= (he ? 3 * 2048 : 3 * 1024), text);
    // Too many extra frames fails the check above but does not stop here, since the signal can
    // still be lined up and compared.
    if (outcome.result != 0 || extra < 0) return;

    // The delay is measured on the left channel and used for both, so a right channel shifted
    // against the left shows as a low ratio.
    const std::int64_t delay = FindDelay(decoded, signal);
    const double left = SnrDb(decoded, signal, delay, 0);
    const double right = SnrDb(decoded, signal, delay, 1);
    std::snprintf(text, sizeof text,
                  "agrees with the signal after %lld frames of delay: %.1f dB left, %.1f dB right "
                  "signal to error",
                  static_cast<long long>(delay), left, right);
    check(left >= format->minSnrDb && right >= format->minSnrDb, text);
}

}  // namespace divarado
