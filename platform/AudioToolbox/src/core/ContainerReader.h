// One reader per container kind (WAVE, AIFF, CAF, MP4, elementary streams) behind one
// interface. A reader parses its header at open, fills a StreamInfo and a PacketIndex,
// and then serves whole packets. AudioFile answers every property from these two.
//
// Adding a container kind: write a class derived from ContainerReader in
// containers/<kind>/, give it a ContainerKind (probe + open), and list that kind in
// kContainerKinds in audiofile/ContainerRegistry.cpp.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <AudioToolbox/AudioFile.h>

#include "core/ByteSource.h"
#include "core/PacketIndex.h"

namespace ddat {

// What a container says about its audio stream.
struct StreamInfo {
    AudioFileTypeID fileType = 0;          // 'ffmt'
    AudioStreamBasicDescription format{};  // 'dfmt': the stream as stored
    // 'flst': the decodable layers, richest first (HE-AAC v2, HE-AAC, AAC). Left empty by a
    // reader with a single layer; it then reads as one item made of format and the layout tag.
    std::vector<AudioFormatListItem> formatList;
    std::vector<uint8_t> magicCookie;                     // 'mgic'; empty: the file has none
    std::optional<AudioFilePacketTableInfo> packetTable;  // 'pnfo'; priming and remainder
    std::vector<uint8_t> channelLayout;  // 'cmap' as an AudioChannelLayout record; empty: none
    int64_t dataOffset = 0;              // 'doff': first byte of the audio data
    // 'pkub' for readers that cannot know their largest packet before reading it all
    // (elementary streams); 0: the index's largest packet.
    uint32_t packetSizeUpperBound = 0;
    // Packets a seek decodes before the target so that the output there is exact (layer III
    // reaches back by its bit reservoir); -1: the codec's usual pre-roll.
    int32_t prerollPackets = -1;
    // Frames decoded per frame of 'dfmt' (what the index and the packet table count): 2 where
    // 'dfmt' is the AAC core of a stream whose richest layer has SBR, else 1.
    uint32_t rateFactor = 1;
    // 'ddsn': one line on what the stream holds that its description does not say ("ADTS: 43
    // frames at 48000 Hz, resampled to 44100 Hz"); empty: nothing.
    std::string note;
};

class ContainerReader {
public:
    explicit ContainerReader(ByteSource& source) : source_(source) {}
    virtual ~ContainerReader() = default;
    ContainerReader(const ContainerReader&) = delete;
    ContainerReader& operator=(const ContainerReader&) = delete;

    const StreamInfo& Info() const { return info_; }
    // Why the header was refused: one line naming the kind and the fault ("WAVE: 'fmt ' chunk
    // of 14 bytes, needs 16"); empty while nothing was refused.
    const std::string& Refusal() const { return refusal_; }
    const PacketIndex& Index() const { return index_; }
    ByteSource& Source() { return source_; }

    // Reads whole packets from startPacket into buffer (capacity *ioNumBytes) and describes
    // each in descriptions (may be null for constant-size packets). On return *ioNumPackets
    // and *ioNumBytes hold what was read: 0 packets at the end of the stream, fewer when the
    // data stops early (a truncated recording). A reader that indexes as it reads (an
    // elementary stream) overrides this to extend its index first.
    virtual OSStatus ReadPackets(int64_t startPacket, uint32_t* ioNumBytes,
                                 AudioStreamPacketDescription* descriptions, uint32_t* ioNumPackets,
                                 void* buffer);

    // Makes the index hold the packet with `frame` (of 'dfmt') and the *prerollPackets before
    // it, for a seek; a reader that learns more of the stream as it goes may raise
    // *prerollPackets to what the packets there need. A reader that locates packets on demand
    // overrides this.
    virtual OSStatus LocateFrame(int64_t /*frame*/, int64_t* /*prerollPackets*/) { return noErr; }
    // Whether FrameCount is the stream's exact length: the packet table says it, the index is
    // complete, or the reader knows it from its header.
    virtual bool LengthKnown() const { return info_.packetTable || index_.IsComplete(); }

