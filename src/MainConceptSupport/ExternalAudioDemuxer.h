// A container demuxer in front of the AudioToolbox reader: it opens a container AudioToolbox
// cannot read, chooses one audio stream and serves that stream's elementary bytes as a flat
// stream, position 0 being its first byte. Always held through a shared pointer to this type.
#pragma once

#include <cstdint>

#include <boost/rational.hpp>

#include "host/moxcore/String.h"

class ExternalAudioDemuxer {
public:
    virtual ~ExternalAudioDemuxer() {}

    // Seconds of the chosen stream, normalised.
    virtual boost::rational<long long> GetDuration() = 0;
    // Bytes of the elementary stream, as far as the demuxer knows them.
    virtual std::int64_t GetStreamSize() = 0;
    // The stream's code in the demuxer's own numbering.
    virtual std::uint32_t GetStreamType() = 0;
    // Up to count bytes from position. True: *bytesRead bytes are valid, fewer at the end of
    // the stream. False: the read failed and nothing is reported. Never throws.
    virtual bool ReadBytes(std::int64_t position, std::uint8_t* buffer, std::uint64_t count,
                           std::uint64_t* bytesRead) = 0;
    virtual bool Open(const moxcore::UTF16String& path) = 0;
    // Releases the container; safe to call again.
    virtual void Close() = 0;
    // Only 0 (back to the start of the stream) is used.
    virtual bool Seek(std::int64_t position) = 0;
    virtual bool IsEndOfStream() = 0;
};
