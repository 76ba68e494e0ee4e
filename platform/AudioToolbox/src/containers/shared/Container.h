// A container kind parses only its track table: a Container names each of its tracks and
// makes a TrackReader for the one that is read. What every compressed track then needs (the
// first packets through the decoder, the AAC layers, the channel order of decoded audio, the
// stream checks) the registry does once for every kind (audiofile/ContainerRegistry.cpp);
// the hooks below let a kind add what only it knows.
//
// Adding a container kind: a Container (its track-table parser), a PacketLocator where its
// packets are not all listed at open, a header policy for ChunkWalker where it is made of
// chunks, and a ContainerKind listed in kContainerKinds.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <AudioToolbox/AudioFile.h>

#include "containers/shared/CompressedStream.h"
#include "core/TrackReader.h"

namespace ddat {

// A time on the container's timeline: value / scale seconds. A scale of 0: the container
// gives none.
struct MediaTime {
    int64_t value = 0;
    uint32_t scale = 0;
};

// What a container's track table says of one audio track, without opening it.
struct TrackDescription {
    uint32_t id = 0;                       // the container's own number for the track
    AudioStreamBasicDescription format{};  // as the table describes it
    // Where the track's first sample plays on the container's timeline, relative to the
    // timeline's zero (the earliest presentation of any of its tracks).
    MediaTime start;
    MediaTime duration;    // as the table gives it; scale 0 when it does not
    std::string language;  // as the container writes it (ISO 639-2, BCP 47); empty: none
    std::string name;
    bool enabled = true;
    bool isDefault = false;
};

// The time of day a recording started at, as the file's timecode.
struct StartTimecode {
    uint32_t hours = 0;
    uint32_t minutes = 0;
    uint32_t seconds = 0;
    uint32_t frames = 0;
    uint32_t rateNumerator = 25;  // frames per second: numerator / denominator
    uint32_t rateDenominator = 1;
    bool dropFrame = false;
    // The file gives the rate; false where it gives only a time (the rate is then 25 frames
    // a second, non-drop, as assumed).
    bool rateStated = true;
};

// A frame count from midnight as timecode at `nominal` whole frames a second, frames dropped
// as drop-frame timecode drops them (two each minute but every tenth at 30, four at 60).
StartTimecode TimecodeOfFrames(uint64_t frame, uint32_t nominal, bool dropFrame);

// Why an open was refused: a status, and one line saying why. The registry prefixes the
// line with `who` (the kind's name when null).
struct Refusal {
    OSStatus status = noErr;
    std::string why;
    const char* who = nullptr;

    OSStatus Set(OSStatus st, std::string reason, const char* by = nullptr) {
        status = st;
        why = std::move(reason);
        who = by;
        return st;
    }
};

class Container {
public:
    virtual ~Container() = default;
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    AudioFileTypeID FileType() const { return fileType_; }
    // The name its refusals go by when not the kind's (an elementary stream's codec); null:
    // the kind's.
    virtual const char* Name() const { return nullptr; }
    const std::vector<TrackDescription>& Tracks() const { return tracks_; }
    // The track read when the caller names none: the first enabled one (the first when none
    // is enabled).
    virtual size_t DefaultTrack() const;

    // Makes the reader of track i, its stream as the container stores it. Null on failure,
    // with *refusal filled.
    virtual std::unique_ptr<TrackReader> OpenTrack(size_t i, Refusal* refusal) = 0;

