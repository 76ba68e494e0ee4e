// Packet index of an elementary stream (MPEG audio, ADTS, AC-3/E-AC-3, AMR, FLAC) from its
// bytes: frame headers are parsed and frames skipped by their length, so scanning runs at
// memory speed. The scanner works on windows of the stream in order, so the same code indexes
// a whole file and frames a sequential stream that cannot go back. MPEG audio, ADTS and LOAS
// may change their rate or channels partway: such frames stay packets (an ADTS one with its
// header, which says the new configuration), counted at the first frame's rate.
#pragma once

#include <AudioToolbox/CoreAudioTypes.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "formats/Ac3.h"
#include "formats/Adts.h"
#include "formats/Amr.h"
#include "formats/Flac.h"
#include "formats/Loas.h"
#include "formats/MpegAudio.h"
#include "formats/MpegInfoFrame.h"

namespace ddat {

enum class EsKind : uint8_t { kNone, kMpegAudio, kAdts, kAc3, kAmr, kFlac, kLoas };

// One packet: the bytes the decoder takes (for ADTS the raw access unit, header stripped; for
// LOAS the whole frame).
struct EsPacket {
    int64_t offset = 0;  // stream byte offset
    uint32_t size = 0;
    uint32_t frames = 0;  // PCM frames it decodes to (at the core rate for AAC)
};

// What the first packet says about the stream.
struct EsStreamInfo {
    EsKind kind = EsKind::kNone;
    UInt32 fileType = 0;         // 'MPG1' 'MPG2' 'MPG3' 'adts' 'ac-3' 'amrf' 'flac' 'loas'
    AudioFormatID formatID = 0;  // '.mp1' '.mp2' '.mp3' 'aac ' 'ac-3' 'ec-3' 'samr' 'sawb' 'flac'
    uint32_t sampleRate = 0;
    uint32_t channels = 0;
    uint32_t framesPerPacket = 0;  // of the first packet
    uint32_t packetSizeBound = 0;  // no packet of such a stream is larger
    int64_t firstPacketOffset = 0;
    MpegHeader mpeg;
    MpegInfoFrame mpegInfo;  // kind kNone when the stream has no info frame
    AdtsHeader adts;
    Ac3Header ac3;
    AmrKind amr = AmrKind::kNone;
    FlacStreamInfo flac;
    AudioSpecificConfig latm;  // LOAS: the configuration of the first frame
};

class EsScanner {
public:
    explicit EsScanner(EsKind kind);
    // A stream whose first frame is known (found by FindFrameRun) to start at `offset`:
    // the bytes before it, tags and junk, are skipped unread.
    EsScanner(EsKind kind, int64_t offset);

    // Scans data[0, size), which starts at stream offset Position(); appends the whole
    // packets found and returns the bytes consumed. Bytes not consumed (a frame not yet
    // complete) must be offered again, with more after them, in the next call. `final` says
    // no more bytes follow: then everything is consumed.
    size_t Scan(const uint8_t* data, size_t size, bool final, std::vector<EsPacket>& out);

    // Goes on at stream offset `pos`, a frame start, as after a seek: the frame in hand and
    // the sync are dropped, what was learnt of the stream is kept. Only after the first frame.
    void Resume(int64_t pos);

    int64_t Position() const { return pos_; }
    bool HasInfo() const { return haveInfo_; }
    const EsStreamInfo& Info() const { return info_; }

    uint64_t Packets() const { return packets_; }
    uint64_t TotalFrames() const { return totalFrames_; }
    uint32_t LargestPacket() const { return largest_; }
    // Bytes that were no part of a frame (damage, junk), tags at the start not counted.
    uint64_t SkippedBytes() const { return skipped_; }
    // Bytes of junk before the first frame, and whether they were all zero.
    uint64_t LeadingJunkBytes() const { return leadingJunk_; }
    bool LeadingJunkIsZero() const { return leadingJunkZero_; }
    // Frames in the first unbroken run from the first frame (an info frame not counted), and
    // whether that run was broken by junk or a truncated frame.
    uint32_t InitialRunFrames() const { return initialRun_; }
    bool InitialRunBroken() const { return runBroken_; }
    // FLAC: the last frame, left out because its CRC fails (cut short or damaged). A reader
    // that finds it decodes after all may take it back.
    const std::optional<EsPacket>& DroppedLastPacket() const { return dropped_; }
    // Layer III: the most earlier frames any frame's main data reaches back into.
    uint32_t MaxReservoirFrames() const { return maxReservoir_; }

