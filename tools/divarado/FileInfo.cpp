#include "FileInfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "Cli.h"
#include "Json.h"
#include "LibraryErrors.h"
#include "host/moxcore/String.h"
#include "host/moxmediatypes/ChannelLayout.h"

namespace divarado {

namespace {

// What the system says of a path that did not open as a file ("No such file or directory").
std::string SystemCause(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    close(fd);
    return "";
}

// Why a path that is no regular file cannot be the input, or empty.
std::string NotRegular(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return "";
    const char* what = S_ISFIFO(st.st_mode)   ? "a pipe (FIFO)"
                       : S_ISSOCK(st.st_mode) ? "a socket"
                                              : "a device";
    return std::string("cannot open: it is ") + what +
           ", and a path must name a regular file; '-' reads a pipe (- < " + path + ")";
}

// The platform recognises the containers the demuxers read, and refuses them itself: when it
// was one of those, the demuxer found no audio in it.
std::string DemuxedRefusal(std::string refusal) {
    constexpr std::string_view kNoReader = ", which no reader here opens";
    const std::size_t at = refusal.find(kNoReader);
    if (refusal.find("MPEG-2") != std::string::npos && at != std::string::npos)
        refusal.replace(at, kNoReader.size(), ", with no audio stream that the demuxer reads");
    return refusal;
}

// The failure's message: the result, what the system or the platform says of the cause.
std::string OpenFailure(int result, const std::string& opened) {
    using namespace DivaradoDudurIzudod;
    std::string text = "cannot open: " + ResultText(result) + ": " + ResultMeaning(result);
    // A missing file, a folder or one that opens but is no file: the system says which.
    if (result == kResultFileOpenFailed)
        if (const std::string cause = SystemCause(opened); !cause.empty()) text += ": " + cause;
    const std::string refusal = TakeOpenRefusal();
    if (result == kResultUnsupportedType && !refusal.empty())
        text += ": " + DemuxedRefusal(refusal);
    return text + WithLibraryErrors();
}

// How many tracks the file lists: the open decoder's, or, when the open of a track failed, those
// of an open of the file's default; nothing when that fails too.
std::optional<std::size_t> ListedTracks(const OpenedFile& file, const std::string& opened) {
    if (file.Ok()) return file.decoder->GetAudioTracks().size();
    DivaradoDudurIzudod::Decoder plain;
    imFileInfoRec8 info{};
    if (plain.Open(moxcore::string::UTF8to16(opened), &info) != 0) return std::nullopt;
    return plain.GetAudioTracks().size();
}

// A track the open did not read because the file does not have it (one that lists no tracks
// reads its one stream whatever is chosen): the usage error that says how many it has.
std::string TrackNotRead(const OpenedFile& file, const std::string& opened, std::uint32_t track) {
    using namespace DivaradoDudurIzudod;
    if (file.Ok() && file.decoder->GetSelectedAudioTrack() == track) return "";
    if (!file.Ok() && file.result != kResultGeneralError) return "";
    const std::optional<std::size_t> listed = ListedTracks(file, opened);
    if (!listed || (!file.Ok() && track < *listed)) return "";  // it failed for another reason
    return NoSuchTrack(file.path, track, *listed);
}

}  // namespace

OpenedFile OpenFile(const std::string& path, const StdinOptions& options,
                    std::optional<std::uint32_t> track) {
    OpenedFile file;
    file.path = path;
    std::string opened = path;
    TakeLibraryErrors();  // what earlier files left says nothing of this one
    TakeOpenRefusal();
    if (path == "-") {
        file.copy = std::make_unique<InputCopy>();
        if (!file.copy->Make(options, file.error)) {
            file.result = DivaradoDudurIzudod::kResultFileOpenFailed;
            return file;
        }
        opened = file.copy->Path();
    } else if (file.error = NotRegular(path); !file.error.empty()) {
        file.result = DivaradoDudurIzudod::kResultFileOpenFailed;
        return file;
    }
    file.decoder = std::make_unique<DivaradoDudurIzudod::Decoder>();
    if (track) file.decoder->SelectAudioTrack(*track);
    imFileInfoRec8 info{};
    TakeLibraryErrors();
    TakeOpenRefusal();
    file.result = file.decoder->Open(moxcore::string::UTF8to16(opened), &info);
    if (!file.Ok()) file.error = OpenFailure(file.result, opened);
    if (track) file.usage = TrackNotRead(file, opened, *track);
    if (!file.usage.empty()) {
        file.result = DivaradoDudurIzudod::kResultGeneralError;
        file.error = file.usage;
    }
    if (!file.Ok()) return file;

    DivaradoDudurIzudod::Decoder& decoder = *file.decoder;
    file.codecID = decoder.GetCodecID();
    file.codecDescription = moxcore::string::UTF16toStdString(decoder.GetCodecDescription());
    file.sampleRate = static_cast<int>(std::lround(info.sampleRate));
    file.sampleType = info.sampleType;
    file.channels = info.numChannels;
    file.durationFrames = info.audDuration;
    file.canSeek = (info.accessFlags & 1) == 0;
    file.bitsPerSample = static_cast<int>(decoder.GetSourceBitsPerSample());
    file.placement = DescribePlacement(decoder);
    file.bitRate = decoder.GetAudioBitRate();

    imGetAudioChannelLayoutRec layoutRec{};
    if (decoder.OnGetAudioChannelLayout(&layoutRec) == DivaradoDudurIzudod::kResultSuccess) {
        const std::uint32_t shown =
            std::min<std::uint32_t>(file.channels, kTkMaxAudioChannelLabels);
        file.channelLabels.assign(layoutRec.channelLabels, layoutRec.channelLabels + shown);
    }
    moxmediatypes::AudioFormat format;
    decoder.GetAudioFormat(format);
    file.layoutName = moxcore::string::UTF16toStdString(
        moxmediatypes::AudioChannelLayoutDescription(format.GetChannelLayout()));
    return file;
}

std::string LengthText(const OpenedFile& file) {
    char seconds[64];
    std::snprintf(seconds, sizeof seconds, "%.6f", file.Seconds());
    return std::to_string(file.durationFrames) + " frames (" + seconds + " s)";
}

std::string CodecName(const OpenedFile& file) {
    // The library's name of the data format follows the file type's in its description.
    const std::size_t line = file.codecDescription.rfind('\n');
    const std::string format =
        line == std::string::npos ? file.codecDescription : file.codecDescription.substr(line + 1);
    return file.codecID == 0x6C70636D ? "PCM " + format : format;  // 'lpcm'
}

std::string CodecIdText(std::uint32_t code) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        const std::uint32_t c = (code >> shift) & 0xFF;
        if (c < 0x20 || c >= 0x7F) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08X", code);
            return hex;
        }
    }
    std::string text = FourCharCode(code);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string FourCharCode(std::uint32_t code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((code >> shift) & 0xFF);
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return text;
}

