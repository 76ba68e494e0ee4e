// Fixtures and helpers shared by the compressed-format tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codecs/PacketDecoder.h"
#include "formats/EsScanner.h"

namespace codecfiles {

// A 16-bit source WAV made by sox: `channels` channels of sweeps and noise, `seconds` long.
// A tonal source has no noise, so encoders use no noise tools (AAC PNS, AC-3 dither), whose
// decoded noise depends on everything decoded before.
std::string SourceWav(int rate, int channels, double seconds, bool tonal = false);
// Frames in a WAV file (as ffprobe reports them).
int64_t WavFrames(const std::string& path);

// Fixture `name` made from `SourceWav` by `tool` (e.g. "lame --quiet -b 128 {in} {out}").
std::string Encoded(const std::string& name, const std::string& source, const std::string& tool);

// A packet and its bytes.
struct Packet {
    std::vector<uint8_t> data;
    uint32_t frames = 0;
};

// Packets of a stream held in memory, cut by the scanner.
std::vector<Packet> ScanPackets(ddat::EsKind kind, const std::vector<uint8_t>& file,
                                ddat::EsScanner* scanner = nullptr);

// Packets, sample rate, channels and cookie of the first audio stream of a container, read
// with libavformat (for formats we do not frame ourselves: ALAC in MP4/CAF).
struct Demuxed {
    std::vector<Packet> packets;
    std::vector<uint8_t> extradata;
    int sampleRate = 0;
    int channels = 0;
};
Demuxed DemuxWithLibav(const std::string& path);

// Decodes every packet; `packetStart[i]` is the first output frame of packet i.
struct Decoded {
    std::vector<float> samples;
    std::vector<size_t> packetStart;
    uint32_t channels = 0;
    double sampleRate = 0;
};
Decoded DecodeAll(ddat::PacketDecoder& decoder, const std::vector<Packet>& packets);

// A decoder for a stream description made from the scanner's stream info.
AudioStreamBasicDescription DescriptionOf(const ddat::EsStreamInfo& info);

// Index of the first differing sample, or -1 when `a` and `b` are equal.
int64_t FirstDifference(const float* a, const float* b, size_t n);

}  // namespace codecfiles

using ddat::EsKind;
