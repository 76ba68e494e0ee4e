#include "FileInfo.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Cli.h"
#include "Json.h"
#include "LibraryErrors.h"
#include "host/moxcore/String.h"
#include "host/moxmediatypes/ChannelLayout.h"

namespace divarado {

OpenedFile OpenFile(const std::string& path, const std::string& type) {
    OpenedFile file;
    file.path = path;
    std::string opened = path;
    if (path == "-") {
        file.copy = std::make_unique<InputCopy>();
        if (!file.copy->Make(type, file.error)) {
            file.result = DivaradoDudurIzudod::kResultFileOpenFailed;
            return file;
        }
        opened = file.copy->Path();
    }
    file.decoder = std::make_unique<DivaradoDudurIzudod::Decoder>();
    imFileInfoRec8 info{};
    TakeLibraryErrors();  // what earlier files left says nothing of this one
    file.result = file.decoder->Open(moxcore::string::UTF8to16(opened), &info);
    if (!file.Ok()) {
        file.error = "cannot open: " + ResultText(file.result) + ": " + ResultMeaning(file.result);
        file.error += WithLibraryErrors();
        return file;
    }

    DivaradoDudurIzudod::Decoder& decoder = *file.decoder;
    file.codecID = decoder.GetCodecID();
    file.codecDescription = moxcore::string::UTF16toStdString(decoder.GetCodecDescription());
    file.sampleRate = static_cast<int>(std::lround(info.sampleRate));
    file.sampleType = info.sampleType;
    file.channels = info.numChannels;
    file.durationFrames = info.audDuration;
    file.canSeek = (info.accessFlags & 1) == 0;
    file.bitsPerSample = static_cast<int>(decoder.GetSourceBitsPerSample());
    file.tracks = static_cast<int>(decoder.GetAudioTrackCount());
    struct stat st {};
    if (stat(opened.c_str(), &st) == 0 && file.Seconds() > 0)
        file.bitRate = std::llround(double(st.st_size) * 8 / file.Seconds());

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
    if (file.tracks > 1)
        out << "  audio tracks:   " << file.tracks << " (the first is read)\n";
}

std::string InfoJson(const OpenedFile& file) {
    Json json;
    json["schema"] = 1;
    json["path"] = file.path;
    json["result"] = file.result;
    if (!file.Ok()) {
        for (const char* key : {"codec_id", "codec_description", "sample_rate", "sample_type",
                                "bits_per_sample", "channels", "channel_layout", "duration_frames",
                                "duration_seconds", "bit_rate", "can_seek", "tracks"})
            json[key] = nullptr;
        json["error"] = file.error;
        return JsonLine(json);
    }
    json["codec_id"] = FourCharCode(file.codecID);
    json["codec_description"] = OneLine(file.codecDescription);
    json["sample_rate"] = file.sampleRate;
    json["sample_type"] = file.sampleType;
    json["bits_per_sample"] = file.bitsPerSample ? Json(file.bitsPerSample) : Json(nullptr);
    json["channels"] = file.channels;
    json["channel_layout"] = file.channelLabels;
    json["duration_frames"] = file.durationFrames;
    json["duration_seconds"] = file.Seconds();
    json["bit_rate"] = file.bitRate ? Json(file.bitRate) : Json(nullptr);
    json["can_seek"] = file.canSeek;
    json["tracks"] = file.tracks ? Json(file.tracks) : Json(nullptr);
    json["error"] = nullptr;
    return JsonLine(json);
}

}  // namespace divarado