    // Packets in the stream; for a stream still being indexed, the best estimate so far.
    virtual int64_t PacketCount() const;
    // Frames of audio before priming and remainder are taken off.
    virtual int64_t FrameCount() const;
    // Bytes of audio data.
    virtual int64_t AudioByteCount() const;
    // 'pkub': no packet is larger.
    virtual uint32_t PacketSizeUpperBound() const;
    // Audio tracks in the file; the reader reads the first.
    virtual uint32_t AudioTrackCount() const { return 1; }

    // What every stream must be, whatever its header claims, checked once the header is
    // parsed: a rate of kMinSampleRate to kMaxSampleRate ('fmt?' otherwise, with the reason),
    // and a channel layout naming the format's channel count (one naming another count is
    // left out, as if the file had none).
    OSStatus CheckStream(const char* kind);

private:
    // One read for a run of constant-size packets.
    OSStatus ReadConstantPackets(int64_t startPacket, uint32_t capacity, uint32_t maxPackets,
                                 AudioStreamPacketDescription* descriptions, uint8_t* out,
                                 uint32_t* ioNumBytes, uint32_t* ioNumPackets);

    std::vector<uint8_t> gather_;  // a group of packets with gaps between them

protected:
    // Returns st, keeping why it is returned.
    OSStatus Refuse(OSStatus st, std::string why) {
        refusal_ = std::move(why);
        return st;
    }

    ByteSource& source_;
    StreamInfo info_;
    PacketIndex index_;
    std::string refusal_;
};

// Rates outside these are no audio anyone records: a header that gives one is damaged.
constexpr double kMinSampleRate = 1;
constexpr double kMaxSampleRate = 1536000;

// The channels an AudioChannelLayout record names: its descriptions, the bits of its bitmap,
// or the count in its tag's low 16 bits; -1 for a record too short to say.
int64_t LayoutChannelCount(std::span<const uint8_t> layout);

// One container kind: how to recognise it from the first bytes and how to open it.
struct ContainerKind {
    const char* name;
    // File types this kind answers for (a type hint that names one of them tries it first).
    std::span<const AudioFileTypeID> fileTypes;
    // Whether the prefix (the first bytes of the source, up to kOpenPrefixBytes) is this kind.
    // A match is final: a file that matches and then fails to open fails with that status.
    bool (*probe)(std::span<const uint8_t> prefix, AudioFileTypeID hint);
    // Parses the header. On failure returns null with 'chk?' (damaged essential chunk),
    // 'fmt?' (a data format this kind cannot carry), or a read status, and says why in *reason
    // (one line; left empty for a failed read, whose status says it).
    std::unique_ptr<ContainerReader> (*open)(ByteSource& source, std::span<const uint8_t> prefix,
                                             OSStatus* status, std::string* reason);
    // The same for a kind whose open also weighs the caller's type hint (elementary streams,
    // whose short or junk-led streams are taken when the name says what they are); null
    // for the others.
    std::unique_ptr<ContainerReader> (*openHinted)(ByteSource& source,
                                                   std::span<const uint8_t> prefix,
                                                   AudioFileTypeID hint, OSStatus* status,
                                                   std::string* reason) = nullptr;
};

// The bytes of audio data a header claims (-1: up to the end) that a source of fileSize bytes
// (-1: unknown) holds from offset on: a recording cut short keeps the audio that is there.
inline int64_t HeldDataSize(int64_t claimed, int64_t offset, int64_t fileSize) {
    if (fileSize < 0) return claimed;
    const int64_t available = std::max<int64_t>(0, fileSize - offset);
    return claimed < 0 ? available : std::min(claimed, available);
}

// A sample rate in a refusal's text ("44100", "NaN").
inline std::string RateText(double rate) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", rate);
    return text;
}

// Returns the reader when its parse succeeded; otherwise null, with the status and the reason.
template <typename Reader, typename Parse>
std::unique_ptr<ContainerReader> Opened(std::unique_ptr<Reader> reader, Parse parse,
                                        OSStatus* status, std::string* reason) {
    *status = parse(*reader);
    if (*status == noErr) return reader;
    *reason = reader->Refusal();
    return nullptr;
}

}  // namespace ddat
