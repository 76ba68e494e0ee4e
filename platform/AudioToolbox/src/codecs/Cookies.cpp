#include "codecs/Cookies.h"

#include <cstring>

#include "codecs/CodecInfo.h"
#include "formats/Adts.h"
#include "formats/AudioSpecificConfig.h"
#include "formats/Bits.h"
#include "formats/EsDescriptor.h"
#include "formats/Flac.h"
#include "formats/Xiph.h"

namespace ddat {
namespace {

constexpr size_t kAlacConfigSize = 24;

bool AacConfig(const AudioStreamBasicDescription& f, const uint8_t* cookie, size_t size,
               std::vector<uint8_t>& config) {
    const uint8_t* info = nullptr;
    size_t infoSize = 0;
    AudioSpecificConfig asc;
    if (size > 0 && FindDecoderSpecificInfo(cookie, size, info, infoSize)) {
        if (!ParseAudioSpecificConfig(info, infoSize, asc)) return false;
        config.assign(info, info + infoSize);
        return true;
    }
    if (size > 0) {
        if (!ParseAudioSpecificConfig(cookie, size, asc)) return false;
        config.assign(cookie, cookie + size);
        return true;
    }
    // No cookie: describe plain AAC LC from the stream description.
    const unsigned index = Mpeg4RateIndex(static_cast<uint32_t>(f.mSampleRate + 0.5));
    if (index == 15 || f.mChannelsPerFrame == 0 || f.mChannelsPerFrame > 8) return false;
    const unsigned channelConfig = f.mChannelsPerFrame == 8 ? 7 : f.mChannelsPerFrame;
    if (channelConfig == 7 && f.mChannelsPerFrame != 8) return false;
    config = MakeAudioSpecificConfig(kMPEG4Object_AAC_LC, index, channelConfig);
    return true;
}

bool AlacConfig(const uint8_t* cookie, size_t size, std::vector<uint8_t>& config) {
    const uint8_t* body = nullptr;
    if (size == kAlacConfigSize) {
        body = cookie;
    } else if (size == kAlacConfigSize + 4 && ReadBE32(cookie) == 0) {
        body = cookie + 4;  // 'alac' box contents: version and flags first
    } else {
        // Boxes: 'frma', then 'alac' (size, type, version and flags, config), then a terminator.
        size_t at = 0;
        while (at + 8 <= size) {
            const uint32_t box = ReadBE32(cookie + at);
            if (box < 8 || box > size - at) break;
            if (std::memcmp(cookie + at + 4, "alac", 4) == 0 && box >= 12 + kAlacConfigSize) {
                body = cookie + at + 12;
                break;
            }
            at += box;
        }
    }
    if (!body) return false;
    static constexpr uint8_t kHeader[12] = {0, 0, 0, 36, 'a', 'l', 'a', 'c', 0, 0, 0, 0};
    config.assign(kHeader, kHeader + 12);
    config.insert(config.end(), body, body + kAlacConfigSize);
    return true;
}

bool FlacConfig(const uint8_t* cookie, size_t size, std::vector<uint8_t>& config) {
    const uint8_t* body = nullptr;
    auto blockAt = [&](size_t at) {
        return size >= at + 4 + kFlacStreamInfoSize && (cookie[at] & 0x7F) == 0 &&
               ReadBE24(cookie + at + 1) >= kFlacStreamInfoSize;
    };
    if (size == kFlacStreamInfoSize)
        body = cookie;
    else if (size >= 4 && std::memcmp(cookie, "fLaC", 4) == 0 && blockAt(4))
        body = cookie + 8;
    else if (size >= 4 && ReadBE32(cookie) == 0 && blockAt(4))
        body = cookie + 8;  // 'dfLa' contents
    else if (blockAt(0))
        body = cookie + 4;
    FlacStreamInfo info;
    if (!body || !ParseFlacStreamInfo(body, kFlacStreamInfoSize, info)) return false;
    config.assign(body, body + kFlacStreamInfoSize);
    return true;
}

// The identification, comment and setup headers, Xiph-laced, as the decoder takes them; the
// first and last must parse.
bool VorbisConfig(const uint8_t* cookie, size_t size, std::vector<uint8_t>& config) {
    std::vector<std::span<const uint8_t>> headers;
    VorbisInfo info;
    if (size == 0 || !SplitXiphLacing({cookie, size}, &headers) || headers.size() != 3 ||
        !ParseVorbisIdentification(headers[0], &info) || !ParseVorbisModes(headers[2], &info))
        return false;
    config.assign(cookie, cookie + size);
    return true;
}

// "OpusHead" as the decoder takes it: its channel mapping says how the streams are coupled.
bool OpusConfig(const uint8_t* cookie, size_t size, std::vector<uint8_t>& config) {
    OpusHead head;
    if (size == 0) return true;  // mono or stereo of one stream
    if (!ParseOpusHead({cookie, size}, &head)) return false;
    config.assign(cookie, cookie + size);
    return true;
}

}  // namespace

unsigned Mpeg4RateIndex(uint32_t rate) {
    for (unsigned i = 0; i < 13; ++i)
        if (Mpeg4SampleRate(i) == rate) return i;
    return 15;
}

bool DecoderConfigFromCookie(const AudioStreamBasicDescription& format, const uint8_t* cookie,
                             size_t size, std::vector<uint8_t>& config) {
    config.clear();
    const CodecInfo* info = FindCodecInfo(format.mFormatID);
    switch (info ? info->cookie : CookieKind::kNone) {
        case CookieKind::kEsds:
            return AacConfig(format, cookie, size, config);
        case CookieKind::kAlac:
            return AlacConfig(cookie, size, config);
        case CookieKind::kFlac:
            return FlacConfig(cookie, size, config);
        case CookieKind::kXiph:
            return VorbisConfig(cookie, size, config);
        case CookieKind::kOpus:
            return OpusConfig(cookie, size, config);
        case CookieKind::kNone:
            break;
    }
    return true;  // configured by the stream itself
}

}  // namespace ddat
