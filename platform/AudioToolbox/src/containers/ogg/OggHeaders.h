// The header packets that open a logical Ogg stream of audio (Vorbis, Opus, FLAC), turned into
// a stream description and the decoder's cookie, and where the stream's first audio packet
// starts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "containers/ogg/OggPage.h"
#include "core/TrackReader.h"

namespace ddat {

enum class OggCodec : uint8_t { kNone, kVorbis, kOpus, kFlac };

// The codec whose identification header `packet` is (the first packet of a stream).
OggCodec IdentifyOggStream(std::span<const uint8_t> packet);

struct OggHeaders {
    OggCodec codec = OggCodec::kNone;
    uint32_t serial = 0;
    AudioStreamBasicDescription format{};
    std::vector<uint8_t> cookie;
    uint32_t preSkip = 0;        // Opus
    uint32_t sizeBound = 0;      // no audio packet of the stream is larger
    uint32_t nominalFrames = 0;  // a usual packet's frames
    int64_t firstAudioPage = 0;  // where the first audio packet starts
    uint32_t skipPieces = 0;     // packet parts before it on that page
};

// Reads the headers of the stream whose first page is at `bos` (its identification header
// told `codec`). Fails with 'chk?' or 'fmt?' and the reason in *why.
OSStatus ReadOggHeaders(ReadWindow& window, const OggPage& bos, OggCodec codec, OggHeaders* out,
                        std::string* why);

}  // namespace ddat
