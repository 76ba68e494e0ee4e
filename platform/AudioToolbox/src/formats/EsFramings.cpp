// The framings of elementary streams the scanner's loop reads: one record each.
#include <algorithm>
#include <bit>

#include "core/Bytes.h"
#include "formats/EsFraming.h"

namespace ddat {
namespace {

// Largest frame an MPEG audio stream of this version, layer and rate can have.
uint32_t MpegFrameBound(const MpegHeader& h) {
    // MPEG-2 and 2.5 share the lower rate table. The layer must be 1 to 3 and the sample rate
    // nonzero, as they index the table and divide.
    const bool lsf = h.version != MpegVersion::kMpeg1;
    static constexpr uint32_t kMaxRate[2][3] = {{448000, 384000, 320000}, {256000, 160000, 160000}};
    const uint32_t rate = kMaxRate[lsf ? 1 : 0][h.layer - 1];
    // Layer 1 counts in slots of four bytes, and the + 1 is the padding slot: at 448000 bit/s and
    // 44100 Hz, 121 + 1 slots make 488 bytes.
    if (h.layer == 1) return (12 * rate / h.sampleRate + 1) * 4;
    const uint32_t k = (h.layer == 3 && lsf) ? 72 : 144;
    // Layer 3 at 320000 bit/s and 44100 Hz gives 144 * 320000 / 44100 = 1044, plus one padding
    // byte: 1045. The low-rate versions of layer 3 have half the samples in a frame, hence 72.
    return k * rate / h.sampleRate + 1;
}

}  // namespace

const EsScanner::Framing& EsScanner::Framing::Mpeg() {
    // The values are positional, in the order of Framing's fields: probe size, sync byte, magic,
    // cutFrameDecodes, then the probe, follows, lock, accept, describe and run steps. The lambdas
    // capture nothing, so they convert to plain function pointers, and what must last between
    // frames is kept in the scanner `s`.
    static const Framing kMpeg{
        kMpegHeaderSize,
        0xFF,
        false,
        true,
        [](const EsScanner& s, const uint8_t* p, size_t avail, Frame& f) {
            if (avail < kMpegHeaderSize || !ParseMpegHeader(p, f.mpeg)) return false;
            // Once locked, a frame is held to keptSignature_ and not to signature_.
            if (s.locked_ && MpegLayerSignature(p) != s.keptSignature_) return false;
            f.bytes = f.mpeg.frameBytes;
            f.frames = f.mpeg.samplesPerFrame;
            return true;
        },
        [](const EsScanner& s, const uint8_t* a, const Frame&, const uint8_t* b, size_t availB,
           const Frame& g) {
            // Junk that leads into an info frame: only a stream's first frame is one.
            MpegInfoFrame info;
            // The parsed info is thrown away here; the accept step parses the frame again and
            // stores it in the stream's description.
            if (!s.sawFrame_ && g.mpeg.layer == 3 && ParseMpegInfoFrame(b, availB, g.mpeg, info))
                return false;
            // Two headers of the same candidate stream are compared with each other, not with the
            // locked signature, so this also works before the lock and for a stream found again
            // with other parameters.
            return MpegStreamSignature(b) == MpegStreamSignature(a);
        },
        [](EsScanner& s, const uint8_t* p, const Frame& f) {
            s.signature_ = MpegStreamSignature(p);
            s.keptSignature_ = MpegLayerSignature(p);
            s.info_.mpeg = f.mpeg;
        },
        [](EsScanner& s, const uint8_t* p, int64_t offset, const Frame& f,
           std::vector<EsPacket>& out) {
            if (!s.sawFrame_ && f.mpeg.layer == 3 &&
                ParseMpegInfoFrame(p, f.bytes, f.mpeg, s.info_.mpegInfo)) {
                // The info frame is no audio packet, nor does it count towards recognition.
                s.sawFrame_ = true;
                // sawFrame_ is already set, so the next frame goes straight to the audio path even
                // if it looks like an info frame.
                return;
            }
            s.sawFrame_ = true;
            if (f.mpeg.layer == 3) s.TrackReservoir(p, f);
            // The first frame's rate stays the one of the description. The count is passed on with
            // both rates, since a later frame may have another one.
            const uint32_t frames =
                s.AtOpeningRate(f.frames, f.mpeg.sampleRate, s.info_.mpeg.sampleRate);
            s.Emit(offset, f.bytes, frames, out);
        },
        [](EsScanner& s) {
            static constexpr UInt32 kTypes[3] = {Fcc("MPG1"), Fcc("MPG2"), Fcc("MPG3")};
            static constexpr AudioFormatID kFormats[3] = {
                kAudioFormatMPEGLayer1, kAudioFormatMPEGLayer2, kAudioFormatMPEGLayer3};
            EsStreamInfo& i = s.info_;
            const MpegHeader& h = i.mpeg;
            i.fileType = kTypes[h.layer - 1];
            i.formatID = kFormats[h.layer - 1];
            i.sampleRate = h.sampleRate;
            i.channels = h.channels;
            i.framesPerPacket = h.samplesPerFrame;
            // The bound is for the highest bit rate of the layer, not the first frame's, because
            // the rate may change from frame to frame.
            i.packetSizeBound = MpegFrameBound(h);
        },
        nullptr,
    };
    return kMpeg;
}

const EsScanner::Framing& EsScanner::Framing::Adts() {
    static const Framing kAdts{
        kAdtsHeaderSize,
        0xFF,
        false,
        false,
        [](const EsScanner& s, const uint8_t* p, size_t avail, Frame& f) {
            if (avail < kAdtsHeaderSize || !ParseAdtsHeader(p, f.adts)) return false;
            // Only sync, layer and profile are compared, so a frame with another rate or channel
            // configuration still passes and is told apart in the accept step.
            if (s.locked_ && AdtsProfileSignature(p) != s.keptSignature_) return false;
            f.bytes = f.adts.frameBytes;
            // A frame of two raw blocks is one packet of 2048 sample frames.
            f.frames = kAacFramesPerPacket * f.adts.rawBlocks;
            return true;
        },
        [](const EsScanner&, const uint8_t* a, const Frame&, const uint8_t* b, size_t,
           const Frame&) { return AdtsStreamSignature(b) == AdtsStreamSignature(a); },
        [](EsScanner& s, const uint8_t* p, const Frame& f) {
            s.signature_ = AdtsStreamSignature(p);
            s.keptSignature_ = AdtsProfileSignature(p);
            s.info_.adts = f.adts;
        },
        [](EsScanner& s, const uint8_t* p, int64_t offset, const Frame& f,
           std::vector<EsPacket>& out) {
            s.sawFrame_ = true;
            // A frame of other channels or another rate than the first keeps its header: the
            // decoder takes its configuration from it.
            if (AdtsStreamSignature(p) != s.signature_) {
                const uint32_t frames =
                    s.AtOpeningRate(f.frames, f.adts.sampleRate, s.info_.adts.sampleRate);
                s.Emit(offset, f.bytes, frames, out);
                return;
            }
            // The usual packet is the bare access unit: a 372-byte frame at offset 1000 with a
            // 7-byte header becomes 365 bytes at 1007.
            s.Emit(offset + f.adts.headerBytes, f.bytes - f.adts.headerBytes, f.frames, out);
        },
        [](EsScanner& s) {
            EsStreamInfo& i = s.info_;
            const AdtsHeader& h = i.adts;
            i.fileType = Fcc("adts");
            i.formatID = kAudioFormatMPEG4AAC;
            i.sampleRate = h.sampleRate;
            i.channels = Mpeg4ChannelCount(h.channelConfig);
            i.framesPerPacket = kAacFramesPerPacket * h.rawBlocks;
            // 768 bytes for each channel and block, so 1536 for stereo with one block. Channel
            // configurations that give no count are taken as 8 channels.
            i.packetSizeBound = 768 * (i.channels ? i.channels : 8) * h.rawBlocks;
        },
        // In sync: frames of the locked stream, whole in the window, taken straight from their
        // headers (the most common case by far: a long file is thousands of frames a
        // megabyte). The first frame that is anything else is left to the general path.
        [](EsScanner& s, const uint8_t* data, size_t size, size_t at, int64_t base,
           std::vector<EsPacket>& out) {
            // The run uses the described packet length for all its packets, so the description
            // must be set before it starts.
            const uint32_t frames = s.info_.framesPerPacket;
            // `at` never passes size, because a frame is taken only when it fits, so the unsigned
            // difference cannot wrap.
            while (size - at >= kAdtsHeaderSize) {
                const uint8_t* p = data + at;
                if (p[0] != 0xFF || AdtsStreamSignature(p) != s.signature_) break;
                // The 13-bit frame length lies across three bytes: low bits 0 of p[3], 0x2E in
                // p[4] and 0x9F in p[5] give 368 + 4 = 372.
                const uint32_t bytes =
                    (uint32_t(p[3] & 3) << 11) | (uint32_t(p[4]) << 3) | (p[5] >> 5);
                const uint32_t blocks = (p[6] & 3) + 1u;
                // A frame with another number of blocks has another duration than the one passed
                // to Emit, so the general path takes it.
                if (blocks * kAacFramesPerPacket != frames) break;
                // Worked out for each frame, as the signature does not cover the CRC bit. With a
                // CRC, two bytes of position come with each block after the first: two blocks make
                // an 11-byte header.
                const uint32_t header = (p[1] & 1) == 0 ? 9u + 2u * (blocks - 1) : 7u;
                // A frame must have a payload and lie whole in the window. A frame cut by the
                // window's end stays at `at`, where the returned offset points.
                if (bytes <= header || bytes > size - at) break;
                s.Emit(base + int64_t(at + header), bytes - header, frames, out);
                at += bytes;
            }
            return at;
        },
    };
    return kAdts;
}

const EsScanner::Framing& EsScanner::Framing::Ac3() {
    static const Framing kAc3{
        kAc3HeaderProbeSize,
        0x0B,
        false,
        false,
        [](const EsScanner& s, const uint8_t* p, size_t avail, Frame& f) {
            if (!ParseAc3Header(p, avail, f.ac3)) return false;
            // For this framing signature_ holds the sample rate itself, not header bits. A locked
            // stream thus rejects frames of any other rate.
            if (s.locked_ && f.ac3.sampleRate != s.signature_) return false;
            f.bytes = f.ac3.frameBytes;
            f.frames = f.ac3.samplesPerFrame;
            return true;
        },
        [](const EsScanner&, const uint8_t*, const Frame& f, const uint8_t*, size_t,
           const Frame& g) { return g.ac3.sampleRate == f.ac3.sampleRate; },
        [](EsScanner& s, const uint8_t*, const Frame& f) {
            s.signature_ = f.ac3.sampleRate;
            s.info_.ac3 = f.ac3;
        },
        // E-AC-3: a packet is an independent frame and the dependent ones after it.
        [](EsScanner& s, const uint8_t* p, int64_t offset, const Frame& f,
           std::vector<EsPacket>& out) {
            s.sawFrame_ = true;
            const Ac3Header& h = f.ac3;
            // Plain AC-3 frames each open a group. In E-AC-3 only substream 0 that is not
            // dependent does; further substreams join the open group.
            const bool starts = !h.enhanced || (h.streamType != 1 && h.substreamId == 0);
            if (starts) {
                // The group before is complete only now, when the next one begins, so a packet
                // leaves later than its first frame arrives.
                s.FlushGroup(out);
                s.groupOpen_ = true;
                s.groupOffset_ = offset;
                s.groupBytes_ = f.bytes;
                s.groupFrames_ = f.frames;
                s.groupMask_ = h.channelMask;
                s.groupCount_ = 1;
            } else if (s.groupOpen_ && s.groupOffset_ + s.groupBytes_ == offset) {
                // The frame must start exactly where the group ends, since a packet is one
                // unbroken byte range: 1000 bytes at 0 and 500 at 1000 make one packet of 1500.
                // groupFrames_ stays as it is, because the added frame covers the same time.
                s.groupBytes_ += f.bytes;
                // Dependent frames extend the channel layout of the program. Another independent
                // substream adds its bytes but not its channels.
                if (h.streamType == 1) s.groupMask_ |= h.channelMask;
                ++s.groupCount_;
            } else {
                s.Junk(p, f.bytes);  // a dependent frame without its independent one
            }
        },
        [](EsScanner& s) {
            EsStreamInfo& i = s.info_;
            const Ac3Header& h = i.ac3;
            i.fileType = Fcc("ac-3");
            i.formatID = h.enhanced ? kAudioFormatEnhancedAC3 : kAudioFormatAC3;
            i.sampleRate = h.sampleRate;
            // One bit a channel over the group's mask, so channels brought by dependent frames
            // count too.
            i.channels = static_cast<uint32_t>(std::popcount(s.groupMask_));
            i.framesPerPacket = h.samplesPerFrame;
            // An E-AC-3 frame has at most 4096 bytes, so a group of two is bounded by 8192. The
            // largest AC-3 frame has 3840.
            i.packetSizeBound = h.enhanced ? 4096 * std::max(s.groupCount_, 1u) : 3840;
        },
        nullptr,
    };
    return kAc3;
}

const EsScanner::Framing& EsScanner::Framing::Loas() {
    static const Framing kLoas{
        kLoasHeaderSize,
        0x56,
        false,
        false,
        [](const EsScanner& s, const uint8_t* p, size_t avail, Frame& f) {
            if (avail < kLoasHeaderSize) return false;
            f.bytes = LoasFrameBytes(p);
            // This count comes from the opening configuration; the accept step works out its own
            // from the configuration in force.
            f.frames = s.info_.latm.frameLength960 ? 960 : kAacFramesPerPacket;
            return f.bytes != 0;
        },
        FollowsAlways,
        LockNothing,
        [](EsScanner& s, const uint8_t* p, int64_t offset, const Frame& f,
           std::vector<EsPacket>& out) {
            // The stream is described by the configuration its first frame carries: frames
            // before one that does are of no use.
            if (!s.haveInfo_ && !ParseLatmConfig(p, f.bytes, s.info_.latm)) {
                s.Junk(p, f.bytes);
                return;
            }
            s.sawFrame_ = true;
            // A frame may carry a new configuration, which holds until the next one does.
            AudioSpecificConfig c;
            // Until the description exists, the configuration just parsed is the one in force.
            // After that, a frame whose configuration does not parse leaves latmNow_ unchanged,
            // and a repeat of the same one records nothing.
            if (!s.haveInfo_) {
                s.latmNow_ = s.info_.latm;
            } else if (ParseLatmConfig(p, f.bytes, c) && !(c == s.latmNow_)) {
                s.latmNow_ = c;
                // Recorded before this frame is emitted, with packets_ as it stands then.
                s.latmChanges_.push_back(LatmChange{s.packets_, c});
            }
            const uint32_t frames = s.latmNow_.frameLength960 ? 960 : kAacFramesPerPacket;
            // The packet is the whole frame, sync and length included, unlike the usual ADTS
            // packet.
            s.Emit(offset, f.bytes,
                   s.AtOpeningRate(frames, s.latmNow_.sampleRate, s.info_.latm.sampleRate), out);
        },
        [](EsScanner& s) {
            EsStreamInfo& i = s.info_;
            const AudioSpecificConfig& c = i.latm;
            i.fileType = Fcc("loas");
            i.formatID = kAudioFormatMPEG4AAC;
            i.sampleRate = c.sampleRate;
            i.channels = Mpeg4ChannelCount(c.channelConfig);
            i.framesPerPacket = c.frameLength960 ? 960 : kAacFramesPerPacket;
            // The length field has 13 bits, so a frame is at most 8191 bytes after its header.
            i.packetSizeBound = kLoasHeaderSize + 0x1FFF;
        },
        nullptr,
    };
    return kLoas;
}

const EsScanner::Framing& EsScanner::Framing::Amr() {
    static const Framing kAmr{
        1,
        0,
        true,
        false,
        [](const EsScanner& s, const uint8_t* p, size_t avail, Frame& f) {
            if (avail < 1) return false;
            // The kind must be known from the magic line first, as the same header means other
            // sizes in each: 0x3C is type 7, 32 bytes in narrowband and 59 in wideband. An invalid
            // header gives 0 and is refused.
            f.bytes = AmrFrameBytes(s.info_.amr, p[0]);
            f.frames = AmrFramesPerPacket(s.info_.amr);
            return f.bytes != 0;
        },
        FollowsAlways,
        LockNothing,
        [](EsScanner& s, const uint8_t*, int64_t offset, const Frame& f,
           std::vector<EsPacket>& out) {
            s.sawFrame_ = true;
            // The header byte stays in the packet. A frame without payload is a packet of one byte
            // that still lasts a full frame.
            s.Emit(offset, f.bytes, f.frames, out);
        },
        [](EsScanner& s) {
            // Everything here follows from the kind alone; no frame is looked at.
            EsStreamInfo& i = s.info_;
            i.fileType = Fcc("amrf");
            i.formatID = i.amr == AmrKind::kWideband ? kAudioFormatAMR_WB : kAudioFormatAMR;
            i.sampleRate = AmrSampleRate(i.amr);
            i.channels = 1;
            i.framesPerPacket = AmrFramesPerPacket(i.amr);
            i.packetSizeBound = AmrMaxFrameBytes(i.amr);
        },
        nullptr,
    };
    return kAmr;
}

// FLAC's own scanner finds its frames; only the description is shared.
const EsScanner::Framing& EsScanner::Framing::Flac() {
    // The frame steps are null and the probe size is 0, so the general loop must not be run with
    // this record.
    static const Framing kFlac{
        0,
        0,
        false,
        false,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        [](EsScanner& s) {
            EsStreamInfo& i = s.info_;
            const FlacStreamInfo& f = i.flac;
            i.fileType = Fcc("flac");
            i.formatID = kAudioFormatFLAC;
            i.sampleRate = f.sampleRate;
            i.channels = f.channels;
            i.framesPerPacket = f.maxBlockSize;
            // Verbatim subframes plus headers when the stream does not say.
            i.packetSizeBound =
                f.maxFrameSize
                    ? f.maxFrameSize
                    : f.maxBlockSize * f.channels * ((f.bitsPerSample + 8) / 8) + f.channels + 18;
        },
        nullptr,
    };
    return kFlac;
}

// The records are function-local statics, built on first use, so the pointer stays valid and each
// scanner of a kind shares the same one.
const EsScanner::Framing* EsScanner::Framing::For(EsKind kind) {
    switch (kind) {
        case EsKind::kMpegAudio:
            return &Mpeg();
        case EsKind::kAdts:
            return &Adts();
        case EsKind::kAc3:
            return &Ac3();
        case EsKind::kLoas:
            return &Loas();
        case EsKind::kAmr:
            return &Amr();
        case EsKind::kFlac:
            return &Flac();
        case EsKind::kNone:
            break;
    }
    return nullptr;
}

}  // namespace ddat
