// What the HE-AAC tests share: test signals, writing ADTS through ExtAudioFile, and the
// decodes of ffmpeg and faad lined up with the input.
#pragma once

#include <string>
#include <vector>

#include "WriteTest.h"

namespace heaacfiles {

constexpr uint32_t kPriming = 3040;  // the encoder's stated delay
constexpr uint32_t kPacket = 2048;

// Deterministic noise, pink (Kellet's filter over uniform white noise), at about `level` RMS;
// `seed` gives other noise.
std::vector<float> Pink(double rate, uint32_t ch, uint32_t frames, float level,
                        uint32_t seed = 12345);

// Music-like: pink noise, a few steady tones, and a click every quarter second.
std::vector<float> MusicLike(double rate, uint32_t ch, uint32_t frames);

std::vector<float> Tone(double rate, uint32_t ch, uint32_t frames, double hz, float amp);

// Writes interleaved float through ExtAudioFile into an ADTS file of `format`.
void Encode(const std::string& path, UInt32 format, double rate, uint32_t ch,
            const std::vector<float>& input, const writefiles::Settings& s);

// ffmpeg's decode, to `channels`; fails the test on any complaint. It decodes mono with SBR
// to two equal channels (room for parametric stereo): the first is taken, not a downmix.
std::vector<float> Ffmpeg(const std::string& path, uint32_t channels);

// faad's decode (mono comes as two equal channels); fails the test on any complaint.
std::vector<float> Faad(const std::string& path);

// Encodes `input` (stereo) into `path` and checks the stream: at the rate, read by ffmpeg to
// at least the input's length plus the priming, finite, and read by faad.
void ExpectValidStream(const std::string& path, UInt32 format, double rate,
                       const std::vector<float>& input, const writefiles::Settings& s);

// Energy in [lo, hi) Hz of the left channel of interleaved stereo under an n-sample Hann window
// from `start`; 0 where the window leaves the signal.
double BandEnergy(const std::vector<float>& stereo, double rate, long start, int n, double lo,
                  double hi);

// The decode shifted back by the priming, so that it lines up with the input.
std::vector<float> Aligned(const std::vector<float>& decoded, uint32_t ch, uint32_t lag);

}  // namespace heaacfiles
