/*
 * Shared parts of the container readers: timecode arithmetic, fetching the first packets for a
 * trial decode, and handing tracks over. Ownership moves outward: a container gives up its
 * TrackReader when the track is opened, and a TrackParser moves its gathered info into the reader
 * it builds, so each can deliver only once.
 */
#include "containers/shared/Container.h"

#include <cmath>

namespace ddat {

StartTimecode TimecodeOfFrames(uint64_t frame, uint32_t nominal, bool dropFrame) {
    StartTimecode t;
    if (nominal == 0) return t;
    // Gives 2 for a nominal rate of 30 and 4 for 60; below 15 it is 0, and the count is treated as
    // non-drop.
    const uint32_t drop = dropFrame ? nominal / 15 : 0;
    if (drop > 0) {
        const uint64_t perTenMinutes = uint64_t(nominal) * 600 - drop * 9;
        const uint64_t perMinute = uint64_t(nominal) * 60 - drop;
        const uint64_t tens = frame / perTenMinutes;
        const uint64_t rest = frame % perTenMinutes;
        // Adds back the skipped numbers so that plain division works below. At 30, frame 1800
        // gains 2 and becomes 00:01:00;02, while frame 1799 gains none. The test against drop
        // keeps the unsigned subtraction from wrapping.
        frame += drop * 9 * tens + (rest > drop ? drop * ((rest - drop) / perMinute) : 0);
    }
    t.frames = uint32_t(frame % nominal);
    const uint64_t seconds = frame / nominal;
    t.seconds = uint32_t(seconds % 60);
    t.minutes = uint32_t(seconds / 60 % 60);
    t.hours = uint32_t(seconds / 3600 % 24);
    t.dropFrame = drop > 0;
    return t;
}

size_t Container::DefaultTrack() const {
    for (size_t i = 0; i < tracks_.size(); ++i)
        if (tracks_[i].enabled) return i;
    // Also the answer when there are no tracks at all, so it is not proof that track 0 exists.
    return 0;
}

// The packets point into storage, which must outlive them and not be resized. A failed read adds
// no packets and still returns noErr.
OSStatus Container::FirstPackets(TrackReader& track, std::vector<uint8_t>* storage,
                                 std::vector<PacketBytes>* packets) {
    storage->resize(64 * 1024);
    AudioStreamPacketDescription d[kViewPackets];
    uint32_t n = kViewPackets;
    uint32_t size = uint32_t(storage->size());
    if (track.Index().Count() == 0 || track.ReadPackets(0, &size, d, &n, storage->data()) != noErr)
        n = 0;
    for (uint32_t i = 0; i < n; ++i)
        packets->push_back(PacketBytes{storage->data() + d[i].mStartOffset, d[i].mDataByteSize,
                                       d[i].mVariableFramesInPacket});
    return noErr;
}

SingleTrackContainer::SingleTrackContainer(std::unique_ptr<TrackReader> track,
                                           std::optional<StartTimecode> timecode)
    : track_(std::move(track)) {
    timecode_ = timecode;
    const StreamInfo& info = track_->Info();
    fileType_ = info.fileType;
    TrackDescription d;
    d.id = 1;
    d.format = info.format;
    d.isDefault = true;  // the one there is
    // Its length where the reader knows it (the packet table's or the index's), at its rate.
    const double rate = info.format.mSampleRate;
    // The rate becomes a whole 32-bit timescale, so a fractional one such as 22050.5 leaves the
    // duration unset.
    if (track_->LengthKnown() && rate >= 1 && rate <= double(UINT32_MAX) &&
        rate == std::floor(rate))
        d.duration = MediaTime{track_->FrameCount(), uint32_t(rate)};
    tracks_.push_back(d);
}

std::unique_ptr<TrackReader> SingleTrackContainer::OpenTrack(size_t i, Refusal* refusal) {
    // The track is moved out below, so a second request for it is refused here.
    if (i != 0 || !track_) {
        refusal->Set(kAudio_ParamError, "no track " + std::to_string(i));
        return nullptr;
    }
    return std::move(track_);
}

std::unique_ptr<TrackReader> TrackParser::TakeTrack(std::unique_ptr<PacketLocator> locator) {
    if (!locator) locator = std::make_unique<PacketLocator>(source_, std::move(index_));
    return std::make_unique<TrackReader>(source_, std::move(info_), std::move(locator));
}

}  // namespace ddat
