// Vorbis as Ogg and Matroska carry it: its header packets (the modes of the setup header tell
// each audio packet's block size, and so its length), and the Xiph lacing that packs several
// header packets into one codec configuration.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ddat {

struct VorbisInfo {
    uint32_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t blockSize[2] = {0, 0};  // short, long
    std::vector<uint8_t> modeLong;   // per mode: whether it uses the long block
    uint32_t modeBits = 0;           // bits of the mode number in an audio packet
};

// The identification header (packet type 1, "vorbis"): channels, rate, block sizes.
bool ParseVorbisIdentification(std::span<const uint8_t> packet, VorbisInfo* info);
// The modes at the end of the setup header (packet type 5), read back from its framing bit:
// the rest of the header (codebooks, floors, residues) is the decoder's business.
bool ParseVorbisModes(std::span<const uint8_t> packet, VorbisInfo* info);
// The block size of an audio packet, 0 for a header packet or one that names no mode.
uint32_t VorbisBlockSize(const VorbisInfo& info, std::span<const uint8_t> packet);

// Frames a Vorbis packet adds to the decoded stream after one of block size `previous`
// (0: the first packet, which only primes the overlap).
inline uint32_t VorbisPacketFrames(uint32_t previous, uint32_t block) {
    return previous == 0 ? 0 : (previous + block) / 4;
}

// Splits Xiph-laced packets (a count less one, then all sizes but the last in runs of 255).
bool SplitXiphLacing(std::span<const uint8_t> bytes, std::vector<std::span<const uint8_t>>* out);
// Packs packets the same way.
std::vector<uint8_t> XiphLace(const std::vector<std::span<const uint8_t>>& packets);

}  // namespace ddat
