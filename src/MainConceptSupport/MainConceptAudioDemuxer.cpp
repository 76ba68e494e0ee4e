#include "MainConceptSupport/MainConceptAudioDemuxer.h"

#include <algorithm>

#include "AVCHDUtils/AVCHDUtils.h"
#include "MainConceptSupport/MCCallbacks.h"
#include "MainConceptSupport/MCSettings.h"
#include "MainConceptSupport/StagingBufStream.h"
#include "Utilities/Trace/TraceSite.h"
#include "host/Orv/File.h"
#include "host/moxaccelerate/Utility.h"

namespace MainConceptSupport {

namespace {

constexpr long long kTicksPerSecond = 27000000;

}  // namespace

MainConceptAudioDemuxer::MainConceptAudioDemuxer() {
    InitializeDemuxSettings(mSettings);
}

MainConceptAudioDemuxer::~MainConceptAudioDemuxer() {
    Close();
}

boost::rational<long long> MainConceptAudioDemuxer::GetDuration() {
    const long long ticks = mStreamFormat.duration;
    return boost::rational<long long>(ticks, kTicksPerSecond);
}

std::int64_t MainConceptAudioDemuxer::GetStreamSize() {
    return mEndSize != 0 ? static_cast<std::int64_t>(mEndSize) : mFileInfo.container_size;
}

std::uint32_t MainConceptAudioDemuxer::GetStreamType() {
    return mStreamFormat.format;
}

std::uint32_t MainConceptAudioDemuxer::GetChunkCapacity() const {
    return mStaging ? mStaging->chunk_size(mStaging.get()) : 0;
}

bool MainConceptAudioDemuxer::Open(const moxcore::UTF16String& path) {
    // A demuxer opened before lets go of that container first.
    if (mHandle || mStaging || mSpannedFile) Close();
    mPath = path;
    if (mPath.empty()) return false;

    SetExternalIO(mSettings, nullptr);
    // A clip that cannot be read is not opened in its recording's place.
    if (AVCHDUtils::IsAVCHDFile(mPath) && Readable(mPath)) {
        moxcore::Vector<moxcore::UTF16String> files;
        AVCHDUtils::GetSpannedFiles(mPath, files);
        KeepReadableClips(files);
        // A clip its playlist names alone is read directly.
        if (files.size() >= 2) {
            mSpannedFile = std::make_unique<AVCHDUtils::SpannedFile>(files);
            SetExternalIO(mSettings, mSpannedFile.get());
            if (OpenContainer()) return true;
            // The recording cannot be read as one: the clip still can be, alone.
            DD_TRACE("MCCallback", moxcore::debug::kTraceLevel_Info,
                     "the AVCHD recording cannot be read whole; its clip " +
                         moxcore::string::UTF16toStdString(mPath) + " is read alone");
            Close();
            SetExternalIO(mSettings, nullptr);
        }
    }
    return OpenContainer();
}

bool MainConceptAudioDemuxer::Readable(const moxcore::UTF16String& file) {
    Orv::File probe;
    return !Orv::Failed(probe.Create(file, Orv::kAccess_Read, Orv::kShare_Read,
                                     Orv::kDisposition_OpenExisting, Orv::kAttribute_Normal,
                                     false));
}

void MainConceptAudioDemuxer::KeepReadableClips(moxcore::Vector<moxcore::UTF16String>& files) {
    moxcore::Vector<moxcore::UTF16String> kept;
    for (const moxcore::UTF16String& file : files) {
        if (!Readable(file)) {
            // Missing, unreadable or no regular file: the others play on without it.
            DD_TRACE("MCCallback", moxcore::debug::kTraceLevel_Info,
                     "AVCHD clip " + moxcore::string::UTF16toStdString(file) +
                         " cannot be read and is left out of the recording");
            continue;
        }
        kept.push_back(file);
    }
    files.swap(kept);
}

bool MainConceptAudioDemuxer::OpenContainer() {
    mHandle = mp2DemuxNew(GetCallbackRecord(), nullptr, &mSettings);
    if (!mHandle) return false;
    if (mp2DemuxOpen(mHandle, 0, moxcore::string::UTF16toStdString(mPath).c_str()) != 0)
        return false;
    if (mp2DemuxGetFileInfo(mHandle, &mFileInfo) != 0 || mFileInfo.program_count < 1) return false;
    if (!ListStreams()) return false;

    mParserId = mp2DemuxNewParser(mHandle, &mParserSettings);
    if (mParserId == 0) return false;

    mStaging = CreateStagingBufStream(StagingCapacity(mFileInfo.buffer_size));
    if (!mStaging) return false;

    mAddStream.program_index = mProgramIndex;
    mAddStream.stream_index = mStreamIndex;
    mAddStream.output = mStaging.get();
    if (mp2DemuxAddStream(mHandle, mParserId, &mAddStream) != 0) return false;
    return Seek(0);
}

bool MainConceptAudioDemuxer::ListStreams() {
    std::vector<ProgramRecords> programs;
    bool wanted = false;
    for (std::int32_t program = 0; program < mFileInfo.program_count; ++program) {
        ProgramRecords records;
        // Only before the stream choice has found its stream does an unreadable programme
        // fail the open; after it, the list ends there.
        if (mp2DemuxGetProgramInfo(mHandle, &records.info, program) != 0) {
            if (wanted) break;
            return false;
        }
        for (std::int32_t stream = 0; stream < records.info.stream_count; ++stream) {
            // An unreadable stream ends its programme only.
            mp2dmux_stream_format format{};
            if (mp2DemuxGetStreamFormat(mHandle, &format, program, stream) != 0) break;
            wanted = wanted || IsWantedAudio(format.format);
            records.streams.push_back(format);
        }
        programs.push_back(std::move(records));
    }
    mTracks = ListTracks(programs);
    mServed = 0;
    if (mTracks.tracks.empty() || !mTracks.tracks[0].isDefault) {
        mStreamFormat = mp2dmux_stream_format{};
        return false;
    }
    // A choice the container does not have leaves the default: the caller sees which it got.
    if (mChoice >= 0 && std::uint64_t(mChoice) < mTracks.tracks.size())
        mServed = std::size_t(mChoice);
    const TrackPlace place = mTracks.places[mServed];
    mProgramIndex = place.program;
    mStreamIndex = place.stream;
    mProgramInfo = programs[std::size_t(place.program)].info;
    mStreamFormat = programs[std::size_t(place.program)].streams[std::size_t(place.stream)];
    return true;
}

void MainConceptAudioDemuxer::Close() {
    // The library lets go of the staging stream and of the clip files before they go.
    if (mHandle) {
        mp2DemuxClose(mHandle);
        mp2DemuxFree(mHandle);
        mHandle = nullptr;
    }
    mStaging.reset();
    mAddStream.output = nullptr;
    mChunkBase = 0;
    mEndSize = 0;
    mEndOfStream = true;
    mSpannedFile.reset();
    SetExternalIO(mSettings, nullptr);
    mTracks = ListedTracks();
    mServed = 0;
}

bool MainConceptAudioDemuxer::Seek(std::int64_t position) {
    if (!mHandle) return false;
    const std::int32_t r = mp2DemuxSeekPos(mHandle, mParserId, position);
    if (mStaging) EmptyStaging(mStaging.get());
    mChunkBase = 0;
    if (r == MP2DMUX_OK) {
        mEndOfStream = false;
        return true;
    }
    if (r == MP2DMUX_AT_END) {
        mEndOfStream = true;
        return true;
    }
    return false;
}

std::uint64_t MainConceptAudioDemuxer::Staged() const {
    return mStaging ? StagedBytes(mStaging.get()) : 0;
}

void MainConceptAudioDemuxer::Serve(std::uint64_t& offset, std::uint8_t* buffer,
                                    std::uint64_t count, std::uint64_t& done) {
    const std::uint64_t staged = Staged();
    if (offset < staged) {
        const std::uint64_t n = std::min(staged - offset, count - done);
        moxaccelerate::utility::Copy(n, StagedData(mStaging.get()) + offset, buffer + done);
        done += n;
        offset += n;
    }
    // Only a chunk whose every byte has been taken is retired: nothing staged is lost.
    if (staged > 0 && offset == staged) {
        mChunkBase += staged;
        EmptyStaging(mStaging.get());
        offset = 0;
    }
}

bool MainConceptAudioDemuxer::ReadBytes(std::int64_t position, std::uint8_t* buffer,
                                        std::uint64_t count, std::uint64_t* bytesRead) {
    if (bytesRead) *bytesRead = 0;
    if (count == 0) return true;
    if (!mHandle || !mStaging || !buffer || position < 0) return false;
    // Bytes before the chunk have been handed on and are gone (short of a rewind).
    if (static_cast<std::uint64_t>(position) < mChunkBase) return false;

    const std::uint64_t capacity = GetChunkCapacity();
    std::uint64_t offset = static_cast<std::uint64_t>(position) - mChunkBase;
    std::uint64_t done = 0;
    auto finish = [&](bool padded) {
        // The end of the stream: the rest of the buffer is silence-safe zeros.
        if (padded) moxaccelerate::utility::Zero(count - done, buffer + done);
        if (bytesRead) *bytesRead = done;
        return true;
    };
    for (;;) {
        Serve(offset, buffer, count, done);
        if (done >= count) return finish(false);
        if (mEndOfStream) {
            // The stream's last bytes still count; only a read with nothing left fails.
            if (done == 0) return false;
            return finish(true);
        }
        // The chunk fills only up to its capacity and moves on only once taken in full.
        if (offset >= capacity) return false;
        const std::int32_t r = mp2DemuxPush(mHandle, mParserId);
        if (r < 0) return false;
        if (r == MP2DMUX_OK) {
            Serve(offset, buffer, count, done);
            mEndSize = mChunkBase + Staged();
            mEndOfStream = true;
            return finish(true);
        }
    }
}

}  // namespace MainConceptSupport
