// The MPEG-2 program / transport stream demuxer (AVCHD recordings that span several clip
// files included): the first audio stream of the container, or the track chosen, served as a
// flat elementary stream from the bytes the demux library pushes into one staging chunk.
#pragma once

#include <cstdint>
#include <memory>

#include <boost/shared_ptr.hpp>
#include <mcdemux/mcdemux.h>

#include "AVCHDUtils/SpannedFile.h"
#include "MainConceptSupport/DemuxedTracks.h"
#include "MainConceptSupport/ExternalAudioDemuxer.h"
#include "MainConceptSupport/MainConceptTracks.h"

namespace MainConceptSupport {

class MainConceptAudioDemuxer : public ExternalAudioDemuxer, public DemuxedTracks {
public:
    MainConceptAudioDemuxer();
    ~MainConceptAudioDemuxer() override;
    MainConceptAudioDemuxer(const MainConceptAudioDemuxer&) = delete;
    MainConceptAudioDemuxer& operator=(const MainConceptAudioDemuxer&) = delete;

    // Ticks of the 27 MHz clock over 27000000.
    boost::rational<long long> GetDuration() override;
    // The container's size until the end of the stream has been met, its exact size after.
    std::int64_t GetStreamSize() override;
    std::uint32_t GetStreamType() override;
    // Sequential reads of any size are served in full. A read before the staging chunk's base
    // (bytes already handed on) or beyond what the chunk can ever hold fails at once.
    bool ReadBytes(std::int64_t position, std::uint8_t* buffer, std::uint64_t count,
                   std::uint64_t* bytesRead) override;
    bool Open(const moxcore::UTF16String& path) override;
    void Close() override;
    bool Seek(std::int64_t position) override;
    bool IsEndOfStream() override { return mEndOfStream; }

    void ChooseTrack(std::int64_t index) override { mChoice = index; }
    const std::vector<DemuxedTrack>& GetTracks() const override { return mTracks.tracks; }
    std::size_t GetServedTrack() const override { return mServed; }

    // For tests: the clip sequence in use (null when the file is read directly), the chunk.
    AVCHDUtils::SpannedFile* GetSpannedFile() const { return mSpannedFile.get(); }
    std::uint64_t GetChunkBase() const { return mChunkBase; }
    std::uint32_t GetChunkCapacity() const;

private:
    // The library's open, stream choice, parser and staging stream for mPath.
    bool OpenContainer();
    // The records of every programme (up to one the library cannot describe) and the tracks
    // they hold; false where the library's answers fail the open.
    bool ListStreams();
    // Leaves out the clips of a recording that cannot be opened for reading.
    static void KeepReadableClips(moxcore::Vector<moxcore::UTF16String>& files);
    static bool Readable(const moxcore::UTF16String& file);
    std::uint64_t Staged() const;
    // Copies what the chunk holds from *offset on, and retires the chunk once every staged
    // byte has been taken.
    void Serve(std::uint64_t& offset, std::uint8_t* buffer, std::uint64_t count,
               std::uint64_t& done);

    moxcore::UTF16String mPath;
    std::int32_t mProgramIndex = 0;
    std::int32_t mStreamIndex = 0;
    std::uint32_t mParserId = 0;
    mp2dmux_file_info mFileInfo{};
    mp2dmux_program_info mProgramInfo{};
    mp2dmux_stream_format mStreamFormat{};
    mp2dmux_settings mSettings{};
    mp2dmux_parser_settings mParserSettings{};
    mp2dmux_add_stream mAddStream{};
    mp2dmux_handle mHandle = nullptr;
    boost::shared_ptr<bufstream> mStaging;
    std::uint64_t mChunkBase = 0;  // stream position of the chunk's first byte
    std::uint64_t mEndSize = 0;    // exact stream size, 0 until the input is exhausted
    bool mEndOfStream = false;
    std::unique_ptr<AVCHDUtils::SpannedFile> mSpannedFile;
    std::int64_t mChoice = -1;
    ListedTracks mTracks;
    std::size_t mServed = 0;
};

}  // namespace MainConceptSupport
