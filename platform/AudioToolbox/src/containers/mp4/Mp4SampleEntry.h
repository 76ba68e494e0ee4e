// The sound sample entry of 'stsd': QuickTime's sound description in its three versions or
// the ISO audio sample entry, and what its child boxes say (the codec's box beside the fields,
// or inside a 'wave' atom with 'frma' naming the real format and 'enda' the byte order).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace ddat {

struct Mp4SampleEntry {
    uint32_t type = 0;       // the coding: the entry's own, or the one its 'frma' names
    uint32_t entryType = 0;  // the entry's own four characters
    uint16_t version = 0;    // of the sound description: 0, 1 or 2
    uint32_t channels = 0;
    uint32_t sampleSize = 0;  // bits per sample, as the version 0 fields give it
    double sampleRate = 0;    // 16.16 in version 0 and 1; version 2's f64; an ISO 'srat'
    // Version 1 (0 where the writer left them so): frames of a packet, bytes of a packet of one
    // channel, bytes of a packet of all channels, bytes of a decoded sample.
    uint32_t framesPerPacket = 0;
    uint32_t bytesPerPacket = 0;
    uint32_t bytesPerFrame = 0;
    uint32_t bytesPerSample = 0;
    // Version 2: bits per channel, the linear PCM flags, constant bytes and frames of a packet.
    uint32_t bitsPerChannel = 0;
    uint32_t lpcmFlags = 0;
    uint32_t constBytesPerPacket = 0;
    uint32_t constFramesPerPacket = 0;
    std::optional<bool> littleEndian;  // what 'enda' says
    bool cut = false;                  // a box of the entry ran past what holds it
    // Codec boxes: contents after the version and flags, except 'dfLa' and 'dOps' (whole).
    std::span<const uint8_t> esds;
    std::span<const uint8_t> alac;
    std::span<const uint8_t> dfla;
    std::span<const uint8_t> dops;
    std::span<const uint8_t> pcmC;
    std::span<const uint8_t> chan;
};

// The first sample entry of `stsd`. quickTime: the file is a QuickTime movie, whose version-1
// entries carry 16 bytes more than an ISO one (the layout the bytes fit decides where the two
// disagree). False with the reason in *why for an entry cut short or a 'wave' in a 'wave'.
bool ParseMp4SampleEntry(std::span<const uint8_t> stsd, bool quickTime, Mp4SampleEntry* entry,
                         std::string* why);

}  // namespace ddat
