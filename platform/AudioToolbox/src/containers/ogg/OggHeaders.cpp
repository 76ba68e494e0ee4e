#include "containers/ogg/OggHeaders.h"

#include <cstring>

#include "codecs/CodecInfo.h"
#include "codecs/Cookies.h"
#include "containers/shared/CompressedStream.h"
#include "core/ByteCursor.h"
#include "core/PcmFormat.h"
#include "formats/Flac.h"
#include "formats/Xiph.h"

namespace ddat {
namespace {

// Header packets larger than this (cover art in a comment) are not kept whole.
constexpr uint32_t kMaxKeptHeader = 1 << 20;
// A stream whose headers go on further than this is not believed.
constexpr int64_t kMaxHeaderSpan = 64 << 20;
// What libavcodec's Vorbis decoder needs of a comment header: the type, the name, an empty
// vendor string, no comments and the framing bit.
constexpr uint8_t kEmptyVorbisComment[] = {3, 'v', 'o', 'r', 'b', 'i', 's', 0,
                                           0, 0,   0,   0,   0,   0,   0,   1};

OSStatus Describe(OggHeaders* h, const std::vector<std::vector<uint8_t>>& packets,
                  std::string* why) {
    AudioStreamBasicDescription& f = h->format;
    f = AudioStreamBasicDescription{};
    switch (h->codec) {
        case OggCodec::kVorbis: {
            VorbisInfo v;
            if (!ParseVorbisIdentification(packets[0], &v) || !ParseVorbisModes(packets[2], &v)) {
                *why = "a Vorbis header set that does not parse";
                return kAudioFileUnsupportedDataFormatError;
            }
            f.mSampleRate = v.sampleRate;
            f.mFormatID = kAudioFormatDD_Vorbis;
            f.mChannelsPerFrame = v.channels;
            h->cookie = XiphLace({packets[0], kEmptyVorbisComment, packets[2]});
            h->nominalFrames = v.blockSize[1] / 2;
            h->sizeBound = v.blockSize[1] * v.channels * 4 + 4096;
            return noErr;
        }
        case OggCodec::kOpus: {
            OpusHeader head;
            if (!ParseOpusHeader(packets[0].data(), packets[0].size(), &head)) {
                *why = "an OpusHead that does not parse";
                return kAudioFileUnsupportedDataFormatError;
            }
            f.mSampleRate = kOpusSampleRate;
            f.mFormatID = kAudioFormatOpus;
            f.mChannelsPerFrame = head.channels;
            h->cookie = packets[0];
            h->preSkip = head.preSkip;
            h->nominalFrames = 960;
            h->sizeBound = 1275 * 48 + 64;  // 120 ms of the largest frames
            return noErr;
        }
        case OggCodec::kFlac: {
            // 0x7F "FLAC", the mapping's version, the header count, "fLaC", STREAMINFO.
            const std::vector<uint8_t>& p = packets[0];
            FlacStreamInfo s;
            if (p.size() < 13 + 4 + kFlacStreamInfoSize || p[5] != 1 ||
                std::memcmp(p.data() + 9, "fLaC", 4) != 0 || (p[13] & 0x7F) != 0 ||
                !ParseFlacStreamInfo(p.data() + 17, kFlacStreamInfoSize, s)) {
                *why = "a FLAC mapping header that does not parse";
                return kAudioFileUnsupportedDataFormatError;
            }
            StreamInfo flac;
            DescribeFlac(s, &flac);
            f = flac.format;
            h->cookie = std::move(flac.magicCookie);
            h->nominalFrames = s.maxBlockSize;
            const uint32_t raw = uint32_t(s.maxBlockSize) * s.channels * 4 + 1024;
            h->sizeBound = s.maxFrameSize ? std::max(s.maxFrameSize + 1024, raw / 2) : raw;
            return noErr;
        }
        case OggCodec::kNone:
            break;
    }
    return kAudioFileUnsupportedDataFormatError;
}

}  // namespace

OggCodec IdentifyOggStream(std::span<const uint8_t> p) {
    if (p.size() >= 7 && p[0] == 1 && std::memcmp(p.data() + 1, "vorbis", 6) == 0)
        return OggCodec::kVorbis;
    if (p.size() >= 8 && std::memcmp(p.data(), "OpusHead", 8) == 0) return OggCodec::kOpus;
    if (p.size() >= 5 && p[0] == 0x7F && std::memcmp(p.data() + 1, "FLAC", 4) == 0)
        return OggCodec::kFlac;
    return OggCodec::kNone;
}

OSStatus ReadOggHeaders(ReadWindow& w, const OggPage& bos, OggCodec codec, OggHeaders* out,
                        std::string* why) {
    out->codec = codec;
    out->serial = bos.serial;
    std::vector<std::vector<uint8_t>> packets;
    // FLAC's mapping header counts the metadata packets after it (0: not counted; they run to
    // the first frame).
    size_t needed = codec == OggCodec::kVorbis ? 3 : codec == OggCodec::kOpus ? 2 : 1;
    bool counted = codec != OggCodec::kFlac;
    std::vector<uint8_t> packet;
    bool open = false;  // a packet begun
    bool done = false;
    OggPage page = bos;
    for (int64_t at = bos.offset;;) {
        uint32_t index = 0;
        bool bad = false;
        ForEachPiece(page, [&](const OggPiece& piece) {
            const uint32_t i = index++;
            if (done || bad) return;
            if (piece.startsHere) {
                if (packets.size() >= needed && counted) {
                    done = true;
                    out->firstAudioPage = page.offset;
                    out->skipPieces = i;
                    return;
                }
                packet.clear();
                open = true;
            } else if (!open) {
                return;
            }
            std::span<const uint8_t> b;
            const uint32_t keep = uint32_t(std::min<size_t>(
                piece.size, packet.size() < kMaxKeptHeader ? kMaxKeptHeader - packet.size() : 0));
            if (w.Get(piece.offset, keep, &b) != noErr || b.size() < keep) {
                bad = true;
                return;
            }
            packet.insert(packet.end(), b.begin(), b.end());
            if (!piece.ends) return;
            open = false;
            if (codec == OggCodec::kFlac && packets.size() == 1 && !counted) {
                // Uncounted metadata: a frame's sync code ends them.
                if (packet.size() >= 2 && packet[0] == 0xFF && (packet[1] & 0xFE) == 0xF8) {
                    done = true;
                    out->firstAudioPage = page.offset;
                    out->skipPieces = i;
                    return;
                }
            }
            packets.push_back(std::move(packet));
            packet = {};
            if (codec == OggCodec::kFlac && packets.size() == 1) {
                const std::vector<uint8_t>& m = packets[0];
                const size_t more = m.size() >= 9 ? size_t(m[7] << 8 | m[8]) : 0;
                needed = 1 + more;
                counted = more != 0;
            }
        });
        if (bad) {
            *why = "header packets cut short";
            return kAudioFileInvalidChunkError;
        }
        if (done) break;
        if (page.Last() || page.End() - bos.offset > kMaxHeaderSpan) {
            *why = "no audio packet after the header packets";
            return kAudioFileInvalidChunkError;
        }
        // The stream's next page.
        bool found = false;
        for (at = page.End();;) {
            if (OSStatus st = FindOggPage(w, at, -1, &page, &found); st != noErr) return st;
            if (!found || page.serial == bos.serial) break;
            at = page.End();
        }
        if (!found) {
            *why = "no audio packet after the header packets";
            return kAudioFileInvalidChunkError;
        }
    }
    return Describe(out, packets, why);
}

}  // namespace ddat
