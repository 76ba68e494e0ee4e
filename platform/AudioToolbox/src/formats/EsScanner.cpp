#include "formats/EsScanner.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "formats/Bits.h"
#include "formats/Tags.h"

namespace ddat {
namespace {

constexpr UInt32 FourCC(const char (&s)[5]) {
    return static_cast<UInt32>(s[0]) << 24 | static_cast<UInt32>(s[1]) << 16 |
           static_cast<UInt32>(s[2]) << 8 | static_cast<UInt32>(s[3]);
}

// Largest frame an MPEG audio stream of this version, layer and rate can have.
uint32_t MpegFrameBound(const MpegHeader& h) {
    const bool lsf = h.version != MpegVersion::kMpeg1;
    static constexpr uint32_t kMaxRate[2][3] = {{448000, 384000, 320000}, {256000, 160000, 160000}};
    const uint32_t rate = kMaxRate[lsf ? 1 : 0][h.layer - 1];
    if (h.layer == 1) return (12 * rate / h.sampleRate + 1) * 4;
    const uint32_t k = (h.layer == 3 && lsf) ? 72 : 144;
    return k * rate / h.sampleRate + 1;
}

}  // namespace

EsScanner::EsScanner(EsKind kind) : kind_(kind) {
    info_.kind = kind;
}

EsScanner::EsScanner(EsKind kind, int64_t offset) : EsScanner(kind) {
    startAt_ = offset;
}

size_t EsScanner::HeaderProbeBytes() const {
    switch (kind_) {
        case EsKind::kMpegAudio:
            return kMpegHeaderSize;
        case EsKind::kAdts:
            return kAdtsHeaderSize;
        case EsKind::kAc3:
            return kAc3HeaderProbeSize;
        case EsKind::kLoas:
            return kLoasHeaderSize;
        default:
            return 1;
    }
}

bool EsScanner::ProbeFrame(const uint8_t* p, size_t avail, Frame& f) const {
    switch (kind_) {
        case EsKind::kMpegAudio:
            if (avail < kMpegHeaderSize || !ParseMpegHeader(p, f.mpeg)) return false;
            if (locked_ && MpegLayerSignature(p) != keptSignature_) return false;
            f.bytes = f.mpeg.frameBytes;
            f.frames = f.mpeg.samplesPerFrame;
            return true;
        case EsKind::kAdts:
            if (avail < kAdtsHeaderSize || !ParseAdtsHeader(p, f.adts)) return false;
            if (locked_ && AdtsProfileSignature(p) != keptSignature_) return false;
            f.bytes = f.adts.frameBytes;
            f.frames = kAacFramesPerPacket * f.adts.rawBlocks;
            return true;
        case EsKind::kAc3:
            if (!ParseAc3Header(p, avail, f.ac3)) return false;
            if (locked_ && f.ac3.sampleRate != signature_) return false;
            f.bytes = f.ac3.frameBytes;
            f.frames = f.ac3.samplesPerFrame;
            return true;
        case EsKind::kLoas:
            if (avail < kLoasHeaderSize) return false;
            f.bytes = LoasFrameBytes(p);
            f.frames = info_.latm.frameLength960 ? 960 : kAacFramesPerPacket;
            return f.bytes != 0;
        case EsKind::kAmr:
            if (avail < 1) return false;
            f.bytes = AmrFrameBytes(info_.amr, p[0]);
            f.frames = AmrFramesPerPacket(info_.amr);
            return f.bytes != 0;
        default:
            return false;
    }
}

void EsScanner::Lock(const uint8_t* p, const Frame& f) {
    locked_ = true;
    switch (kind_) {
        case EsKind::kMpegAudio:
            signature_ = MpegStreamSignature(p);
            keptSignature_ = MpegLayerSignature(p);
            info_.mpeg = f.mpeg;
            break;
        case EsKind::kAdts:
            signature_ = AdtsStreamSignature(p);
            keptSignature_ = AdtsProfileSignature(p);
            info_.adts = f.adts;
            break;
        case EsKind::kAc3:
            signature_ = f.ac3.sampleRate;
            info_.ac3 = f.ac3;
            break;
        default:
            break;
    }
}

void EsScanner::Junk(const uint8_t* p, size_t n) {
    if (n == 0) return;
    skipped_ += n;
    if (!sawFrame_) {
        leadingJunk_ += n;
        if (leadingJunkZero_)
            for (size_t i = 0; i < n; ++i)
                if (p[i] != 0) {
                    leadingJunkZero_ = false;
                    break;
                }
    } else {
        runBroken_ = true;
    }
}

void EsScanner::TrackReservoir(const uint8_t* p, const Frame& f) {
    const uint32_t begin = Layer3MainDataBegin(p, f.bytes, f.mpeg);
    if (begin > 0) {
        uint32_t sum = 0;
        uint32_t count = 0;
        while (count < ringCount_ && sum < begin) {
            ++count;
            sum += ring_[(ringHead_ + kRing - count) % kRing];
        }
        maxReservoir_ = std::max(maxReservoir_, count);
    }
    ring_[ringHead_] = Layer3MainDataBytes(f.mpeg);
    ringHead_ = (ringHead_ + 1) % kRing;
    ringCount_ = std::min(ringCount_ + 1, kRing);
}

void EsScanner::FinishInfo() {
    haveInfo_ = true;
    switch (kind_) {
        case EsKind::kMpegAudio: {
            const MpegHeader& h = info_.mpeg;
            static constexpr UInt32 kTypes[3] = {FourCC("MPG1"), FourCC("MPG2"), FourCC("MPG3")};
            static constexpr AudioFormatID kFormats[3] = {
                kAudioFormatMPEGLayer1, kAudioFormatMPEGLayer2, kAudioFormatMPEGLayer3};
            info_.fileType = kTypes[h.layer - 1];
            info_.formatID = kFormats[h.layer - 1];
            info_.sampleRate = h.sampleRate;
            info_.channels = h.channels;
            info_.framesPerPacket = h.samplesPerFrame;
            info_.packetSizeBound = MpegFrameBound(h);
            break;
        }
        case EsKind::kAdts: {
            const AdtsHeader& h = info_.adts;
            info_.fileType = FourCC("adts");
            info_.formatID = kAudioFormatMPEG4AAC;
            info_.sampleRate = h.sampleRate;
            info_.channels = Mpeg4ChannelCount(h.channelConfig);
            info_.framesPerPacket = kAacFramesPerPacket * h.rawBlocks;
            info_.packetSizeBound = 768 * (info_.channels ? info_.channels : 8) * h.rawBlocks;
            break;
        }
        case EsKind::kAc3: {
            const Ac3Header& h = info_.ac3;
            info_.fileType = FourCC("ac-3");
            info_.formatID = h.enhanced ? kAudioFormatEnhancedAC3 : kAudioFormatAC3;
            info_.sampleRate = h.sampleRate;
            info_.channels = static_cast<uint32_t>(std::popcount(groupMask_));
            info_.framesPerPacket = h.samplesPerFrame;
            info_.packetSizeBound = h.enhanced ? 4096 * std::max(groupCount_, 1u) : 3840;
            break;
        }
        case EsKind::kLoas: {
            const AudioSpecificConfig& c = info_.latm;
            info_.fileType = FourCC("loas");
            info_.formatID = kAudioFormatMPEG4AAC;
            info_.sampleRate = c.sampleRate;
            info_.channels = Mpeg4ChannelCount(c.channelConfig);
            info_.framesPerPacket = c.frameLength960 ? 960 : kAacFramesPerPacket;
            info_.packetSizeBound = kLoasHeaderSize + 0x1FFF;
            break;
        }
        case EsKind::kAmr:
            info_.fileType = FourCC("amrf");
            info_.formatID = info_.amr == AmrKind::kWideband ? kAudioFormatAMR_WB : kAudioFormatAMR;
            info_.sampleRate = AmrSampleRate(info_.amr);
            info_.channels = 1;
            info_.framesPerPacket = AmrFramesPerPacket(info_.amr);
            info_.packetSizeBound = AmrMaxFrameBytes(info_.amr);
            break;
        case EsKind::kFlac: {
            const FlacStreamInfo& s = info_.flac;
            info_.fileType = FourCC("flac");
            info_.formatID = kAudioFormatFLAC;
            info_.sampleRate = s.sampleRate;
            info_.channels = s.channels;
            info_.framesPerPacket = s.maxBlockSize;
            // Verbatim subframes plus headers when the stream does not say.
            info_.packetSizeBound =
                s.maxFrameSize
                    ? s.maxFrameSize
                    : s.maxBlockSize * s.channels * ((s.bitsPerSample + 8) / 8) + s.channels + 18;
            break;
        }
        default:
            break;
    }
}

// Frames of another rate than the first frame's, counted at the first's: their time is kept
// (the decoder resamples them), in whole frames whose sum stays exact.
uint32_t EsScanner::AtOpeningRate(uint32_t frames, uint32_t rate) {
    const uint32_t opening = kind_ == EsKind::kMpegAudio ? info_.mpeg.sampleRate
                             : kind_ == EsKind::kAdts    ? info_.adts.sampleRate
                                                         : info_.latm.sampleRate;
    if (rate == 0 || opening == 0 || rate == opening) return frames;
    if (otherRatePackets_++ == 0) otherRate_ = rate;
    otherRateFrames_ += frames;
    const uint64_t scaled = uint64_t(frames) * opening + rateCarry_;
    rateCarry_ = scaled % rate;
    return static_cast<uint32_t>(scaled / rate);
}

void EsScanner::Emit(int64_t offset, uint32_t size, uint32_t frames, std::vector<EsPacket>& out) {
    if (!haveInfo_) {
        info_.firstPacketOffset = offset;
        FinishInfo();
    }
    out.push_back(EsPacket{offset, size, frames});
    ++packets_;
    totalFrames_ += frames;
    largest_ = std::max(largest_, size);
    if (!runBroken_) initialRun_ += kind_ == EsKind::kAc3 ? groupCount_ : 1;
}

void EsScanner::FlushGroup(std::vector<EsPacket>& out) {
    if (!groupOpen_) return;
    groupOpen_ = false;
    Emit(groupOffset_, groupBytes_, groupFrames_, out);
}

void EsScanner::Accept(const uint8_t* p, int64_t offset, const Frame& f,
                       std::vector<EsPacket>& out) {
    // A LOAS stream is described by the configuration its first frame carries: frames
    // before one that does are of no use.
    if (kind_ == EsKind::kLoas && !haveInfo_ && !ParseLatmConfig(p, f.bytes, info_.latm)) {
        Junk(p, f.bytes);
        return;
    }
    const bool first = !sawFrame_;
    sawFrame_ = true;
    switch (kind_) {
        case EsKind::kMpegAudio:
            if (first && f.mpeg.layer == 3 &&
                ParseMpegInfoFrame(p, f.bytes, f.mpeg, info_.mpegInfo)) {
                // The info frame is no audio packet, nor does it count towards recognition.
                return;
            }
            if (f.mpeg.layer == 3) TrackReservoir(p, f);
            Emit(offset, f.bytes, AtOpeningRate(f.frames, f.mpeg.sampleRate), out);
            return;
        case EsKind::kAdts:
            // A frame of other channels or another rate than the first keeps its header: the
            // decoder takes its configuration from it.
            if (AdtsStreamSignature(p) != signature_) {
                Emit(offset, f.bytes, AtOpeningRate(f.frames, f.adts.sampleRate), out);
                return;
            }
            Emit(offset + f.adts.headerBytes, f.bytes - f.adts.headerBytes, f.frames, out);
            return;
        case EsKind::kAc3: {
            const Ac3Header& h = f.ac3;
            const bool starts = !h.enhanced || (h.streamType != 1 && h.substreamId == 0);
            if (starts) {
                FlushGroup(out);
                groupOpen_ = true;
                groupOffset_ = offset;
                groupBytes_ = f.bytes;
                groupFrames_ = f.frames;
                groupMask_ = h.channelMask;
                groupCount_ = 1;
            } else if (groupOpen_ && groupOffset_ + groupBytes_ == offset) {
                groupBytes_ += f.bytes;
                if (h.streamType == 1) groupMask_ |= h.channelMask;
                ++groupCount_;
            } else {
                Junk(p, f.bytes);  // a dependent frame without its independent one
            }
            return;
        }
        case EsKind::kLoas: {
            // A frame may carry a new configuration, which holds until the next one does.
            AudioSpecificConfig c;
            if (!haveInfo_) {
                latmNow_ = info_.latm;
            } else if (ParseLatmConfig(p, f.bytes, c) && !(c == latmNow_)) {
                latmNow_ = c;
                latmChanges_.push_back(LatmChange{packets_, c});
            }
            const uint32_t frames = latmNow_.frameLength960 ? 960 : kAacFramesPerPacket;
            Emit(offset, f.bytes, AtOpeningRate(frames, latmNow_.sampleRate), out);
            return;
        }
        case EsKind::kAmr:
            Emit(offset, f.bytes, f.frames, out);
            return;
        default:
            return;
    }
}

size_t EsScanner::ScanFixed(const uint8_t* data, size_t size, bool final,
                            std::vector<EsPacket>& out) {
    const int64_t base = pos_;
    size_t at = 0;
    auto stop = [&](size_t where) {
        pos_ = base + static_cast<int64_t>(where);
        return where;
    };
    while (phase_ != Phase::kFrames) {
        if (!SkipPending(size, at)) return stop(at);
        if (phase_ == Phase::kTags) {
            if (size - at < kId3v2HeaderSize && !final) return stop(at);
            skipTag_ = Id3v2TagSize(data + at, size - at);
            if (skipTag_ == 0) phase_ = kind_ == EsKind::kAmr ? Phase::kMagic : Phase::kFrames;
            continue;
        }
        // AMR magic line.
        if (size - at < 9 && !final) return stop(at);
        size_t magic = 0;
        info_.amr = DetectAmrMagic(data + at, size - at, &magic);
        if (info_.amr == AmrKind::kNone) return Fail(data + at, size - at, at);
        at += magic;
        phase_ = Phase::kFrames;
    }

    const size_t probe = HeaderProbeBytes();
    const uint8_t sync = kind_ == EsKind::kAc3 ? 0x0B : kind_ == EsKind::kLoas ? 0x56 : 0xFF;
    while (at < size) {
        if (kind_ == EsKind::kAdts && inSync_) {
            at = RunAdts(data, size, at, base, out);
            if (at >= size) break;
        }
        const size_t avail = size - at;
        if (avail < probe && !final) break;
        Frame f;
        bool ok = ProbeFrame(data + at, avail, f);
        if (ok && f.bytes > avail) {
            if (!final) break;
            // Cut short at the end of the stream: a layer I-III frame that follows the one
            // before decodes from what is there (the decoder conceals the missing tail).
            if (kind_ == EsKind::kMpegAudio && inSync_)
                f.bytes = static_cast<uint32_t>(avail);
            else
                ok = false;
        }
        if (ok && !inSync_) {
            // Out of sync (start, or after damage): a frame counts only when the next follows.
            const size_t next = at + f.bytes;
            if (next == size) {
                if (!final) break;
            } else if (size - next < probe && !final) {
                break;
            } else {
                Frame g;
                ok = ProbeFrame(data + next, size - next, g);
                // Junk that leads into an info frame: only a stream's first frame is one.
                MpegInfoFrame info;
                if (ok && kind_ == EsKind::kMpegAudio && !sawFrame_ && g.mpeg.layer == 3 &&
                    ParseMpegInfoFrame(data + next, size - next, g.mpeg, info))
                    ok = false;
                // Both of one rate and channels: a stream that changes them is found again
                // where two frames of the new kind follow one another.
                if (ok) {
                    if (kind_ == EsKind::kMpegAudio)
                        ok = MpegStreamSignature(data + next) == MpegStreamSignature(data + at);
                    else if (kind_ == EsKind::kAdts)
                        ok = AdtsStreamSignature(data + next) == AdtsStreamSignature(data + at);
                    else if (kind_ == EsKind::kAc3)
                        ok = g.ac3.sampleRate == f.ac3.sampleRate;
                }
            }
        }
        if (!ok) {
            size_t to = size;
            if (kind_ == EsKind::kAmr) {
                to = at + 1;
            } else if (at + 1 < size) {
                const void* q = std::memchr(data + at + 1, sync, size - at - 1);
                if (q) to = static_cast<size_t>(static_cast<const uint8_t*>(q) - data);
            }
            Junk(data + at, to - at);
            at = to;
            inSync_ = false;
            continue;
        }
        if (!locked_) Lock(data + at, f);
        Accept(data + at, base + static_cast<int64_t>(at), f, out);
        at += f.bytes;
        inSync_ = true;
    }
    if (groupOpen_) {
        if (final && at >= size) {
            FlushGroup(out);
        } else {
            // The packet may go on in the next window: offer its bytes again.
            at = static_cast<size_t>(groupOffset_ - base);
            groupOpen_ = false;
        }
    }
    pos_ = base + static_cast<int64_t>(at);
    return at;
}

// ADTS in sync: frames of the locked stream, whole in the window, taken straight from their
// headers (the most common case by far: a long file is thousands of frames a megabyte). The
// first frame that is anything else is left to the general path.
size_t EsScanner::RunAdts(const uint8_t* data, size_t size, size_t at, int64_t base,
                          std::vector<EsPacket>& out) {
    const uint32_t frames = info_.framesPerPacket;
    while (size - at >= kAdtsHeaderSize) {
        const uint8_t* p = data + at;
        if (p[0] != 0xFF || AdtsStreamSignature(p) != signature_) break;
        const uint32_t bytes = (uint32_t(p[3] & 3) << 11) | (uint32_t(p[4]) << 3) | (p[5] >> 5);
        const uint32_t blocks = (p[6] & 3) + 1u;
        if (blocks * kAacFramesPerPacket != frames) break;
        const uint32_t header = (p[1] & 1) == 0 ? 9u + 2u * (blocks - 1) : 7u;
        if (bytes <= header || bytes > size - at) break;
        Emit(base + int64_t(at + header), bytes - header, frames, out);
        at += bytes;
    }
    return at;
}

size_t EsScanner::ScanFlac(const uint8_t* data, size_t size, bool final,
                           std::vector<EsPacket>& out) {
    const int64_t base = pos_;
    size_t at = 0;
    auto stop = [&](size_t where) {
        pos_ = base + static_cast<int64_t>(where);
        return where;
    };
    // Metadata: "fLaC", then blocks (STREAMINFO first) until the one marked last.
    while (phase_ != Phase::kFrames) {
        if (!SkipPending(size, at)) return stop(at);
        if (phase_ == Phase::kTags) {
            if (size - at < kId3v2HeaderSize && !final) return stop(at);
            skipTag_ = Id3v2TagSize(data + at, size - at);
            if (skipTag_ == 0) phase_ = Phase::kMagic;
            continue;
        }
        if (phase_ == Phase::kMagic) {
            if (size - at < 4 && !final) return stop(at);
            if (size - at < 4 || std::memcmp(data + at, "fLaC", 4) != 0)
                return Fail(data + at, size - at, at);
            at += 4;
            phase_ = Phase::kMeta;
            continue;
        }
        if (metaDone_) {
            phase_ = Phase::kFrames;
            break;
        }
        const size_t need = haveStreamInfo_ ? 4 : 4 + kFlacStreamInfoSize;
        if (size - at < need) {
            if (!final) return stop(at);
            return Fail(data + at, size - at, at);
        }
        const uint8_t type = data[at] & 0x7F;
        const uint32_t length = ReadBE24(data + at + 1);
        if (!haveStreamInfo_) {
            if (type != 0 || length < kFlacStreamInfoSize ||
                !ParseFlacStreamInfo(data + at + 4, size - at - 4, info_.flac))
                return Fail(data + at, size - at, at);
            haveStreamInfo_ = true;
        } else if (type == 127) {
            return Fail(data + at, size - at, at);
        }
        metaDone_ = (data[at] & 0x80) != 0;
        at += 4;
        skipTag_ = length;
    }

    const FlacStreamInfo& si = info_.flac;
    auto follows = [&](const FlacFrameHeader& g) {
        const FlacFrameHeader& c = flacFrame_;
        if (g.variableBlockSize != c.variableBlockSize || g.channels != si.channels) return false;
        if (g.sampleRate != 0 && g.sampleRate != si.sampleRate) return false;
        const uint64_t step = c.variableBlockSize ? c.blockSize : 1;
        const uint64_t expect = c.number + step;
        // A damaged frame may be followed by a later one: allow a small jump forward.
        return g.number >= expect && g.number <= expect + 1024 * step;
    };

    while (at < size || flacOpen_) {
        if (!flacOpen_) {
            const size_t avail = size - at;
            if (avail < kFlacMaxFrameHeaderSize && !final) break;
            FlacFrameHeader h;
            if (ParseFlacFrameHeader(data + at, avail, h) && h.channels == si.channels &&
                (h.sampleRate == 0 || h.sampleRate == si.sampleRate)) {
                flacOpen_ = true;
                flacFrame_ = h;
                flacStart_ = base + static_cast<int64_t>(at);
                flacSearchFrom_ = flacStart_ + h.headerBytes;
                sawFrame_ = true;
            } else {
                size_t to = size;
                if (at + 1 < size) {
                    const void* q = std::memchr(data + at + 1, 0xFF, size - at - 1);
                    if (q) to = static_cast<size_t>(static_cast<const uint8_t*>(q) - data);
                }
                Junk(data + at, to - at);
                at = to;
                continue;
            }
        }
        const size_t start = static_cast<size_t>(flacStart_ - base);
        size_t from = static_cast<size_t>(flacSearchFrom_ - base);
        bool found = false;
        bool needMore = false;
        FlacFrameHeader g;
        while (from < size) {
            const void* q = std::memchr(data + from, 0xFF, size - from);
            if (!q) {
                from = size;
                break;
            }
            const size_t i = static_cast<size_t>(static_cast<const uint8_t*>(q) - data);
            if (size - i < kFlacMaxFrameHeaderSize && !final) {
                from = i;
                needMore = true;
                break;
            }
            if (i + 1 < size && (data[i + 1] & 0xFE) == 0xF8 &&
                ParseFlacFrameHeader(data + i, size - i, g) && follows(g)) {
                found = true;
                from = i;
                break;
            }
            from = i + 1;
        }
        if (found) {
            Emit(flacStart_, static_cast<uint32_t>(from - start), flacFrame_.blockSize, out);
            flacFrame_ = g;
            flacStart_ = base + static_cast<int64_t>(from);
            flacSearchFrom_ = flacStart_ + g.headerBytes;
            at = from;
            continue;
        }
        if (final && !needMore) {
            // The last frame counts only when it is whole: cut short or damaged, it is no
            // part of the stream's length.
            const uint32_t rest = static_cast<uint32_t>(size - start);
            if (const size_t bytes = FlacFrameEnd(data + start, rest, flacFrame_); bytes) {
                Emit(flacStart_, static_cast<uint32_t>(bytes), flacFrame_.blockSize, out);
            } else {
                Junk(data + start, rest);
                dropped_ = EsPacket{flacStart_, rest, flacFrame_.blockSize};
            }
            flacOpen_ = false;
            at = size;
            break;
        }
        // The frame's end is not in this window yet: come back to its start.
        flacSearchFrom_ = base + static_cast<int64_t>(from);
        at = start;
        break;
    }
    return stop(at);
}

void EsScanner::Resume(int64_t pos) {
    pos_ = pos;
    inSync_ = false;
    flacOpen_ = false;
    groupOpen_ = false;
    ringCount_ = 0;
}

bool EsScanner::SkipPending(size_t size, size_t& at) {
    const uint64_t n = std::min<uint64_t>(skipTag_, size - at);
    at += static_cast<size_t>(n);
    skipTag_ -= n;
    return skipTag_ == 0;
}

size_t EsScanner::Fail(const uint8_t* p, size_t n, size_t at) {
    failed_ = true;
    Junk(p, n);
    pos_ += static_cast<int64_t>(at + n);
    return at + n;
}

size_t EsScanner::SkipToStart(size_t size) {
    // Skipped like leading tags: recognition has judged these bytes.
    const uint64_t n = std::min<uint64_t>(uint64_t(startAt_ - pos_), size);
    pos_ += static_cast<int64_t>(n);
    return static_cast<size_t>(n);
}

size_t EsScanner::Scan(const uint8_t* data, size_t size, bool final, std::vector<EsPacket>& out) {
    if (failed_) return Fail(data, size, 0);
    if (pos_ < startAt_) {
        const size_t n = SkipToStart(size);
        if (pos_ < startAt_ || n == size) return n;
        return n + Scan(data + n, size - n, final, out);
    }
    if (kind_ == EsKind::kFlac) return ScanFlac(data, size, final, out);
    if (kind_ == EsKind::kNone) return Fail(data, size, 0);
    return ScanFixed(data, size, final, out);
}

std::vector<EsPacket> ScanElementaryStream(EsKind kind, const uint8_t* data, size_t size,
                                           EsScanner* scanner) {
    EsScanner local(kind);
    EsScanner& s = scanner ? *scanner : local;
    std::vector<EsPacket> packets;
    s.Scan(data, size, true, packets);
    return packets;
}

}  // namespace ddat
