/*
 * Decodes the 'Tracks' element of a Matroska file and describes its tracks in the terms the
 * decoders use. The work is in two steps: ParseMkvTracks copies the fields of the entries into
 * MkvTrack records without judging the codec, and DescribeMkvTrack later derives format, magic
 * cookie and priming from such a record. A codec that cannot be read therefore fails its own track
 * alone, while damage to the list of entries fails the whole element. No state is kept between
 * calls.
 */
#include "containers/mkv/MkvTracks.h"

#include <cmath>
#include <cstring>

#include "codecs/CodecInfo.h"
#include "codecs/Cookies.h"
#include "containers/mkv/Ebml.h"
#include "containers/shared/CompressedStream.h"
#include "core/ByteCursor.h"
#include "core/PcmFormat.h"
#include "formats/Adts.h"
#include "formats/AudioSpecificConfig.h"
#include "formats/Flac.h"
#include "formats/Xiph.h"

namespace ddat {
namespace {

// With a start of 0, rfind tests the first position and does not search the rest of the string.
bool StartsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

// Sorts a track's encodings into the one that can be undone, header stripping, and the others,
// which set encoded and make DescribeMkvTrack refuse the track.
OSStatus ParseEncodings(std::span<const uint8_t> body, MkvTrack* t) {
    EbmlChildren encodings(body);
    for (EbmlElement e; encodings.Next(&e);) {
        if (e.id != ebml::kContentEncoding) continue;
        EbmlChildren encoding(e.body);
        for (EbmlElement f; encoding.Next(&f);) {
            if (f.id == ebml::kContentEncryption) t->encoded = true;
            if (f.id != ebml::kContentCompression) continue;
            uint64_t algo = 0;  // zlib unless it says otherwise
            // A view into the element's bytes; it is copied into the track below, since the
            // caller's buffer is used again for other elements.
            std::span<const uint8_t> settings;
            // The settings may come before or after the algorithm, so both are gathered before
            // either is acted on.
            EbmlChildren compression(f.body);
            for (EbmlElement g; compression.Next(&g);) {
                if (g.id == ebml::kContentCompAlgo && !EbmlUnsigned(g.body, &algo)) algo = 0;
                if (g.id == ebml::kContentCompSettings) settings = g.body;
            }
            // Header stripping: bytes every frame starts with, left out of the blocks.
            if (algo == 3)
                t->strippedHeader.assign(settings.begin(), settings.end());
            else
                t->encoded = true;
        }
    }
    return noErr;
}

// A value that does not decode becomes 0, which later checks turn down where the codec needs it:
// OpenTrack for the rate, DescribePcm for channels and bits. An element that is absent leaves the
// track's default in place.
void ParseAudio(std::span<const uint8_t> body, MkvTrack* t) {
    EbmlChildren audio(body);
    for (EbmlElement e; audio.Next(&e);) {
        switch (e.id) {
            case ebml::kSamplingFrequency:
                if (!EbmlFloat(e.body, &t->rate)) t->rate = 0;
                break;
            case ebml::kOutputSamplingFrequency:
                if (!EbmlFloat(e.body, &t->outputRate)) t->outputRate = 0;
                break;
            case ebml::kChannels:
                if (!EbmlUnsigned(e.body, &t->channels)) t->channels = 0;
                break;
            case ebml::kBitDepth:
                if (!EbmlUnsigned(e.body, &t->bitDepth)) t->bitDepth = 0;
                break;
            default:
                break;
        }
    }
}

MkvTrack ParseEntry(std::span<const uint8_t> body) {
    MkvTrack t;
    EbmlChildren entry(body);
    // Flags are decoded into this first, so that one that cannot be read leaves the track's
    // default alone.
    uint64_t flag = 0;
    // Kept apart until the loop ends, because the two language elements may come in either order.
    std::string bcp47;
    for (EbmlElement e; entry.Next(&e);) {
        switch (e.id) {
            case ebml::kTrackNumber:
                if (!EbmlUnsigned(e.body, &t.number)) t.number = 0;
                break;
            case ebml::kTrackType:
                if (!EbmlUnsigned(e.body, &t.type)) t.type = 0;
                break;
            case ebml::kFlagEnabled:
                if (EbmlUnsigned(e.body, &flag)) t.enabled = flag != 0;
                break;
            case ebml::kFlagDefault:
                if (EbmlUnsigned(e.body, &flag)) t.isDefault = flag != 0;
                break;
            case ebml::kName:
                t.name = EbmlString(e.body);
                break;
            case ebml::kLanguage:
                t.language = EbmlString(e.body);
                break;
            case ebml::kLanguageBcp47:
                bcp47 = EbmlString(e.body);
                break;
            case ebml::kCodecId:
                t.codecId = EbmlString(e.body);
                break;
            case ebml::kCodecPrivate:
                // Copied, as the track outlives the buffer its element was read into.
                t.codecPrivate.assign(e.body.begin(), e.body.end());
                break;
            case ebml::kCodecDelay:
                if (!EbmlUnsigned(e.body, &t.codecDelay)) t.codecDelay = 0;
                break;
            case ebml::kSeekPreRoll:
                if (!EbmlUnsigned(e.body, &t.seekPreRoll)) t.seekPreRoll = 0;
                break;
            case ebml::kDefaultDuration:
                if (!EbmlUnsigned(e.body, &t.defaultDuration)) t.defaultDuration = 0;
                break;
            case ebml::kAudio:
                ParseAudio(e.body, &t);
                break;
            case ebml::kContentEncodings:
                ParseEncodings(e.body, &t);
                break;
            default:
                break;
        }
    }
    // Where both are given, the BCP 47 tag is the one to use.
    if (!bcp47.empty()) t.language = bcp47;
    return t;
}

// Stores the reason and returns the one status used for tracks that cannot be described, so that
// callers refuse in a single statement.
OSStatus Refuse(std::string* why, const std::string& reason) {
    *why = reason;
    return kAudioFileUnsupportedDataFormatError;
}

// Takes the AudioSpecificConfig from CodecPrivate, or makes one where there is none, and parses it
// the same way in both cases. Its rate and frame length then replace the container's.
OSStatus DescribeAac(const MkvTrack& t, StreamInfo* info, std::string* why) {
    AudioStreamBasicDescription& f = info->format;
    std::vector<uint8_t> asc = t.codecPrivate;
    if (asc.empty()) {
        // The profile in the codec id, the core's rate and the channels.
        unsigned object = 2;
        if (t.codecId.find("/MAIN") != std::string::npos) object = 1;
        if (t.codecId.find("/LTP") != std::string::npos) object = 4;
        if (t.codecId.find("/SSR") != std::string::npos) object = 3;
        // The rate is rounded to whole Hz for the table lookup; an index of 15 stands for a rate
        // without an entry and is refused below.
        const unsigned index = Mpeg4RateIndex(uint32_t(t.rate + 0.5));
        // Counts from 1 to 6 are their own channel configuration, but 8 channels are configuration
        // 7. A count of 7 has none here and is refused.
        const unsigned config = t.channels == 8 ? 7 : unsigned(t.channels);
        if (index == 15 || t.channels == 0 || t.channels > 8 || t.channels == 7)
            return Refuse(why, "AAC without CodecPrivate at " + RateText(t.rate) + " Hz and " +
                                   std::to_string(t.channels) + " channels");
        asc = MakeAudioSpecificConfig(object, index, config);
    }
    AudioSpecificConfig c;
    if (!ParseAudioSpecificConfig(asc.data(), asc.size(), c))
        return Refuse(why, "an AAC CodecPrivate that does not parse");
    if (c.objectType != 1 && c.objectType != 2 && c.objectType != 4)
        return Refuse(why, "AAC of object type " + std::to_string(c.objectType));
    f.mFormatID = kAudioFormatMPEG4AAC;
    f.mFormatFlags = c.objectType;
    f.mSampleRate = c.sampleRate;
    f.mFramesPerPacket = c.frameLength960 ? 960 : 1024;
    // A configuration that gives no channel count leaves it to the container's.
    const uint32_t configured = Mpeg4ChannelCount(c.channelConfig);
    f.mChannelsPerFrame = configured ? configured : uint32_t(t.channels);
    // The cookie is the config that was parsed, so a decoder gets one even when the file had none.
    info->magicCookie = std::move(asc);
    return noErr;
}

OSStatus DescribeFlac(const MkvTrack& t, StreamInfo* info, std::string* why) {
    FlacStreamInfo s;
    uint64_t audio = 0;
    const std::vector<uint8_t>& p = t.codecPrivate;
    // Accepts a full FLAC file header, or failing that the marker and STREAMINFO alone: 4 bytes of
    // "fLaC", 4 of block header, then the block at offset 8. The length is tested first, so the
    // comparison cannot read past the end.
    if (ParseFlacFileHeader(p.data(), p.size(), s, audio) != FlacHeaderResult::kOk &&
        !(p.size() >= 8 + kFlacStreamInfoSize && std::memcmp(p.data(), "fLaC", 4) == 0 &&
          ParseFlacStreamInfo(p.data() + 8, kFlacStreamInfoSize, s)))
        return Refuse(why, "a FLAC CodecPrivate that does not parse");
    // The FlacStreamInfo argument selects the shared function of this name, not this one.
    DescribeFlac(s, info);
    return noErr;
}

OSStatus DescribeAlac(const MkvTrack& t, StreamInfo* info, std::string* why) {
    // The qualified name reaches the shared function outside the unnamed namespace; this one has
    // the same name.
    if (!ddat::DescribeAlac(t.codecPrivate, info))
        return Refuse(why, "an ALAC CodecPrivate that does not parse");
    return noErr;
}

// Codec ids under "A_PCM/" other than the two named here are read as little-endian integers.
OSStatus DescribePcm(const MkvTrack& t, StreamInfo* info, std::string* why) {
    const bool isFloat = t.codecId == "A_PCM/FLOAT/IEEE";
    const bool big = t.codecId == "A_PCM/INT/BIG";
    const uint64_t bits = t.bitDepth;
    // Integers have to fill whole bytes, so 8, 16, 24 and 32 bits pass and 12 or 20 do not. Floats
    // are 32 or 64 bits.
    const bool fits = isFloat ? bits == 32 || bits == 64 : bits >= 8 && bits <= 32 && bits % 8 == 0;
    if (!fits || t.channels == 0 || t.channels > 64)
        return Refuse(why, t.codecId + " of " + std::to_string(bits) + " bits and " +
                               std::to_string(t.channels) + " channels");
    // Little-endian 8-bit samples are unsigned, as in WAVE.
    const bool isSigned = !(bits == 8 && !big && !isFloat);
    info->format =
        MakePcmDescription(t.rate, uint32_t(t.channels), uint32_t(bits), 0, isFloat, big, isSigned);
    return noErr;
}

}  // namespace

// Appends to out, which may already hold some entries when this fails; the caller must not use
// them then.
OSStatus ParseMkvTracks(std::span<const uint8_t> tracks, std::vector<MkvTrack>* out,
                        std::string* why) {
    EbmlChildren entries(tracks);
    for (EbmlElement e; entries.Next(&e);)
        if (e.id == ebml::kTrackEntry) out->push_back(ParseEntry(e.body));
    // Next merely stops at a damaged element, so the loop's end alone does not show that the list
    // was read to its end.
    if (entries.Damaged()) {
        *why = "an element in 'Tracks' runs past its parent";
        return kAudioFileInvalidChunkError;
    }
    return noErr;
}

// The container's rate and channel count are set first, and each codec's branch overrides what its
// own header knows better. AC-3 and MPEG audio keep them until the first packet is looked at.
OSStatus DescribeMkvTrack(const MkvTrack& t, StreamInfo* info, int64_t* priming, std::string* why) {
    *priming = 0;
    AudioStreamBasicDescription& f = info->format;
    // Clears what an earlier call may have left, so that fields a branch does not set are 0.
    f = AudioStreamBasicDescription{};
    f.mSampleRate = t.rate;
    f.mChannelsPerFrame = uint32_t(std::min<uint64_t>(t.channels, 255));
    const std::string& id = t.codecId;
    if (id.empty()) return Refuse(why, "a track without a codec");
    // Covers encryption and each compression other than header stripping.
    if (t.encoded) return Refuse(why, "track " + std::to_string(t.number) + " is compressed");
    if (id == "A_OPUS") {
        OpusHeader head;
        // CodecPrivate may be missing, and the header's defaults then stand; one that is present
        // has to parse.
        if (!t.codecPrivate.empty() &&
            !ParseOpusHeader(t.codecPrivate.data(), t.codecPrivate.size(), &head))
            return Refuse(why, "an OpusHead CodecPrivate that does not parse");
        f.mFormatID = kAudioFormatOpus;
        // Opus decodes on a 48 kHz timeline whatever rate the container names, and the priming
        // below is counted in the same frames.
        f.mSampleRate = kOpusSampleRate;
        if (!t.codecPrivate.empty()) f.mChannelsPerFrame = head.channels;
        // A delay of 6500000 ns is 6500000 * 48000 / 1e9 = 312 frames.
        info->magicCookie = t.codecPrivate;
        // The codec delay says it in time; an older file only in the header.
        *priming = t.codecDelay ? int64_t(std::llround(double(t.codecDelay) * 48000 / 1e9))
                                : int64_t(head.preSkip);
    } else if (id == "A_VORBIS") {
        std::vector<std::span<const uint8_t>> headers;
        VorbisInfo v;
        // The three Vorbis headers (identification, comments, setup) are laced into one
        // CodecPrivate. The spans point into it, so nothing is copied.
        if (!SplitXiphLacing(t.codecPrivate, &headers) || headers.size() != 3)
            return Refuse(why, "a Vorbis CodecPrivate cut short");
        // The comments, headers[1], are not needed to decode. The modes are in the setup header
        // and are read with the help of the identification before it.
        if (!ParseVorbisIdentification(headers[0], &v) || !ParseVorbisModes(headers[2], &v))
            return Refuse(why, "a Vorbis header set that does not parse");
        // mFramesPerPacket stays 0, as Vorbis packets vary in length; OpenTrack puts in a usual
        // length of its own.
        f.mFormatID = kAudioFormatDD_Vorbis;
        f.mSampleRate = v.sampleRate;
        f.mChannelsPerFrame = v.channels;
        info->magicCookie = t.codecPrivate;
    } else if (StartsWith(id, "A_AAC")) {
        // Matched by prefix because older ids go on with the profile, which DescribeAac looks for
        // when CodecPrivate is empty.
        if (OSStatus st = DescribeAac(t, info, why); st != noErr) return st;
    } else if (id == "A_AC3") {
        f.mFormatID = kAudioFormatAC3;
        f.mFramesPerPacket = 1536;
    } else if (id == "A_EAC3") {
        f.mFormatID = kAudioFormatEnhancedAC3;
        f.mFramesPerPacket = 1536;
    } else if (id == "A_MPEG/L3" || id == "A_MPEG/L2" || id == "A_MPEG/L1") {
        // The frame length is left at 0 here, since it depends on more than the codec id says; the
        // first packet settles it.
        f.mFormatID = id == "A_MPEG/L3"   ? kAudioFormatMPEGLayer3
                      : id == "A_MPEG/L2" ? kAudioFormatMPEGLayer2
                                          : kAudioFormatMPEGLayer1;
    } else if (id == "A_FLAC") {
        if (OSStatus st = DescribeFlac(t, info, why); st != noErr) return st;
    } else if (id == "A_ALAC") {
        if (OSStatus st = DescribeAlac(t, info, why); st != noErr) return st;
    } else if (StartsWith(id, "A_PCM/")) {
        if (OSStatus st = DescribePcm(t, info, why); st != noErr) return st;
    } else {
        // The id goes into the message, so that a user can see which codec was met.
        return Refuse(why, "codec " + id + ", which no decoder here reads");
    }
    return noErr;
}

}  // namespace ddat
