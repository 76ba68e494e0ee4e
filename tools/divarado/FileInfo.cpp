#include "FileInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Cli.h"
#include "Json.h"
#include "host/moxcore/String.h"
#include "host/moxmediatypes/ChannelLayout.h"

namespace divarado {

OpenedFile OpenFile(const std::string& path) {
    OpenedFile file;
    file.path = path;
    file.decoder = std::make_unique<DivaradoDudurIzudod::Decoder>();
    imFileInfoRec8 info{};
    file.result = file.decoder->Open(moxcore::string::UTF8to16(path), &info);
    if (!file.Ok()) return file;

    DivaradoDudurIzudod::Decoder& decoder = *file.decoder;
    file.codecID = decoder.GetCodecID();
    file.codecDescription = moxcore::string::UTF16toStdString(decoder.GetCodecDescription());
    file.sampleRate = static_cast<int>(std::lround(info.sampleRate));
    file.sampleType = info.sampleType;
    file.channels = info.numChannels;
    file.durationFrames = info.audDuration;
    file.canSeek = (info.accessFlags & 1) == 0;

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

namespace {

// The description's line break (file type, then format) reads better as a separator.
std::string OneLine(const std::string& text) {
    std::string line;
    for (char c : text) {
        if (c == '\n')
            line += " / ";
        else
            line += c;
    }
    return line;
}

std::string Labels(const std::vector<std::uint32_t>& labels) {
    std::string text;
    for (std::uint32_t label : labels) {
        if (!text.empty()) text += ' ';
        text += std::to_string(label);
    }
    return text;
}

}  // namespace

void PrintInfo(std::ostream& out, const OpenedFile& file) {
    out << file.path << '\n';
    out << "  result:         " << ResultText(file.result) << '\n';
    if (!file.Ok()) return;
    char seconds[64];
    std::snprintf(seconds, sizeof seconds, "%.6f",
                  file.sampleRate > 0 ? double(file.durationFrames) / file.sampleRate : 0.0);
    out << "  codec:          '" << FourCharCode(file.codecID) << "' "
        << OneLine(file.codecDescription) << '\n';
    out << "  sample rate:    " << file.sampleRate << " Hz\n";
    out << "  sample type:    " << file.sampleType << " (" << SampleTypeName(file.sampleType)
        << ")\n";
    out << "  channels:       " << file.channels << '\n';
    out << "  channel layout: " << Labels(file.channelLabels) << " (" << file.layoutName << ")\n";
    out << "  duration:       " << file.durationFrames << " frames, " << seconds << " s\n";
    out << "  can seek:       " << (file.canSeek ? "yes" : "no") << '\n';
}

std::string InfoJson(const OpenedFile& file) {
    JsonObject json;
    json.Add("path", file.path);
    json.Add("result", file.result);
    if (file.Ok()) {
        json.Add("codec_id", FourCharCode(file.codecID));
        json.Add("codec_description", file.codecDescription);
        json.Add("sample_rate", file.sampleRate);
        json.Add("sample_type", file.sampleType);
        json.Add("channels", file.channels);
        json.Add("channel_layout", file.channelLabels);
        json.Add("duration_frames", file.durationFrames);
        json.Add("can_seek", file.canSeek);
    } else {
        for (const char* key : {"codec_id", "codec_description", "sample_rate", "sample_type",
                                "channels", "channel_layout", "duration_frames", "can_seek"})
            json.AddNull(key);
    }
    return json.Text();
}

}  // namespace divarado
