/*
 * Picks a handler by the format's cookie kind, and that handler finds the useful bytes inside
 * whatever wrapping the cookie has, checks them and writes the configuration. AAC, FLAC and Vorbis
 * bytes are parsed as a check and then copied unchanged, while ALAC gets a new box header and Opus
 * is parsed into fields and written out again. AAC and Opus can also work from the stream
 * description when the cookie is empty. The functions share no mutable state; the output vector is
 * cleared before a handler runs, and false means its contents are not to be used.
 */
#include "codecs/Cookies.h"

#include <cstring>

#include "codecs/CodecInfo.h"
#include "core/ByteCursor.h"
#include "formats/Adts.h"
#include "formats/AudioSpecificConfig.h"
#include "core/Bytes.h"
#include "formats/EsDescriptor.h"
#include "formats/Flac.h"
#include "formats/Xiph.h"

namespace ddat {
namespace {

constexpr size_t kAlacConfigSize = 24;

// The descriptor search goes first, and the whole cookie is tried as a bare configuration only
// when that finds nothing. A descriptor whose contents do not parse fails at once, without the
// second try.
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
    // Index 15 is the escape for a rate outside the MPEG-4 table, which this path does not write.
    if (index == 15 || f.mChannelsPerFrame == 0 || f.mChannelsPerFrame > 8) return false;
    // Configurations 1 to 6 equal their channel count but 7 means eight channels, so 8 becomes 7.
    // A count of seven would also give 7 and be announced as eight, so the next line refuses it.
    const unsigned channelConfig = f.mChannelsPerFrame == 8 ? 7 : f.mChannelsPerFrame;
    if (channelConfig == 7 && f.mChannelsPerFrame != 8) return false;
    config = MakeAudioSpecificConfig(kMPEG4Object_AAC_LC, index, channelConfig);
    return true;
}

bool AlacConfig(const uint8_t* cookie, size_t size, std::vector<uint8_t>& config) {
    const uint8_t* body = nullptr;
    if (size == kAlacConfigSize) {
        body = cookie;
    } else if (size == kAlacConfigSize + 4 && LoadBE32(cookie) == 0) {
        body = cookie + 4;  // 'alac' box contents: version and flags first
    } else {
        // Boxes: 'frma', then 'alac' (size, type, version and flags, config), then a terminator.
        size_t at = 0;
        while (at + 8 <= size) {
            const uint32_t box = LoadBE32(cookie + at);
            // A size under 8 could stall the walk or land it inside a header, and one beyond the
            // bytes left would overrun; either ends the search.
            if (box < 8 || box > size - at) break;
            // The 12 bytes are size, type, and version and flags, so a box needs at least 36 to
            // hold the whole configuration.
            if (std::memcmp(cookie + at + 4, "alac", 4) == 0 && box >= 12 + kAlacConfigSize) {
                body = cookie + at + 12;
                break;
            }
            at += box;
        }
    }
    if (!body) return false;
    // The size field counts the header too: 12 + 24 = 36. Every accepted form of the cookie thus
    // leaves as the same box.
    static constexpr uint8_t kHeader[12] = {0, 0, 0, 36, 'a', 'l', 'a', 'c', 0, 0, 0, 0};
    config.assign(kHeader, kHeader + 12);
    config.insert(config.end(), body, body + kAlacConfigSize);
    return true;
}

bool FlacConfig(const uint8_t* cookie, size_t size, std::vector<uint8_t>& config) {
    const uint8_t* body = nullptr;
    // True when a metadata block header at this offset announces STREAMINFO (type 0, once the
    // last-block bit is masked off) and the body fits. The size test comes first, so a short
    // cookie is never read: at offset 4 it takes 4 + 4 + 34 = 42 bytes.
    auto blockAt = [&](size_t at) {
        return size >= at + 4 + kFlacStreamInfoSize && (cookie[at] & 0x7F) == 0 &&
               LoadBE24(cookie + at + 1) >= kFlacStreamInfoSize;
    };
    if (size == kFlacStreamInfoSize)
        body = cookie;
    else if (size >= 4 && std::memcmp(cookie, "fLaC", 4) == 0 && blockAt(4))
        body = cookie + 8;
    else if (size >= 4 && LoadBE32(cookie) == 0 && blockAt(4))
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
    // The laced cookie is split only to check it; the decoder gets it still laced.
    if (size == 0 || !SplitXiphLacing({cookie, size}, &headers) || headers.size() != 3 ||
        !ParseVorbisIdentification(headers[0], &info) || !ParseVorbisModes(headers[2], &info))
        return false;
    config.assign(cookie, cookie + size);
    return true;
}

constexpr uint8_t kOpusHeadMagic[8] = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd'};

bool OpusConfig(const AudioStreamBasicDescription& f, const uint8_t* cookie, size_t size,
                std::vector<uint8_t>& config) {
    OpusHeader h;
    if (size > 0) {
        if (!ParseOpusHeader(cookie, size, &h)) return false;
    } else {
        // No header: one stream of one or two channels, as the description says.
        if (f.mChannelsPerFrame == 0 || f.mChannelsPerFrame > 2) return false;
        h.channels = uint8_t(f.mChannelsPerFrame);
        h.coupledStreams = h.channels == 2 ? 1 : 0;
    }
    config.assign(kOpusHeadMagic, kOpusHeadMagic + 8);
    const uint16_t gain = uint16_t(h.outputGain);
    // Multi-byte fields are little-endian here, whichever byte order the cookie had. With the
    // magic this makes 19 bytes, a complete header for family 0.
    const uint8_t fields[11] = {1,
                                h.channels,
                                0,
                                0,  // version, channels, no pre-skip
                                uint8_t(h.inputRate),
                                uint8_t(h.inputRate >> 8),
                                uint8_t(h.inputRate >> 16),
                                uint8_t(h.inputRate >> 24),
                                uint8_t(gain),
                                uint8_t(gain >> 8),
                                h.mappingFamily};
    config.insert(config.end(), fields, fields + sizeof fields);
    // Other families carry a table: six channels add 2 + 6 bytes, 27 in all.
    if (h.mappingFamily != 0) {
        config.push_back(h.streams);
        config.push_back(h.coupledStreams);
        config.insert(config.end(), h.mapping, h.mapping + h.channels);
    }
    return true;
}

}  // namespace

