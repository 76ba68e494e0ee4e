// Matroska's track table: each audio TrackEntry, and the stream it describes (the codec's
// format and cookie from CodecID, CodecPrivate and the Audio element).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/TrackReader.h"

namespace ddat {

struct MkvTrack {
    uint64_t number = 0;
    uint64_t type = 0;  // 1 video, 2 audio, ...
    bool enabled = true;
    bool isDefault = true;
    std::string name;
    std::string language = "eng";
    std::string codecId;
    std::vector<uint8_t> codecPrivate;
    uint64_t codecDelay = 0;       // ns of decoded output before the audio (Opus's pre-skip)
    uint64_t seekPreRoll = 0;      // ns decoded before a seek target
    uint64_t defaultDuration = 0;  // ns of a frame; 0: not given
    double rate = 8000;
    double outputRate = 0;  // 0: as rate
    uint64_t channels = 1;
    uint64_t bitDepth = 0;
    bool encoded = false;                 // compressed or encrypted in a way not read here
    std::vector<uint8_t> strippedHeader;  // header stripping: the bytes every frame lost
};

// The entries of a Tracks body. 'chk?' with the reason for a damaged table.
OSStatus ParseMkvTracks(std::span<const uint8_t> tracks, std::vector<MkvTrack>* out,
                        std::string* why);

// The stream an audio track carries: format, cookie, channel layout, and (for Opus) the
// priming its codec delay or pre-skip stands for. 'fmt?' with the reason for a codec not read.
OSStatus DescribeMkvTrack(const MkvTrack& track, StreamInfo* info, int64_t* priming,
                          std::string* why);

}  // namespace ddat
