// The decoding engine against the scripted fake platform: scripts for files the reader opens,
// and a demuxer double whose answers a test sets.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "DivaradoDudurIzudod/Engine/ReaderSelection.h"
#include "FakePlatform.h"

namespace enginetest {

using fakeplatform::Fcc;

AudioStreamBasicDescription Pcm(double rate, UInt32 channels, UInt32 bits);
// A compressed format: no bits per channel, no bytes per frame.
AudioStreamBasicDescription Compressed(UInt32 formatID, double rate, UInt32 channels);

// A file of `format` that opens without complaint and holds `frames` decoded frames; with
// labels (CoreAudio channel labels) it carries that channel layout.
void ScriptFile(fakeplatform::FakePlatform& fake, const AudioStreamBasicDescription& format,
                SInt64 frames, const std::vector<UInt32>& labels = {});
// The platform lists `formats` for the file type `hint`.
void ListFormats(fakeplatform::FakePlatform& fake, UInt32 hint, std::vector<UInt32> formats);

// What a demuxer double does and what was done to it.
struct DemuxerScript {
    bool opens = false;
    std::uint32_t streamType = 0;
    bool seeks = true;
    boost::rational<long long> duration{0};
    std::vector<std::uint8_t> stream = std::vector<std::uint8_t>(4096, 0x5A);
    std::function<void()> onOpen;  // runs inside Open

    int created = 0;
    int opened = 0;
    int closed = 0;
    int destroyed = 0;
    std::vector<std::int64_t> seekTargets;
    int reads = 0;
};

class FakeDemuxer : public ExternalAudioDemuxer {
public:
    explicit FakeDemuxer(DemuxerScript& script) : mScript(script) { ++mScript.created; }
    ~FakeDemuxer() override { ++mScript.destroyed; }
    boost::rational<long long> GetDuration() override { return mScript.duration; }
    std::int64_t GetStreamSize() override { return std::int64_t(mScript.stream.size()); }
    std::uint32_t GetStreamType() override { return mScript.streamType; }
    bool ReadBytes(std::int64_t position, std::uint8_t* buffer, std::uint64_t count,
                   std::uint64_t* bytesRead) override;
    bool Open(const moxcore::UTF16String& path) override;
    void Close() override { ++mScript.closed; }
    bool Seek(std::int64_t position) override {
        mScript.seekTargets.push_back(position);
        return mScript.seeks;
    }
    bool IsEndOfStream() override { return false; }

private:
    DemuxerScript& mScript;
};

// Factories that make doubles of both demuxers.
struct Demuxers {
    DemuxerScript mainConcept;
    DemuxerScript ffmpeg;
    DivaradoDudurIzudod::DemuxerFactory Factory();
};

}  // namespace enginetest
