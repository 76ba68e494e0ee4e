// What the platform knows of each compressed format it meets, in one record per codec, for the
// codec registry, the readers and the decoder: packet framing, the kind of magic cookie, the
// pre-roll a sample-accurate seek needs, and the libavcodec decoder that decodes it.
#pragma once

#include <AudioToolbox/CoreAudioTypes.h>

#include <cstddef>
#include <cstdint>

namespace ddat {

enum class CookieKind : uint8_t {
    kNone,  // the format needs no configuration bytes
    kEsds,  // MPEG-4 ES descriptor ('esds' contents) holding an AudioSpecificConfig
    kAlac,  // ALACSpecificConfig, bare or inside an 'alac' box
    kFlac,  // STREAMINFO ('dfLa' contents, or the bare block)
    kXiph,  // Vorbis: its three header packets, Xiph-laced
    kOpus,  // Opus identification header: OpusHead, or an ISO 'dOps' box's contents
};

struct CodecInfo {
    AudioFormatID formatID;
    const char* name;          // short readable name
    uint32_t framesPerPacket;  // typical; 0 when the stream says (FLAC, ALAC)
    uint32_t bytesPerPacket;   // 0: variable
    CookieKind cookie;
    uint32_t prerollPackets;  // packets to decode before the target for a bit-exact seek
    // libavcodec's name of the codec ("aac"); null when we do not decode the format.
    const char* avCodec;
    // One decoder of that codec to prefer over libavcodec's default, or null.
    const char* avDecoder;
    // After a reset its first packet only primes the overlap and decodes to nothing (Vorbis).
    bool firstPacketPrimes = false;

    bool decodable() const { return avCodec != nullptr; }
};

// The entry for a format ID, or null.
const CodecInfo* FindCodecInfo(AudioFormatID formatID);
// The whole table.
const CodecInfo* CodecInfoTable(size_t& count);

// Pre-roll for MPEG audio: layer III needs, besides the frames its overlap and synthesis
// filter reach into (one frame of two granules, or two of one granule for MPEG-2 and 2.5),
// the frames its bit reservoir reaches back into (EsScanner::MaxReservoirFrames).
uint32_t MpegPrerollPackets(unsigned layer, bool lowSamplingFrequency, uint32_t maxReservoirFrames);

// The format flags of a lossless stream (FLAC, ALAC) of `bits` per sample: 1 to 4 for 16, 20,
// 24 and 32 bits, as the platform numbers them; 0 for other depths.
uint32_t LosslessBitDepthFlags(uint32_t bits);

// Opus decodes at 48 kHz whatever rate its encoder was given; a packet holds 2.5 to 120 ms.
constexpr double kOpusSampleRate = 48000;
constexpr uint32_t kOpusMaxPacketFrames = 5760;
// Frames (at 48 kHz) of one Opus packet, from its table-of-contents byte and frame count; 0 for
// a packet too short to say.
uint32_t OpusPacketFrames(const uint8_t* packet, size_t size);
// A seek decodes this much before its target. The format asks for at least 80 ms, after which
// the output is close; the decoder's energy and predictor state takes longer to become the
// linear decode's (measured: peaks still 0.2 apart at 80 ms, within float rounding at 1 s).
constexpr uint32_t kOpusPrerollFrames = 48000;
// The packets of the stream's length that kOpusPrerollFrames takes.
uint32_t OpusPrerollPackets(uint32_t framesPerPacket);

// Spectral band replication doubles the AAC core's rate: 2 when `rate` is that double of
// `coreRate` (more than half as fast again), else 1. The one place this is decided; a stream
// records the answer in its description at open.
uint32_t SbrRateFactor(double coreRate, double rate);

}  // namespace ddat
