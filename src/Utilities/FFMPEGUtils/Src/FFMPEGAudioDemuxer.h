// The AVI demuxer: the audio packets' payloads of one audio stream (libavformat's best, or the
// track chosen), concatenated in index order, served as the elementary stream. Tried after
// the MPEG-2 demuxer; only ".avi" files.
#pragma once

#include <memory>
#include <vector>

#include "MainConceptSupport/DemuxedTracks.h"
#include "MainConceptSupport/ExternalAudioDemuxer.h"
#include "Utilities/FFMPEGUtils/Src/FFMPEGParser.h"

class FFMPEGAudioDemuxer : public ExternalAudioDemuxer, public DemuxedTracks {
public:
    FFMPEGAudioDemuxer() = default;
    ~FFMPEGAudioDemuxer() override = default;
    FFMPEGAudioDemuxer(const FFMPEGAudioDemuxer&) = delete;
    FFMPEGAudioDemuxer& operator=(const FFMPEGAudioDemuxer&) = delete;

    // Sample frames over the sample rate.
    boost::rational<long long> GetDuration() override;
    // The sum of the audio packets' payload sizes.
    std::int64_t GetStreamSize() override;
    // The libavcodec codec id of the audio stream; 0 when the file has none or did not open.
    std::uint32_t GetStreamType() override;
    bool ReadBytes(std::int64_t position, std::uint8_t* buffer, std::uint64_t count,
                   std::uint64_t* bytesRead) override;
    // True for every path whose extension is ".avi": the stream type then tells whether the
    // file holds usable audio.
    bool Open(const moxcore::UTF16String& path) override;
    void Close() override;
    bool Seek(std::int64_t) override { return true; }
    bool IsEndOfStream() override { return false; }

    void ChooseTrack(std::int64_t index) override { mChoice = index; }
    const std::vector<DemuxedTrack>& GetTracks() const override { return mTracks; }
    std::size_t GetServedTrack() const override {
        return mParser ? mParser->GetServedAudioTrack() : 0;
    }

    const FFMPEGParser* GetParser() const { return mParser; }

private:
    FFMPEGParser* mParser = nullptr;
    std::shared_ptr<FFMPEGParser> mParserOwner;
    std::int64_t mChoice = -1;
    std::vector<DemuxedTrack> mTracks;
};
