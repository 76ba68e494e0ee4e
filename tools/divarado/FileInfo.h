// A file opened with the Decoder as the host opens it (by path, with a file-information
// record), and what the host learns about its stream.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "DivaradoDudurIzudod/Decoder.h"
#include "Input.h"
#include "Tracks.h"

namespace divarado {

struct OpenedFile {
    std::string path;                 // as given ('-' for standard input)
    std::unique_ptr<InputCopy> copy;  // of standard input; outlives the decoder
    std::unique_ptr<DivaradoDudurIzudod::Decoder> decoder;
    int result = DivaradoDudurIzudod::kResultUnspecifiedError;
    std::string error;  // why the open failed, as reported
    std::string usage;  // a command line that asks what the file does not have (a --track)

    // Filled when result is 0.
    std::uint32_t codecID = 0;
    std::string codecDescription;  // UTF-8
    int sampleRate = 0;
    std::uint32_t sampleType = 0;  // the host's sample-type number
    std::uint32_t channels = 0;
    std::vector<std::uint32_t> channelLabels;  // host labels, in channel order
    std::string layoutName;
    std::int64_t durationFrames = 0;
    bool canSeek = false;
    int bitsPerSample = 0;     // of the source (PCM, FLAC, ALAC), else 0
    std::int64_t bitRate = 0;  // bit/s of the audio stream's packets, 0 when unknown
    Placement placement;       // its tracks, start and timecode

    double Seconds() const { return sampleRate > 0 ? double(durationFrames) / sampleRate : 0.0; }

    bool Ok() const { return result == DivaradoDudurIzudod::kResultSuccess; }
};

// path '-' is standard input, copied to a temporary file as options say. With a track, that
// track is read; one the file does not have fails the open, saying so in usage.
OpenedFile OpenFile(const std::string& path, const StdinOptions& options = {},
                    std::optional<std::uint32_t> track = std::nullopt);

// "8820 frames (0.200000 s)": a stream's length for a message.
std::string LengthText(const OpenedFile& file);
// A readable name of the codec ("AAC", "IMA ADPCM", "Microsoft ADPCM").
std::string CodecName(const OpenedFile& file);
// The code as JSON gives it: its four characters without the padding spaces, or
// "0x6D730011" when they are not all printable.
std::string CodecIdText(std::uint32_t code);

// The code as four characters, most significant byte first; bytes that are not printable
// ASCII show as '?'.
std::string FourCharCode(std::uint32_t code);
// "16-bit", "compressed", ... for a host sample-type number.
const char* SampleTypeName(std::uint32_t sampleType);

// The description as `info` prints it, several lines.
void PrintInfo(std::ostream& out, const OpenedFile& file);
// One JSON object, without a line break.
std::string InfoJson(const OpenedFile& file);
// Host channel labels as "100 101".
std::string LabelList(const std::vector<std::uint32_t>& labels);
// The description's line break (file type, then format) as " / ", as the text form shows it.
std::string OneLine(std::string text);

}  // namespace divarado