    // The first packets as the decoder will take them (a sequential stream has them from the
    // bytes its open looked at; others read them through the reader). storage holds the bytes.
    virtual OSStatus FirstPackets(TrackReader& track, std::vector<uint8_t>* storage,
                                  std::vector<PacketBytes>* packets);
    // What the first packets tell that the track table may not (the codec's frame length, its
    // rate); may refuse.
    virtual OSStatus FromFirstPackets(TrackReader&, std::span<const PacketBytes>, Refusal*) {
        return noErr;
    }
    // After the decoder's view of the first packets, before the AAC layers are described
    // (gapless counts given at the decoded rate).
    virtual void WithView(TrackReader&, const DecoderView&) {}
    // Once the stream is described.
    virtual void Described(TrackReader&) {}
    // The recording's start timecode, where the file carries one.
    const std::optional<StartTimecode>& Timecode() const { return timecode_; }
    // Whether a compressed track is described through the decoder's view of its first packets
    // (its channel order, the AAC layers): the kinds whose tables cannot say it all.
    bool ViewsFirstPackets() const { return viewsFirstPackets_; }

protected:
    Container() = default;

    bool viewsFirstPackets_ = false;
    std::optional<StartTimecode> timecode_;

    AudioFileTypeID fileType_ = 0;
    std::vector<TrackDescription> tracks_;
};

// A container of one track, whose reader its parse has made already (WAVE, AIFF, CAF, Wave64,
// NeXT, elementary streams). A subclass adds the hooks its kind needs.
class SingleTrackContainer : public Container {
public:
    explicit SingleTrackContainer(std::unique_ptr<TrackReader> track,
                                  std::optional<StartTimecode> timecode = std::nullopt);
    std::unique_ptr<TrackReader> OpenTrack(size_t i, Refusal* refusal) override;

private:
    std::unique_ptr<TrackReader> track_;
};

// The parser of a one-track container: it fills info_ and index_ (or makes a locator of its
// own) and hands them over as its track. Refuse keeps the reason.
class TrackParser {
public:
    explicit TrackParser(ByteSource& source) : source_(source) {}
    virtual ~TrackParser() = default;
    TrackParser(const TrackParser&) = delete;
    TrackParser& operator=(const TrackParser&) = delete;

    const std::string& Refusal() const { return refusal_; }
    const StreamInfo& Info() const { return info_; }
    // The parsed track, read through a complete index (or the locator given).
    std::unique_ptr<TrackReader> TakeTrack(std::unique_ptr<PacketLocator> locator = nullptr);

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

// A container of kind C, made over source and parsed (its Parse(Refusal*)); null, with the
// refusal, when the parse fails.
template <typename C>
std::unique_ptr<Container> ParsedContainer(ByteSource& source, Refusal* refusal) {
    auto container = std::make_unique<C>(source);
    if (container->Parse(refusal) != noErr) return nullptr;
    return container;
}

// Runs parse on a parser; on success, its track in a SingleTrackContainer (or the Container
// type given), else null with the refusal.
template <typename Holder = SingleTrackContainer, typename Parser, typename Parse>
std::unique_ptr<Container> ParsedTrack(Parser& parser, Parse parse, Refusal* refusal) {
    const OSStatus st = parse(parser);
    if (st != noErr) {
        refusal->Set(st, parser.Refusal());
        return nullptr;
    }
    return std::make_unique<Holder>(parser.TakeTrack());
}

// One container kind: how to recognise it from the first bytes and how to parse its track
// table.
struct ContainerKind {
    const char* name;
    // File types this kind answers for (a type hint that names one of them tries it first).
    std::span<const AudioFileTypeID> fileTypes;
    // Whether the prefix (the first bytes of the source, up to kOpenPrefixBytes) is this kind.
    // A match is final: a file that matches and then fails to open fails with that status.
    bool (*probe)(std::span<const uint8_t> prefix, AudioFileTypeID hint);
    // Parses the track table. On failure returns null with 'chk?' (damaged essential chunk),
    // 'fmt?' (a data format this kind cannot carry), or a read status, and says why (one line;
    // left empty for a failed read, whose status says it). The hint is the caller's preferred
    // file type: elementary streams take a short or junk-led stream when it names them.
    std::unique_ptr<Container> (*open)(ByteSource& source, std::span<const uint8_t> prefix,
                                       AudioFileTypeID hint, Refusal* refusal);
};

}  // namespace ddat