const char* SampleTypeName(std::uint32_t sampleType) {
    switch (sampleType) {
        case kTkSampleType_8Bit:
            return "8-bit";
        case kTkSampleType_16Bit:
            return "16-bit";
        case kTkSampleType_24Bit:
            return "24-bit";
        case kTkSampleType_32Float:
            return "32-bit";
        case kTkSampleType_64Float:
            return "64-bit";
        case kTkSampleType_Compressed:
            return "compressed";
        default:
            return "unknown";
    }
}

std::string LabelList(const std::vector<std::uint32_t>& labels) {
    std::string text;
    for (std::uint32_t label : labels) {
        if (!text.empty()) text += ' ';
        text += std::to_string(label);
    }
    return text;
}

std::string OneLine(std::string text) {
    for (std::size_t at; (at = text.find('\n')) != std::string::npos;) text.replace(at, 1, " / ");
    return text;
}

void PrintInfo(std::ostream& out, const OpenedFile& file) {
    out << file.path << '\n';
    out << "  result:         " << ResultText(file.result) << '\n';
    if (!file.Ok()) return;
    char seconds[64];
    std::snprintf(seconds, sizeof seconds, "%.6f", file.Seconds());
    out << "  codec:          '" << FourCharCode(file.codecID) << "' "
        << OneLine(file.codecDescription) << '\n';
    out << "  sample rate:    " << file.sampleRate << " Hz\n";
    out << "  sample type:    " << file.sampleType << " (" << SampleTypeName(file.sampleType)
        << ")\n";
    if (file.bitsPerSample) out << "  bit depth:      " << file.bitsPerSample << " bits\n";
    out << "  channels:       " << file.channels << '\n';
    out << "  channel layout: " << LabelList(file.channelLabels) << " (" << file.layoutName
        << ")\n";
    out << "  duration:       " << file.durationFrames << " frames, " << seconds << " s\n";
    if (file.bitRate) out << "  bit rate:       " << (file.bitRate + 500) / 1000 << " kbit/s\n";
    out << "  can seek:       " << (file.canSeek ? "yes" : "no") << '\n';
    PrintPlacement(out, file);
}

namespace {

// The keys that describe an opened file's audio, in their order.
Json Description(const OpenedFile& file) {
    Json json;
    json["codec_id"] = CodecIdText(file.codecID);
    json["codec_name"] = CodecName(file);
    json["codec_description"] = OneLine(file.codecDescription);
    json["sample_rate"] = file.sampleRate;
    json["sample_type"] = file.sampleType;
    json["bits_per_sample"] = file.bitsPerSample ? Json(file.bitsPerSample) : Json(nullptr);
    json["channels"] = file.channels;
    json["channel_layout"] = file.channelLabels;
    json["channel_layout_name"] = file.layoutName;
    json["duration_frames"] = file.durationFrames;
    json["duration_seconds"] = file.Seconds();
    AddStartJson(json, file);
    json["bit_rate"] = file.bitRate ? Json(file.bitRate) : Json(nullptr);
    json["can_seek"] = file.canSeek;
    AddTracksJson(json, file);
    return json;
}

}  // namespace

std::string InfoJson(const OpenedFile& file) {
    Json json;
    json["schema"] = 3;
    json["path"] = file.path;
    json["result"] = file.result;
    // A file that did not open has the same keys, each null.
    const Json description = Description(file);
    for (const auto& [key, value] : description.items())
        json[key] = file.Ok() ? value : Json(nullptr);
    json["error"] = file.Ok() ? Json(nullptr) : Json(file.error);
    return JsonLine(json);
}

}  // namespace divarado
