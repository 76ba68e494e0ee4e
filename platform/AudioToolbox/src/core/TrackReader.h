// One track of a container, opened for reading: the description of its stream (StreamInfo)
// and where its packets lie (a PacketLocator). AudioFile answers every property from these and
// reads its packets through them. Container kinds (containers/) parse their track table and
// make these; the registry (audiofile/) chooses the track and completes its description.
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
#include "core/PacketLocator.h"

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
    // (elementary streams); 0: the locator's bound, else the index's largest packet.
    uint32_t packetSizeUpperBound = 0;
    // Packets a seek decodes before the target so that the output there is exact (layer III
    // reaches back by its bit reservoir); -1: the codec's usual pre-roll.
    int32_t prerollPackets = -1;
    // Frames decoded per frame of 'dfmt' (what the index and the packet table count): 2 where
    // 'dfmt' is the AAC core of a stream whose richest layer has SBR, else 1.
    uint32_t rateFactor = 1;
    // 'ddsn': one line on what the stream holds that its description does not say ("ADTS: 43
    // frames at 48000 Hz (0.917 s), resampled to 44100 Hz"); empty: nothing.
    std::string note;
};

class TrackReader {
public:
    TrackReader(ByteSource& source, StreamInfo info, std::unique_ptr<PacketLocator> locator)
        : source_(source), info_(std::move(info)), locator_(std::move(locator)) {}
    TrackReader(const TrackReader&) = delete;
    TrackReader& operator=(const TrackReader&) = delete;

    const StreamInfo& Info() const { return info_; }
    StreamInfo& Info() { return info_; }
    const PacketLocator& Locator() const { return *locator_; }
    const PacketIndex& Index() const { return locator_->Index(); }
    ByteSource& Source() { return source_; }
    // The first packets can tell what the container did not (the codec's frame length): the
    // packets are located again with it.
    void ReplaceLocator(std::unique_ptr<PacketLocator> locator) { locator_ = std::move(locator); }

    // Reads whole packets (PacketLocator::ReadPackets), as the decoder takes them.
    OSStatus ReadPackets(int64_t startPacket, uint32_t* ioNumBytes,
                         AudioStreamPacketDescription* descriptions, uint32_t* ioNumPackets,
                         void* buffer);

    // Makes the index hold the packet with `frame` (of 'dfmt') and the *prerollPackets before
    // it, for a seek (PacketLocator::PrepareSeek).
    OSStatus LocateFrame(int64_t frame, int64_t* prerollPackets) {
        return locator_->PrepareSeek(frame, prerollPackets);
    }
    // Whether FrameCount is the stream's exact length: the packet table says it, or the
    // locator knows it.
    bool LengthKnown() const { return info_.packetTable || locator_->LengthKnown(); }

    // Packets in the stream; for a stream still being located, the best estimate so far.
    int64_t PacketCount() const { return locator_->PacketCount(); }
    // Frames of audio before priming and remainder are taken off.
    int64_t FrameCount() const;
    // Bytes of audio data.
    int64_t AudioByteCount() const { return locator_->ByteCount(); }
    // 'pkub': no packet is larger.
    uint32_t PacketSizeUpperBound() const;

    // The frames the packets really hold, where a packet table counts the last one as full
    // (a lossless last packet shorter than the others); -1: as the table counts.
    void SetDecodableFrames(int64_t frames) { decodableFrames_ = frames; }

    // What every stream must be, whatever its header claims, checked once it is described: a
    // rate of kMinSampleRate to kMaxSampleRate ('fmt?' otherwise, with the reason in *why),
    // and a channel layout naming the format's channel count (one naming another count is
    // left out, as if the file had none).
    OSStatus CheckStream(std::string* why);

private:
    ByteSource& source_;
    StreamInfo info_;
    std::unique_ptr<PacketLocator> locator_;
    int64_t decodableFrames_ = -1;
};

// Rates outside these are no audio anyone records: a header that gives one is damaged.
constexpr double kMinSampleRate = 1;
constexpr double kMaxSampleRate = 1536000;

// The channels an AudioChannelLayout record names: its descriptions, the bits of its bitmap,
// or the count in its tag's low 16 bits; -1 for a record too short to say.
int64_t LayoutChannelCount(std::span<const uint8_t> layout);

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

}  // namespace ddat
