/*
 * Answers for an opened track by weighing what its container declared against what its packet
 * locator found. The container's packet table and packet size bound come first, and the locator is
 * asked where they are absent. CheckStream can change the description by dropping a channel
 * layout, so it has to run before that layout is relied on.
 */
#include "core/TrackReader.h"

#include <bit>
#include <cstring>

namespace ddat {

OSStatus TrackReader::ReadPackets(int64_t startPacket, uint32_t* ioNumBytes,
                                  AudioStreamPacketDescription* descriptions,
                                  uint32_t* ioNumPackets, void* buffer) {
    return locator_->ReadPackets(startPacket, ioNumBytes, descriptions, ioNumPackets, buffer);
}

int64_t TrackReader::FrameCount() const {
    if (!info_.packetTable) return locator_->FrameCount();
    const int64_t frames = info_.packetTable->mNumberValidFrames;
    if (decodableFrames_ < 0) return frames;
    // Negative priming counts as 0, so it cannot lengthen the track. With 10000 decodable frames
    // and 2112 of priming, a table claiming 8000 valid frames is cut to 7888.
    const int64_t priming = std::max<int32_t>(0, info_.packetTable->mPrimingFrames);
    return std::clamp<int64_t>(decodableFrames_ - priming, 0, frames);
}

uint32_t TrackReader::PacketSizeUpperBound() const {
    if (info_.packetSizeUpperBound) return info_.packetSizeUpperBound;
    if (const uint32_t bound = locator_->SizeBound()) return bound;
    return locator_->Index().MaxPacketSize();
}

OSStatus TrackReader::CheckStream(std::string* why) {
    const double rate = info_.format.mSampleRate;
    // Negated so that NaN, which fails both comparisons, is refused as well.
    if (!(rate >= kMinSampleRate && rate <= kMaxSampleRate)) {
        *why = "a rate of " + RateText(rate) + " Hz, outside " +
               std::to_string(int64_t(kMinSampleRate)) + " to " +
               std::to_string(int64_t(kMaxSampleRate));
        return kAudioFileUnsupportedDataFormatError;
    }
    // A record too short to read counts as -1, which matches no channel count, so it is dropped
    // too.
    if (!info_.channelLayout.empty() &&
        LayoutChannelCount(info_.channelLayout) != info_.format.mChannelsPerFrame)
        info_.channelLayout.clear();
    return noErr;
}

int64_t LayoutChannelCount(std::span<const uint8_t> layout) {
    AudioChannelLayout head{};
    if (layout.size() < DD_AudioChannelLayoutSize(0)) return -1;
    // Copied because the bytes may not be aligned for the struct.
    std::memcpy(&head, layout.data(), DD_AudioChannelLayoutSize(0));
    switch (head.mChannelLayoutTag) {
        case kAudioChannelLayoutTag_UseChannelDescriptions:
            // No more than the record holds.
            return std::min<int64_t>(
                head.mNumberChannelDescriptions,
                (layout.size() - DD_AudioChannelLayoutSize(0)) / sizeof(AudioChannelDescription));
        case kAudioChannelLayoutTag_UseChannelBitmap:
            return std::popcount(head.mChannelBitmap);
        default:
            return head.mChannelLayoutTag & 0xFFFF;
    }
}

}  // namespace ddat
