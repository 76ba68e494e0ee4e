// Content recognition of elementary streams. Strict on purpose: a stream is taken only when
// whole frames follow one another from its start, so containers (transport and program
// streams, AVI, MP4, WAVE, ...) that carry such frames inside are never taken for one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/EsScanner.h"

namespace ddat {

// How many bytes recognition looks at, at most (the prefix a sequential stream gives).
constexpr size_t kRecognitionPrefix = 64 * 1024;
// Frames in a row that a stream behind junk needs (fewer when the name says what it is).
constexpr uint32_t kRunAfterJunk = 8;

struct EsRecognition {
    EsKind kind = EsKind::kNone;
    EsStreamInfo info;        // of the first packet
    uint32_t framesSeen = 0;  // frames in the first unbroken run
    // When kind is kNone: the first kind whose frames were found but too few in a row, the
    // frames in that run and the run it needed (for the refusal's reason).
    EsKind nearest = EsKind::kNone;
    uint32_t nearestRun = 0;
    uint32_t nearestNeeded = 0;
};

// Recognises the stream whose first bytes are data[0, size); `whole` says the stream ends
// there. Returns kind kNone when the bytes are not one of the elementary streams.
EsRecognition RecogniseElementaryStream(const uint8_t* data, size_t size, bool whole);

// Whether an MPEG system or video start code (pack, system header, PES of a program stream)
// lies in data[0, n): junk before frames that is a multiplex, not a damaged stream.
bool HasSystemStartCode(const uint8_t* data, size_t n);

// Signatures of containers and multiplexes that are never elementary streams.
bool LooksLikeContainer(const uint8_t* data, size_t size);
// The name of the container or multiplex whose signature data starts with ("an Ogg stream"),
// or null.
const char* ContainerSignature(const uint8_t* data, size_t size);

// "MPEG audio", "ADTS", "AC-3", "AMR", "FLAC"; "no stream" for kNone.
const char* EsKindName(EsKind kind);

// One line saying why data is no stream recognition takes (for a refusal's reason).
std::string UnrecognisedReason(const uint8_t* data, size_t size, bool whole);

}  // namespace ddat
