// EBML, the element syntax of Matroska and WebM: an id and a size, each a variable-length
// integer whose leading zero bits tell its length (an id keeps its length marker; a size of
// all ones is unknown: the element runs to the end of what holds it), then the body.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/ChunkWalker.h"

namespace ddat {

// The element ids the reader knows.
namespace ebml {
constexpr uint32_t kHeader = 0x1A45DFA3;
constexpr uint32_t kDocType = 0x4282;
constexpr uint32_t kSegment = 0x18538067;
constexpr uint32_t kSeekHead = 0x114D9B74;
constexpr uint32_t kSeek = 0x4DBB;
constexpr uint32_t kSeekId = 0x53AB;
constexpr uint32_t kSeekPosition = 0x53AC;
constexpr uint32_t kInfo = 0x1549A966;
constexpr uint32_t kTimestampScale = 0x2AD7B1;
constexpr uint32_t kDuration = 0x4489;
constexpr uint32_t kTracks = 0x1654AE6B;
constexpr uint32_t kTrackEntry = 0xAE;
constexpr uint32_t kTrackNumber = 0xD7;
constexpr uint32_t kTrackType = 0x83;
constexpr uint32_t kFlagEnabled = 0xB9;
constexpr uint32_t kFlagDefault = 0x88;
constexpr uint32_t kName = 0x536E;
constexpr uint32_t kLanguage = 0x22B59C;
constexpr uint32_t kLanguageBcp47 = 0x22B59D;
constexpr uint32_t kCodecId = 0x86;
constexpr uint32_t kCodecPrivate = 0x63A2;
constexpr uint32_t kCodecDelay = 0x56AA;
constexpr uint32_t kSeekPreRoll = 0x56BB;
constexpr uint32_t kDefaultDuration = 0x23E383;
constexpr uint32_t kAudio = 0xE1;
constexpr uint32_t kSamplingFrequency = 0xB5;
constexpr uint32_t kOutputSamplingFrequency = 0x78B5;
constexpr uint32_t kChannels = 0x9F;
constexpr uint32_t kBitDepth = 0x6264;
constexpr uint32_t kContentEncodings = 0x6D80;
constexpr uint32_t kContentEncoding = 0x6240;
constexpr uint32_t kContentCompression = 0x5034;
constexpr uint32_t kContentCompAlgo = 0x4254;
constexpr uint32_t kContentCompSettings = 0x4255;
constexpr uint32_t kContentEncryption = 0x5035;
constexpr uint32_t kCues = 0x1C53BB6B;
constexpr uint32_t kCuePoint = 0xBB;
constexpr uint32_t kCueTime = 0xB3;
constexpr uint32_t kCueTrackPositions = 0xB7;
constexpr uint32_t kCueClusterPosition = 0xF1;
constexpr uint32_t kCluster = 0x1F43B675;
constexpr uint32_t kTimestamp = 0xE7;
constexpr uint32_t kSimpleBlock = 0xA3;
constexpr uint32_t kBlockGroup = 0xA0;
constexpr uint32_t kBlock = 0xA1;
constexpr uint32_t kBlockDuration = 0x9B;
constexpr uint32_t kDiscardPadding = 0x75A2;
constexpr uint32_t kTags = 0x1254C367;
constexpr uint32_t kChapters = 0x1043A770;
constexpr uint32_t kAttachments = 0x1941A469;
constexpr uint32_t kVoid = 0xEC;
constexpr uint32_t kCrc32 = 0xBF;
}  // namespace ebml

// A header as ChunkWalker reads it: the id, the body's size (or that it is unknown), the
// header's own length. An id longer than 4 bytes or a size longer than 8 is no header.
bool ReadEbmlHeader(ByteCursor& c, ChunkHeader* h, uint32_t* length);
constexpr ChunkPolicy kEbmlElements{12, ReadEbmlHeader, 1};

// Whether an id is one of a Segment's own children (an element of unknown size ends where
// one of these begins).
bool IsTopLevelId(uint32_t id);

// A variable-length integer without its marker (a block's track number); false when longer
// than 8 bytes or cut short.
bool ReadEbmlVint(ByteCursor& c, uint64_t* value, uint32_t* length);

// An element read from memory.
struct EbmlElement {
    uint32_t id = 0;
    std::span<const uint8_t> body;
};

// Walks the children of a body held in memory. A child whose size runs past the body, or an
// id or size that does not parse, stops the walk as damaged.
class EbmlChildren {
public:
    explicit EbmlChildren(std::span<const uint8_t> body) : cursor_(body) {}
    bool Next(EbmlElement* e);
    bool Damaged() const { return damaged_; }

private:
    ByteCursor cursor_;
    bool damaged_ = false;
};

// Values: unsigned and signed integers of up to 8 bytes, floats of 4 or 8, strings.
bool EbmlUnsigned(std::span<const uint8_t> b, uint64_t* v);
bool EbmlSigned(std::span<const uint8_t> b, int64_t* v);
bool EbmlFloat(std::span<const uint8_t> b, double* v);
std::string EbmlString(std::span<const uint8_t> b);

}  // namespace ddat
