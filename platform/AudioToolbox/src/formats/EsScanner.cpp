/*
 * Turns the bytes of an elementary stream, offered window by window, into packets. Scan skips to a
 * known start if one was given, then hands the window to ScanFlac, where a frame ends at the next
 * header that fits, or to ScanFixed, where the length comes from the frame and the hooks in
 * framing_ do the parsing. Both first pass leading tags under phase_. Offsets kept in members are
 * absolute, so pos_ has to advance by exactly the count returned; an incomplete frame is left
 * unconsumed and offered again.
 */
#include "formats/EsScanner.h"

#include "formats/EsFraming.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/Bytes.h"
#include "formats/Tags.h"

namespace ddat {

EsScanner::EsScanner(EsKind kind) : kind_(kind), framing_(Framing::For(kind)) {
    info_.kind = kind;
}

EsScanner::EsScanner(EsKind kind, int64_t offset) : EsScanner(kind) {
    startAt_ = offset;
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

// Walks back from the newest stored frame until the sizes cover `begin`. With begin 500 and the
// latest frames holding 200 bytes each, the sums go 200, 400, 600, so count ends at 3. It stops at
// ringCount_ when too few frames are known.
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
    // Stored after the look back, since a frame's reservoir lies in the frames before it.
    ring_[ringHead_] = Layer3MainDataBytes(f.mpeg);
    ringHead_ = (ringHead_ + 1) % kRing;
    ringCount_ = std::min(ringCount_ + 1, kRing);
}

// Frames of another rate than the first frame's, counted at the first's: their time is kept
// (the decoder resamples them), in whole frames whose sum stays exact.
uint32_t EsScanner::AtOpeningRate(uint32_t frames, uint32_t rate, uint32_t opening) {
    if (rate == 0 || opening == 0 || rate == opening) return frames;
    if (otherRatePackets_++ == 0) otherRate_ = rate;
    otherRateFrames_ += frames;
    // The remainder goes into the next packet. 1024 frames at 48000 counted at 44100 are 940.8:
    // the first packet gets 940 and carries 38400, the second gets 941, and five add up to 4704.
    const uint64_t scaled = uint64_t(frames) * opening + rateCarry_;
    rateCarry_ = scaled % rate;
    return static_cast<uint32_t>(scaled / rate);
}

void EsScanner::Emit(int64_t offset, uint32_t size, uint32_t frames, std::vector<EsPacket>& out,
                     uint32_t runFrames) {
    if (!haveInfo_) {
        info_.firstPacketOffset = offset;
        haveInfo_ = true;
        framing_->describe(*this);
    }
    out.push_back(EsPacket{offset, size, frames});
    ++packets_;
    totalFrames_ += frames;
    largest_ = std::max(largest_, size);
    if (!runBroken_) initialRun_ += runFrames;
}

void EsScanner::FlushGroup(std::vector<EsPacket>& out) {
    if (!groupOpen_) return;
    groupOpen_ = false;
    Emit(groupOffset_, groupBytes_, groupFrames_, out, groupCount_);
}

size_t EsScanner::ScanFixed(const uint8_t* data, size_t size, bool final,
                            std::vector<EsPacket>& out) {
    const int64_t base = pos_;
    size_t at = 0;
    auto stop = [&](size_t where) {
        pos_ = base + static_cast<int64_t>(where);
        return where;
    };
    // A tag leaves phase_ at kTags, so several tags in a row are all passed before the magic or
    // the first frame is looked for.
    while (phase_ != Phase::kFrames) {
        if (!SkipPending(size, at)) return stop(at);
        if (phase_ == Phase::kTags) {
            if (!PassTag(data, size, final, at, framing_->magic ? Phase::kMagic : Phase::kFrames))
                return stop(at);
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

    const Framing& framing = *framing_;
    const size_t probe = framing.probeBytes;
    while (at < size) {
        if (framing.run && inSync_) {
            at = framing.run(*this, data, size, at, base, out);
            if (at >= size) break;
        }
        const size_t avail = size - at;
        if (avail < probe && !final) break;
        Frame f;
        bool ok = framing.probe(*this, data + at, avail, f);
        if (ok && f.bytes > avail) {
            if (!final) break;
            // Cut short at the end of the stream.
            if (framing.cutFrameDecodes && inSync_)
                f.bytes = static_cast<uint32_t>(avail);
            else
                ok = false;
        }
        if (ok && !inSync_) {
            // Out of sync (start, or after damage): a frame counts only when the next follows.
            const size_t next = at + f.bytes;
            // The frame ends exactly with the window. Mid-stream that means waiting for its
            // follower; at the end of the stream it is accepted alone, so a stream of one frame
            // yields its packet.
            if (next == size) {
                if (!final) break;
            } else if (size - next < probe && !final) {
                break;
            } else {
                Frame g;
                ok = framing.probe(*this, data + next, size - next, g) &&
                     framing.follows(*this, data + at, f, data + next, size - next, g);
            }
        }
        if (!ok) {
            size_t to = size;
            // With no fixed sync byte the search moves on one byte at a time; otherwise it jumps
            // to the next candidate. Starting at `at + 1` guarantees progress.
            if (framing.sync == 0) {
                to = at + 1;
            } else if (at + 1 < size) {
                const void* q = std::memchr(data + at + 1, framing.sync, size - at - 1);
                if (q) to = static_cast<size_t>(static_cast<const uint8_t*>(q) - data);
            }
            Junk(data + at, to - at);
            at = to;
            inSync_ = false;
            continue;
        }
        if (!locked_) {
            locked_ = true;
            framing.lock(*this, data + at, f);
        }
        framing.accept(*this, data + at, base + static_cast<int64_t>(at), f, out);
        at += f.bytes;
        inSync_ = true;
    }
    // A group never outlives a call, so an open one began in this window and groupOffset_ is not
    // below base. At the end of the stream no dependent frame can follow and it goes out as it is.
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

// A FLAC frame header gives no frame length, so a frame is held open until a later header that
// continues its numbering is found, or the stream ends. The open frame is kept in members as
// stream offsets, which stay valid from one window to the next.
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
            if (!PassTag(data, size, final, at, Phase::kMagic)) return stop(at);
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
        // The first block is parsed in place and so needs its body in the window too; from later
        // ones the four header bytes are enough.
        const size_t need = haveStreamInfo_ ? 4 : 4 + kFlacStreamInfoSize;
        if (size - at < need) {
            if (!final) return stop(at);
            return Fail(data + at, size - at, at);
        }
        const uint8_t type = data[at] & 0x7F;
        const uint32_t length = LoadBE24(data + at + 1);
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
        // The body is skipped by count, STREAMINFO's included, so a large picture block may span
        // many windows.
        skipTag_ = length;
    }

    const FlacStreamInfo& si = info_.flac;
    auto follows = [&](const FlacFrameHeader& g) {
        const FlacFrameHeader& c = flacFrame_;
        if (g.variableBlockSize != c.variableBlockSize || g.channels != si.channels) return false;
        if (g.sampleRate != 0 && g.sampleRate != si.sampleRate) return false;
        // Fixed block streams number frames, variable ones number samples. After fixed frame 10
        // the numbers 11 to 1035 pass; after a variable frame at 8192 with 4096 samples, 12288 is
        // the lowest.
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
        // For a frame carried over from the last call `start` is 0, because that call left the
        // frame unconsumed; `from` skips what was searched already.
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
            // Audio data can imitate the two sync bytes, so the header's CRC-8 and its place after
            // the open frame are tested as well.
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
            // Bytes behind the frame's end, such as a trailing tag, are consumed but left out of
            // the packet and of the junk count.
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

// In ScanFixed the next frame must be confirmed by its follower again, and the ring is emptied
// because the stored sizes no longer precede it. phase_ is not touched, so leading tags and
// metadata have to be behind already.
void EsScanner::Resume(int64_t pos) {
    pos_ = pos;
    inSync_ = false;
    flacOpen_ = false;
    groupOpen_ = false;
    ringCount_ = 0;
}

bool EsScanner::PassTag(const uint8_t* data, size_t size, bool final, size_t at, Phase next) {
    if (size - at < kId3v2HeaderSize && !final) return false;
    skipTag_ = Id3v2TagSize(data + at, size - at);
    if (skipTag_ == 0) phase_ = next;
    return true;
}

// Passes as much of the skip as the window holds. A 5000 byte tag against windows of 2048 leaves
// 2952, then 904, and false tells the caller to return for more.
bool EsScanner::SkipPending(size_t size, size_t& at) {
    const uint64_t n = std::min<uint64_t>(skipTag_, size - at);
    at += static_cast<size_t>(n);
    skipTag_ -= n;
    return skipTag_ == 0;
}

// Call it while pos_ is still the window's start. It consumes the window to its end, and failed_
// makes Scan send later windows straight here.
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
    if (!framing_) return Fail(data, size, 0);
    if (kind_ == EsKind::kFlac) return ScanFlac(data, size, final, out);
    return ScanFixed(data, size, final, out);
}

// A scanner passed in keeps its results for the caller, and its own kind applies, not `kind`. The
// whole stream is one final window, so one call consumes it.
std::vector<EsPacket> ScanElementaryStream(EsKind kind, const uint8_t* data, size_t size,
                                           EsScanner* scanner) {
    EsScanner local(kind);
    EsScanner& s = scanner ? *scanner : local;
    std::vector<EsPacket> packets;
    s.Scan(data, size, true, packets);
    return packets;
}

}  // namespace ddat
