#include "appleaudiotoolbox/ExtAudioFileReader.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "appleaudiotoolbox/ATReaderInternal.h"

namespace appleaudiotoolbox {

using detail::ReadProperty;

ExtAudioFileReader::~ExtAudioFileReader() {
    // Before the base class closes the AudioFile this wraps.
    if (extAudioFile) ExtAudioFileDispose(extAudioFile);
    extAudioFile = nullptr;
}

bool ExtAudioFileReader::PrepareDecoding(bool floatOutput, ATError& err) {
    // A second open: the wrapper of the first goes while the file it wraps is still open.
    if (extAudioFile) ExtAudioFileDispose(extAudioFile);
    extAudioFile = nullptr;

    if (!ATReader::PrepareDecoding(floatOutput, err)) return false;
    ExtAudioFileRef wrapped = nullptr;
    if (OSStatus st = ExtAudioFileWrapAudioFileID(audioFile, false, &wrapped); st != noErr) {
        err.kind = kATError_ExtAudioFileWrapAudioFileID;
        err.status = st;
        return false;
    }
    extAudioFile = wrapped;
    if (!extAudioFile) {
        err.kind = kATError_PropertyAccess;
        return false;
    }
    // The file's own data format replaces the converter's view of it.
    if (!ReadProperty(extAudioFile, kExtAudioFileProperty_FileDataFormat, &inputFormat,
                      sizeof inputFormat)
             .Report(err, kATError_PropertyAccess))
        return false;
    clientFormat = MakeClientFormat(inputFormat, floatOutput);

    UInt32 size = 0;
    Boolean writable = 0;
    if (OSStatus st = ExtAudioFileGetPropertyInfo(
            extAudioFile, kExtAudioFileProperty_ClientDataFormat, &size, &writable);
        st != noErr) {
        err.kind = kATError_PropertyAccess;
        err.status = st;
        return false;
    }
    if (!writable || size > sizeof clientFormat) return false;
    if (OSStatus st = ExtAudioFileSetProperty(extAudioFile, kExtAudioFileProperty_ClientDataFormat,
                                              size, &clientFormat);
        st != noErr) {
        err.kind = kATError_PropertyAccess;
        err.status = st;
        return false;
    }
    return true;
}

double ExtAudioFileReader::GetDuration() const {
    if (!extAudioFile) return 0.0;
    SInt64 frames = 0;
    if (!ReadProperty(extAudioFile, kExtAudioFileProperty_FileLengthFrames, &frames, sizeof frames)
             .Ok())
        return 0.0;
    const double rate = GetSampleRate();
    if (rate == 0.0) return 0.0;
    return static_cast<double>(frames) / rate;
}

bool ExtAudioFileReader::CanSeek() const {
    return openedByURL;
}

bool ExtAudioFileReader::ReadInterleaved(std::int64_t startFrame, std::int32_t& ioFrames,
                                         void* buffer, std::uint32_t bytesPerSample, ATError& err) {
    if (openedByURL && !SeekToFrame(startFrame, err)) return false;

    const std::uint32_t channels = GetChannelCount();
    const std::uint64_t bytesPerFrame = std::uint64_t{bytesPerSample} * channels;
    // One read describes its buffer in 32 bits.
    std::int32_t wanted = std::max(ioFrames, 0);
    if (bytesPerFrame != 0)
        wanted = static_cast<std::int32_t>(std::min<std::uint64_t>(
            wanted, std::numeric_limits<std::uint32_t>::max() / bytesPerFrame));
    AudioBuffer& out = outputBuffers.mBuffers[0];
    const auto bytesFor = [&](std::int64_t frames) {
        return static_cast<UInt32>(bytesPerFrame * static_cast<std::uint64_t>(frames));
    };
    out.mDataByteSize = bytesFor(wanted);
    out.mData = buffer;

    std::int32_t total = 0;
    while (wanted > 0) {
        const UInt32 asked = static_cast<UInt32>(wanted - total);
        UInt32 request = asked;
        const UInt32 offered = out.mDataByteSize;
        const OSStatus st = ExtAudioFileRead(extAudioFile, &request, &outputBuffers);
        if (st != noErr && st != kAudioConverterErr_BufferFull) {
            err.kind = kATError_ExtAudioFileRead;
            err.status = st;
            out.mDataByteSize = 0;
            out.mData = nullptr;
            return false;
        }
        request = std::min(request, asked);
        total += static_cast<std::int32_t>(request);
        if (request == 0) {
            endOfStream = true;
            break;
        }
        if (request < asked) {
            // The read set mDataByteSize to the bytes it delivered.
            out.mData =
                static_cast<std::uint8_t*>(out.mData) + std::min(out.mDataByteSize, offered);
            out.mDataByteSize = bytesFor(wanted - total);
        }
        if (total >= wanted) break;
    }
    readExtent = std::max(readExtent, startFrame + total);
    ioFrames = total;
    out.mDataByteSize = 0;
    out.mData = nullptr;
    return true;
}

bool ExtAudioFileReader::SeekToFrame(std::int64_t target, ATError& err) {
    SInt64 position = 0;
    if (OSStatus st = ExtAudioFileTell(extAudioFile, &position); st != noErr) {
        err.kind = kATError_ExtAudioFileRead;
        err.status = st;
        return false;
    }
    if (position == target) return true;

    // An unknown length refuses every seek; a failed query is noted but decides nothing.
    SInt64 length = 0;
    if (!extAudioFile) {
        err.kind = kATError_PropertyAccess;
    } else {
        UInt32 size = 0;
        Boolean writable = 0;
        if (OSStatus st = ExtAudioFileGetPropertyInfo(
                extAudioFile, kExtAudioFileProperty_FileLengthFrames, &size, &writable);
            st != noErr) {
            err.kind = kATError_PropertyAccess;
            err.status = st;
        } else if (size <= sizeof length) {
            if (OSStatus st2 = ExtAudioFileGetProperty(
                    extAudioFile, kExtAudioFileProperty_FileLengthFrames, &size, &length);
                st2 != noErr) {
                err.kind = kATError_PropertyAccess;
                err.status = st2;
                length = 0;
            }
        }
    }
    if (length <= target) {
        endOfStream = true;
        return false;
    }
    if (OSStatus st = ExtAudioFileSeek(extAudioFile, target); st != noErr) {
        err.kind = kATError_ExtAudioFileRead;
        err.status = st;
        return false;
    }
    endOfStream = false;
    if (OSStatus st = ExtAudioFileTell(extAudioFile, &position); st != noErr) {
        err.kind = kATError_ExtAudioFileRead;
        err.status = st;
        return false;
    }
    return position == target;
}

}  // namespace appleaudiotoolbox