bool ParseOpusHeader(const uint8_t* cookie, size_t size, OpusHeader* out) {
    ByteCursor c({cookie, size});
    const bool head = size >= 8 && std::memcmp(cookie, kOpusHeadMagic, 8) == 0;
    OpusHeader h;
    uint8_t version = 0;
    uint16_t gain = 0;
    bool read = false;
    if (head) {
        // Versions 0 to 15 share this layout.
        read = c.Skip(8) && c.U8(&version) && version < 16 && c.U8(&h.channels) &&
               c.LE16(&h.preSkip) && c.LE32(&h.inputRate) && c.LE16(&gain) &&
               c.U8(&h.mappingFamily);
    } else {
        // Without the magic the bytes must be the box form, whose version is 0 and whose numbers
        // are big-endian.
        read = c.U8(&version) && version == 0 && c.U8(&h.channels) && c.BE16(&h.preSkip) &&
               c.BE32(&h.inputRate) && c.BE16(&gain) && c.U8(&h.mappingFamily);
    }
    if (!read || h.channels == 0) return false;
    h.outputGain = int16_t(gain);
    if (h.mappingFamily == 0) {
        if (h.channels > 2) return false;
        h.coupledStreams = h.channels == 2 ? 1 : 0;
    } else {
        std::span<const uint8_t> mapping;
        if (!c.U8(&h.streams) || !c.U8(&h.coupledStreams) || !c.Bytes(h.channels, &mapping))
            return false;
        if (h.mappingFamily == 1 && h.channels > 8) return false;
        // Each coupled stream decodes to two channels and the others to one, so the sum counts
        // decoded channels: 4 streams with 2 coupled give 6, and mapping entries may be 0 to 5, or
        // 255 for silence.
        const unsigned decoded = unsigned(h.streams) + h.coupledStreams;
        if (h.streams == 0 || h.coupledStreams > h.streams || decoded > 255) return false;
        for (size_t i = 0; i < mapping.size(); ++i) {
            if (mapping[i] != 255 && mapping[i] >= decoded) return false;
            h.mapping[i] = mapping[i];
        }
    }
    *out = h;
    return true;
}

bool DecoderConfigFromCookie(const AudioStreamBasicDescription& format, const uint8_t* cookie,
                             size_t size, std::vector<uint8_t>& config) {
    // A format missing from the table is treated like one that needs no cookie: the result is true
    // with an empty configuration.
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
            return OpusConfig(format, cookie, size, config);
        case CookieKind::kNone:
            break;
    }
    return true;  // configured by the stream itself
}

}  // namespace ddat
