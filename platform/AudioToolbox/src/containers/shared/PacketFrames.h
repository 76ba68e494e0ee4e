// The frames each packet of a stream holds, told by the packet's first bytes: for containers
// that time their packets but do not count them (Ogg, Matroska), whose readers must know a
// packet's length to number frames exactly.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <AudioToolbox/CoreAudioTypes.h>

#include "formats/Xiph.h"

namespace ddat {

class PacketFrames {
public:
    // Bytes of a packet's start that Next looks at.
    static constexpr uint32_t kHeadBytes = 16;

    // For a stream of `format` with its cookie; false when its packets cannot be measured.
    bool Start(const AudioStreamBasicDescription& format, const std::vector<uint8_t>& cookie);

    // The frames of the next packet in the stream, from its first bytes and its size; 0 for
    // one that says nothing (damaged, a header, Vorbis's first).
    uint32_t Next(std::span<const uint8_t> head, uint32_t size);

    // The next packet starts the stream (Vorbis: it only primes the overlap), or follows one
    // not seen (Vorbis: its length is taken as if the one before were of its own size).
    void Restart(bool streamStart) { previous_ = streamStart ? 0 : kUnknown; }

    // Every packet's length is a multiple of this (0: nothing is known of it).
    uint32_t Grid() const { return grid_; }

private:
    static constexpr uint32_t kUnknown = ~0u;

    AudioStreamBasicDescription format_{};
    uint32_t grid_ = 0;
    uint32_t bytesPerFrame_ = 0;  // PCM
    VorbisInfo vorbis_;
    uint32_t previous_ = 0;  // Vorbis: the block size of the packet before
};

}  // namespace ddat
