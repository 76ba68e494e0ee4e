// ADTS: the framing of raw AAC streams (.aac). Each frame is a header and one or more raw
// access units.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ddat {

struct AudioSpecificConfig;

struct AdtsHeader {
    bool mpeg2 = false;           // ID bit: MPEG-2 AAC rather than MPEG-4
    bool crc = false;             // a 16-bit CRC follows the fixed header
    uint8_t objectType = 0;       // MPEG-4 audio object type (profile + 1): 2 is AAC LC
    uint8_t rateIndex = 0;        // sampling_frequency_index
    uint32_t sampleRate = 0;      // Hz
    uint8_t channelConfig = 0;    // 0: given by a program config element in the payload
    uint32_t frameBytes = 0;      // header included
    uint32_t bufferFullness = 0;  // 0x7FF for variable bit rate
    uint8_t rawBlocks = 1;        // raw data blocks (access units) in the frame
    uint32_t headerBytes = 7;     // 7, or 9 with the CRC
};

constexpr size_t kAdtsHeaderSize = 7;  // bytes needed to parse a header
constexpr uint32_t kAacFramesPerPacket = 1024;

// Parses the header at `p` (kAdtsHeaderSize bytes).
bool ParseAdtsHeader(const uint8_t* p, AdtsHeader& h);

// Header bits that stay fixed across the frames of one stream (ID, layer, profile, rate,
// channel configuration), to reject sync words inside audio data.
inline uint32_t AdtsStreamSignature(const uint8_t* p) {
    return (static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3]) &
           0xF6FDC0u;
}

// Header bits that a stream keeps where it changes its rate or channels (sync, layer,
// profile): a frame that follows the one before with these is of the same stream.
inline uint32_t AdtsProfileSignature(const uint8_t* p) {
    return (static_cast<uint32_t>(p[1]) << 8 | p[2]) & 0xF6C0u;
}

// A header without CRC for a frame of one raw data block, `frameBytes` long with the header,
// of the configuration `asc`. False where ADTS cannot say it: an object type above 4, a rate
// without an index, channels given by a program config element, a frame of 8 KiB or more.
bool MakeAdtsHeader(const AudioSpecificConfig& asc, uint32_t frameBytes,
                    uint8_t out[kAdtsHeaderSize]);

// Sampling rate of an MPEG-4 sampling_frequency_index (0 for reserved indices).
uint32_t Mpeg4SampleRate(unsigned index);
// Index of a rate in the MPEG-4 sampling frequency table, or 15 when it is not in it.
unsigned Mpeg4RateIndex(uint32_t rate);
// Channels of an MPEG-4 channel configuration (0 for configuration 0 and reserved values).
uint32_t Mpeg4ChannelCount(unsigned config);

}  // namespace ddat
