// MPEG-1, MPEG-2 and MPEG-2.5 audio frame headers (layers I, II and III).
#pragma once

#include <cstddef>
#include <cstdint>

namespace ddat {

enum class MpegVersion : uint8_t { kMpeg1 = 1, kMpeg2 = 2, kMpeg25 = 3 };

struct MpegHeader {
    MpegVersion version = MpegVersion::kMpeg1;
    uint8_t layer = 0;        // 1, 2 or 3
    bool crc = false;         // a 16-bit CRC follows the header
    uint32_t bitRate = 0;     // bits per second
    uint32_t sampleRate = 0;  // Hz
    uint8_t channelMode = 0;  // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
    uint8_t channels = 0;     // 1 or 2
    bool padding = false;
    uint32_t frameBytes = 0;  // whole frame, header included
    uint32_t samplesPerFrame = 0;
};

constexpr size_t kMpegHeaderSize = 4;

// Parses the 4-byte header at `p`. Free-format frames (bit-rate index 0) and reserved
// versions, layers, bit rates and sample rates are refused; a reserved emphasis is not (real
// streams carry it).
bool ParseMpegHeader(const uint8_t* p, MpegHeader& h);

// Header bits that stay fixed across the frames of one stream: sync, version, layer and
// sample rate. Used to reject sync words inside audio data after the first frame.
inline uint32_t MpegStreamSignature(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2]) &
           0xFFFE0Cu;
}

// Header bits that a stream keeps where it changes its rate (sync and layer): a frame that
// follows the one before with these is of the same stream.
inline uint32_t MpegLayerSignature(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 8 | p[1]) & 0xFFE6u;
}

// Layer III: bytes of side information after the header (and CRC).
uint32_t Layer3SideInfoBytes(const MpegHeader& h);
// Layer III: bytes of main data a frame carries (frame minus header, CRC and side info).
uint32_t Layer3MainDataBytes(const MpegHeader& h);
// Layer III: main_data_begin, how many bytes of main data the frame takes from earlier frames.
uint32_t Layer3MainDataBegin(const uint8_t* frame, size_t size, const MpegHeader& h);

}  // namespace ddat
