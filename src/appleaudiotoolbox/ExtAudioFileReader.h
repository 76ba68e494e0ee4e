// The reader the decoder uses: opens and prepares like ATReader, then decodes, measures and
// (for files opened by path) seeks through an ExtAudioFile over the same AudioFile.
#pragma once

#include <AudioToolbox/ExtendedAudioFile.h>

#include "appleaudiotoolbox/ATReader.h"

namespace appleaudiotoolbox {

class ExtAudioFileReader : public ATReader {
public:
    ExtAudioFileReader() = default;
    ~ExtAudioFileReader() override;

    // Frames of the file over its sample rate; 0.0 when either is unknown.
    double GetDuration() const override;
    // Seeks to startFrame first when the file was opened by path; a callback stream is read
    // strictly in order. A start at or past the end fails and sets the end-of-stream flag.
    bool ReadInterleaved(std::int64_t startFrame, std::int32_t& ioFrames, void* buffer,
                         std::uint32_t bytesPerSample, ATError& err) override;
    bool CanSeek() const override;

protected:
    bool PrepareDecoding(bool floatOutput, ATError& err) override;

    ExtAudioFileRef extAudioFile = nullptr;

private:
    bool SeekToFrame(std::int64_t target, ATError& err);
};

}  // namespace appleaudiotoolbox