    // MPEG audio, ADTS and LOAS: packets at another rate than the first (counted at the
    // first's rate, for the decoder to resample), the first such rate, and their frames at
    // their own rate.
    uint64_t OtherRatePackets() const { return otherRatePackets_; }
    uint32_t OtherRate() const { return otherRate_; }
    uint64_t OtherRateFrames() const { return otherRateFrames_; }
    // LOAS: where the configuration changes, by packet number (the first frame's is Info()'s).
    struct LatmChange {
        uint64_t packet;
        AudioSpecificConfig config;
    };
    const std::vector<LatmChange>& LatmChanges() const { return latmChanges_; }

private:
    struct Frame {
        uint32_t bytes = 0;
        uint32_t frames = 0;
        MpegHeader mpeg;
        AdtsHeader adts;
        Ac3Header ac3;
    };
    // One framing's own steps (formats/EsFraming.h); the loop below is every framing's.
    struct Framing;
    // Where the scan stands before the first frame: leading tags, AMR magic, FLAC metadata.
    enum class Phase : uint8_t { kTags, kMagic, kMeta, kFrames };

    size_t ScanFixed(const uint8_t* data, size_t size, bool final, std::vector<EsPacket>& out);
    size_t ScanFlac(const uint8_t* data, size_t size, bool final, std::vector<EsPacket>& out);
    bool SkipPending(size_t size, size_t& at);
    // A leading tag at `at`: its size to skip, or on to `next` when none is there; false when
    // more bytes are needed to tell.
    bool PassTag(const uint8_t* data, size_t size, bool final, size_t at, Phase next);
    size_t SkipToStart(size_t size);
    size_t Fail(const uint8_t* p, size_t n, size_t at);
    // A packet; `frames` of the initial run it stands for (an E-AC-3 packet's frames).
    void Emit(int64_t offset, uint32_t size, uint32_t frames, std::vector<EsPacket>& out,
              uint32_t runFrames = 1);
    uint32_t AtOpeningRate(uint32_t frames, uint32_t rate, uint32_t opening);
    void FlushGroup(std::vector<EsPacket>& out);
    void Junk(const uint8_t* p, size_t n);
    void TrackReservoir(const uint8_t* p, const Frame& f);

    EsKind kind_;
    const Framing* framing_;
    int64_t pos_ = 0;
    int64_t startAt_ = 0;
    Phase phase_ = Phase::kTags;
    uint64_t skipTag_ = 0;  // bytes of a tag or metadata block still to skip
    bool failed_ = false;   // the stream is not of this kind: everything is junk
    bool metaDone_ = false;
    bool haveStreamInfo_ = false;
    bool inSync_ = false;
    bool locked_ = false;
    uint32_t signature_ = 0;      // the first frame's parameters
    uint32_t keptSignature_ = 0;  // what the stream keeps where its rate or channels change
    bool haveInfo_ = false;
    bool sawFrame_ = false;
    EsStreamInfo info_;

    // E-AC-3: the packet being gathered (an independent frame and its dependent ones).
    bool groupOpen_ = false;
    int64_t groupOffset_ = 0;
    uint32_t groupBytes_ = 0;
    uint32_t groupFrames_ = 0;
    uint32_t groupMask_ = 0;
    uint32_t groupCount_ = 0;

    // FLAC: the frame whose end is not known yet.
    bool flacOpen_ = false;
    std::optional<EsPacket> dropped_;
    FlacFrameHeader flacFrame_;
    int64_t flacStart_ = 0;
    int64_t flacSearchFrom_ = 0;

    // Layer III main data sizes of the latest frames, newest at ringHead_ - 1.
    static constexpr unsigned kRing = 64;
    uint32_t ring_[kRing] = {};
    unsigned ringHead_ = 0;
    unsigned ringCount_ = 0;
    uint32_t maxReservoir_ = 0;

    uint64_t rateCarry_ = 0;  // of frames counted at the opening rate
    uint64_t otherRatePackets_ = 0;
    uint32_t otherRate_ = 0;
    uint64_t otherRateFrames_ = 0;
    AudioSpecificConfig latmNow_;
    std::vector<LatmChange> latmChanges_;

    uint64_t packets_ = 0;
    uint64_t totalFrames_ = 0;
    uint32_t largest_ = 0;
    uint64_t skipped_ = 0;
    uint64_t leadingJunk_ = 0;
    bool leadingJunkZero_ = true;
    uint32_t initialRun_ = 0;
    bool runBroken_ = false;
};

// Scans a whole stream held in memory.
std::vector<EsPacket> ScanElementaryStream(EsKind kind, const uint8_t* data, size_t size,
                                           EsScanner* scanner = nullptr);

}  // namespace ddat
