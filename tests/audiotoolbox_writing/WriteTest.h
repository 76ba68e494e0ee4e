// Helpers for the writing tests: test signals, files made through ExtAudioFile, and what
// independent decoders make of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <AudioToolbox/AudioToolbox.h>

#include "TestSupport.h"

namespace writefiles {

// 'abcd' as its 32-bit value, first character in the top byte.
constexpr uint32_t Fcc(const char* s) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
           (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}
// 'fmt?' or a number, for messages.
std::string StatusText(OSStatus status);

// Interleaved float: a tone of its own in every channel over a little noise.
std::vector<float> Tones(double rate, uint32_t channels, uint32_t frames);
// Interleaved float: pink noise (equal power an octave), independent in every channel, about
// -16 dBFS RMS; the same samples on every call.
std::vector<float> PinkNoise(double rate, uint32_t channels, uint32_t frames);
// The tone frequency of channel c of Tones.
double ToneHz(uint32_t c);
// The channel of a Tones signal whose tone dominates channel c of `samples` (-1: none does).
int DominantTone(const std::vector<float>& samples, uint32_t channels, uint32_t c, double rate,
                 uint32_t toneChannels);

AudioStreamBasicDescription FloatFormat(double rate, uint32_t channels);
AudioStreamBasicDescription PcmFormat(double rate, uint32_t channels, uint32_t bits, bool isFloat,
                                      bool bigEndian, bool isSigned = true);

// A layout record holding only a tag, or descriptions of these labels.
std::vector<uint8_t> TagLayout(AudioChannelLayoutTag tag);
std::vector<uint8_t> LabelLayout(const std::vector<AudioChannelLabel>& labels);
// The labels of the tags these tests use, in channel order (as the platform documents them).
std::vector<AudioChannelLabel> TagLabels(AudioChannelLayoutTag tag);

OSStatus Create(const std::string& path, AudioFileTypeID type,
                const AudioStreamBasicDescription& format, const std::vector<uint8_t>& layout,
                ExtAudioFileRef* ext, UInt32 flags = kAudioFileFlags_EraseFile);
OSStatus SetClient(ExtAudioFileRef ext, const AudioStreamBasicDescription& client);
// Writes interleaved client bytes in writes of `chunk` frames.
OSStatus WriteAll(ExtAudioFileRef ext, const void* data, uint32_t bytesPerFrame, uint32_t channels,
                  uint32_t frames, uint32_t chunk = 4096);

// The bit-rate settings of an encoding: mode, and bit rate (modes 0-2) or quality (mode 3).
struct Settings {
    UInt32 mode = 0;
    UInt32 bitRate = 0;  // 0: leave the encoder's
    UInt32 quality = 64;
};
// Sets them on the file's converter as the host's encoder does ('acnv', 'acbf', 'brat' or
// 'vbrq', 'accf').
OSStatus Configure(ExtAudioFileRef ext, const Settings& s);

// An ADTS stream's frames: count and payload bytes (headers left out); false when it does not
// parse as back-to-back ADTS frames from start to end.
struct AdtsSummary {
    uint64_t frames = 0;
    uint64_t payloadBytes = 0;
    uint32_t rateIndex = 0;
    uint32_t channelConfig = 0;
};
bool ParseAdts(const std::vector<uint8_t>& file, AdtsSummary* out);

// Runs a command; its standard error and exit status.
std::string RunErrors(const std::string& command, int* status);

// An ADTS file as ffmpeg (with `args` after its input) and faad decode it, to interleaved float
// in a file beside it (".f32", ".faad"); the test fails when the decoder fails or reports an
// error.
std::vector<float> FfmpegFloats(const std::string& path, const std::string& args = "");
std::vector<float> FaadFloats(const std::string& path);

}  // namespace writefiles
