// An AVI file opened with libavformat: the best audio and video streams, an index of the
// audio packets (where each payload lies in the file and in the concatenated stream), and
// direct reads of the payload bytes. Of the video side only what the audio path needs is
// here: the file is opened for the payload reads.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <boost/rational.hpp>

#include "MainConceptSupport/DemuxedTracks.h"
#include "Utilities/FFMPEGUtils/Src/FFMPEGFileInput.h"
#include "host/moxcore/String.h"

struct AVFormatContext;
struct AVStream;

struct PacketIndexEntry {
    std::int64_t position;      // file offset of the AVI chunk (its header) holding the packet
    std::int64_t streamOffset;  // audio: offset of the packet in the served stream
    std::int32_t size;          // payload bytes
};

class FFMPEGParser {
public:
    explicit FFMPEGParser(const moxcore::UTF16String& path);
    virtual ~FFMPEGParser();
    FFMPEGParser(const FFMPEGParser&) = delete;
    FFMPEGParser& operator=(const FFMPEGParser&) = delete;

    // Opens the file, describes its streams and indexes the packets. Safe to call again.
    void Initialize();
    // Before the first Initialize: the audio stream to read, an index among the file's audio
    // streams in their order; -1 (and an index the file does not have) libavformat's best.
    void SetAudioTrack(std::int64_t index) { mTrackChoice = index; }
    std::int64_t GetAudioTrackChoice() const { return mTrackChoice; }
    // The file's audio streams in their order, and the index of the one read (after
    // Initialize). Only the one read has its length counted; the others' are left unknown.
    std::vector<DemuxedTrack> DescribeAudioTracks() const;
    std::size_t GetServedAudioTrack() const { return mServedTrack; }

    // Sample frames of audio, at GetSampleRate. With a packet index, what its packets hold: the
    // codec frames their headers count, or PCM bytes, or else one codec frame a packet; the
    // stream header's length only where it agrees with that, or where there is no index; last
    // the container's duration.
    std::int64_t GetAudioFrameCount() const;
    // Up to maxBytes payload bytes of one audio packet, from offset within it; 0 past the
    // last packet or on failure.
    std::int32_t ReadAudioPacketBytes(std::int64_t packetIndex, std::int32_t maxBytes,
                                      std::int32_t offset, void* dest);
    // The packet whose payload holds stream byte position, or -1 when none does.
    std::int64_t FindAudioPacket(std::int64_t position) const;

    bool HasAudio() const { return mHasAudio; }
    std::uint32_t GetAudioCodecID() const { return mAudioCodecID; }
    std::int64_t GetTotalAudioBytes() const { return mTotalAudioBytes; }
    bool IsConstantPacketSize() const { return mConstantPacketSize; }
    std::uint32_t GetAudioPacketSize() const { return mAudioPacketSize; }
    float GetSampleRate() const { return mSampleRate; }
    std::uint32_t GetChannelCount() const { return mChannelCount; }
    const moxcore::Vector<std::uint64_t>& GetChannelMasks() const { return mChannelMasks; }
    const moxcore::Vector<PacketIndexEntry>& GetAudioPackets() const { return mAudioPackets; }
    // Bytes put before each payload in the served stream: an ADTS header for raw AAC, whose
    // access units cannot be decoded without the configuration the AVI header holds.
    std::int32_t GetPacketHeaderBytes() const { return mAdtsHeaderBytes; }
    // A packet's bytes in the served stream: its payload and any header put before it.
    std::int32_t ServedSize(const PacketIndexEntry& e) const;

private:
    bool OpenInput();
    void ReadStreamInfo();
    void BuildPacketIndex();
    void AppendAudioPacket(std::int64_t position, std::int32_t size);
    void IndexAudioByReading();
    bool IndexCutShort();
    void CountCodecFrames();
    void FindPixelFormat();
    void EnsureFileOpen();
    void PrepareAdtsFraming(const std::uint8_t* config, int size);
    void SettleSampleRate();
    bool IsPcm() const;
    std::int64_t FramesPerPacket() const;
    std::int64_t HeaderFrameCount() const;
    // Where a stream's first packet plays, in seconds, as its header's start puts it.
    // Nothing, and why in *problem, where it says none that can be believed.
    std::optional<boost::rational<long long>> FirstTime(const AVStream* stream,
                                                        std::string* problem) const;

    AVFormatContext* mFormatContext = nullptr;
    AVStream* mVideoStream = nullptr;
    AVStream* mAudioStream = nullptr;
    moxcore::UTF16String mPath;
    moxcore::Vector<PacketIndexEntry> mVideoPackets;
    moxcore::Vector<PacketIndexEntry> mAudioPackets;
    FFMPEGFileInput mInput;
    double mVideoDuration = 0;     // in the video stream's time base
    float mContainerDuration = 0;  // seconds; set only when the video stream has no duration
    std::uint32_t mVideoCodecTag = 0;
    bool mHasAudio = false;
    std::uint32_t mAudioCodecID = 0;
    std::int64_t mAudioDuration = 0;  // in mAudioTimeBase units
    std::int64_t mTotalAudioBytes = 0;
    boost::rational<long long> mAudioTimeBase{0};
    bool mConstantPacketSize = false;
    std::uint32_t mAudioPacketSize = 0;
    std::uint32_t mChannelCount = 0;
    float mSampleRate = 0;
    std::int64_t mRateHz = 0;       // the same, for exact arithmetic
    std::uint32_t mCoreRateHz = 0;  // AAC: the rate of the configuration's core layer
    std::uint32_t mBytesPerSample = 0;
    moxcore::Vector<std::uint64_t> mChannelMasks;
    // From the codec frames' own headers; -1 where they were not counted.
    std::int64_t mCountedSamples = -1;
    std::uint32_t mCountedRate = 0;
    std::int32_t mAdtsHeaderBytes = 0;  // 7 when raw AAC is served with ADTS headers
    std::uint8_t mAdtsProfile = 0;
    std::uint8_t mAdtsRateIndex = 0;
    std::uint8_t mAdtsChannelConfig = 0;
    std::int64_t mTrackChoice = -1;
    std::vector<int> mAudioStreams;       // libavformat's indices of the audio streams, in order
    std::size_t mServedTrack = 0;         // of them, the one read
    std::size_t mBestTrack = 0;           // and libavformat's choice
    std::vector<std::int64_t> mFirstPts;  // per stream, from reading where there is no index
};
