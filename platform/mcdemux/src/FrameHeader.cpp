/*
 * Reads the parameters of an audio frame from its first bytes and uses them to locate and count
 * frames. ParseHeader picks the parser for the syntax and FindFrame slides it along a buffer until
 * a header holds up. FrameWalker::Feed then steps from frame to frame by the sizes found, across
 * packet borders. Between calls the walker holds either the bytes left to skip or the start of a
 * cut header, so packets must come in stream order, with Reset after a jump. LPCM has no sync
 * word, so a whole packet counts as one frame.
 */
#include "FrameHeader.h"

#include <cstring>

#include "formats/Ac3.h"
#include "formats/Adts.h"
#include "formats/Bits.h"
#include "formats/Loas.h"
#include "formats/MpegAudio.h"

namespace mcdemux {

namespace {

// Zero means the syntax cannot be scanned for a header, which callers test before they use the
// value. No entry may exceed FrameWalker::kCarry, because a cut header has to fit in carry_.
size_t HeaderBytes(Syntax s) {
    switch (s) {
        case Syntax::MpegAudio:
            return ddat::kMpegHeaderSize;
        case Syntax::Ac3:
            return 8;
        case Syntax::Adts:
            return ddat::kAdtsHeaderSize;
        case Syntax::Loas:
            return ddat::kLoasHeaderSize;
        case Syntax::Dts:
            return 12;
        default:
            return 0;
    }
}

bool ParseMpegAudio(const uint8_t* p, FrameInfo* f) {
    // A free-format frame keeps its size out of the header: the stream is then served as it
    // comes, so the header still counts, with the parameters of any bit rate.
    const bool free = p[0] == 0xFF && (p[1] & 0xE0) == 0xE0 && (p[2] >> 4) == 0;
    // Works on a copy because the bit rate field may have to be patched and the input is const.
    uint8_t header[ddat::kMpegHeaderSize] = {p[0], p[1], p[2], p[3]};
    // Bit rate index 0 becomes 1 so that the header parses like any other. The rate and frame size
    // that follow from the made-up index are replaced by 0 below.
    if (free) header[2] |= 0x10;
    ddat::MpegHeader h;
    if (!ddat::ParseMpegHeader(header, h)) return false;
    f->layer = h.layer;
    f->rate = h.sampleRate;
    f->bit_rate = free ? 0 : h.bitRate;
    f->channels = h.channels;
    f->samples = h.samplesPerFrame;
    // Size 0 tells FindFrame that there is no next header to check, and makes FrameWalker give up
    // sync rather than step by nothing.
    f->size = free ? 0 : h.frameBytes;
    return true;
}

bool ParseAc3(const uint8_t* p, size_t size, FrameInfo* f) {
    ddat::Ac3Header h;
    if (!ddat::ParseAc3Header(p, size, h)) return false;
    f->size = h.frameBytes;
    f->samples = h.samplesPerFrame;
    f->rate = h.sampleRate;
    f->channels = h.channels;
    f->eac3 = h.enhanced;
    // E-AC-3 gets its rate from size and duration: 768 bytes with 1536 samples at 48000 Hz give
    // 768 * 8 * 48000 / 1536 = 192000 bit/s.
    f->bit_rate = h.enhanced ? uint32_t(uint64_t(f->size) * 8 * f->rate / f->samples) : h.bitRate;
    // Dependent substreams and further programs add no time of their own.
    f->timed = !h.enhanced || (h.streamType != 1 && h.substreamId == 0);
    return true;
}

bool ParseAdts(const uint8_t* p, FrameInfo* f) {
    ddat::AdtsHeader h;
    if (!ddat::ParseAdtsHeader(p, h)) return false;
    f->size = h.frameBytes;
    // One ADTS frame may hold several raw data blocks, and each adds its own samples to the
    // duration.
    f->samples = ddat::kAacFramesPerPacket * h.rawBlocks;
    f->rate = h.sampleRate;
    f->channels = uint16_t(ddat::Mpeg4ChannelCount(h.channelConfig));
    // The product needs 64 bits: a frame near the 13-bit length limit, 8191 bytes, at 96000 Hz
    // already passes 2^32 before the division.
    f->bit_rate = uint32_t(uint64_t(f->size) * 8 * f->rate / f->samples);
    return true;
}

bool ParseLoas(const uint8_t* p, FrameInfo* f) {
    f->size = ddat::LoasFrameBytes(p);
    f->samples = 0;  // inside the mux config; durations fall back to timestamps
    f->rate = 0;
    // Size 0 is how a missing LOAS header shows up here; channels and bit rate keep their default
    // 0 even on success.
    return f->size != 0;
}

bool ParseDts(const uint8_t* p, FrameInfo* f) {
    // Only the 16-bit big-endian core sync word is accepted; the 14-bit and byte-swapped forms of
    // DTS are refused.
    if (p[0] != 0x7F || p[1] != 0xFE || p[2] != 0x80 || p[3] != 0x01) return false;
    // The eight bytes after the sync word are enough: the fields skipped and read below take 43 of
    // their 64 bits.
    ddat::BitReader b(p + 4, 8);
    b.Skip(1 + 5 + 1);
    const uint32_t nblks = b.Read(7);
    const uint32_t fsize = b.Read(14);
    const uint32_t amode = b.Read(6);
    const uint32_t sfreq = b.Read(4);
    const uint32_t rateCode = b.Read(5);
    static const uint32_t kRates[16] = {0,     8000, 16000, 32000, 0,     0,     11025, 22050,
                                        44100, 0,    0,     12000, 24000, 48000, 0,     0};
    static const uint16_t kChannels[16] = {1, 2, 2, 2, 2, 3, 3, 4, 4, 5, 6, 6, 6, 7, 8, 8};
    static const uint16_t kKbps[32] = {
        32,  56,   64,   96,   112,  128,  192,  224,  256,  320, 384, 448, 512, 576, 640, 768,
        960, 1024, 1152, 1280, 1344, 1408, 1411, 1472, 1536, 0,   0,   0,   0,   0,   0,   0};
    // Block count and frame size are stored less one, so the smallest accepted frame has 6 blocks,
    // or 192 samples, and 96 bytes. A stored count of 15 gives 16 * 32 = 512 samples.
    if (nblks < 5 || fsize < 95 || kRates[sfreq] == 0) return false;
    f->size = fsize + 1;
    f->samples = (nblks + 1) * 32;
    f->rate = kRates[sfreq];
    // The field is six bits wide, so the mask keeps the index inside the 16 entries.
    f->channels = kChannels[amode & 15];
    // Codes 25 to 31 have no fixed rate in the table and leave the bit rate at 0, for unknown.
    f->bit_rate = kKbps[rateCode] * 1000u;
    return true;
}

bool ParseDvdLpcm(const uint8_t* p, size_t size, FrameInfo* f) {
    static const uint32_t kRates[4] = {48000, 96000, 44100, 32000};
    static const uint16_t kBits[4] = {16, 20, 24, 0};
    const uint16_t bits = kBits[p[1] >> 6];
    // The fourth sample size code has no meaning here, and refusing it also keeps the division
    // below away from zero.
    if (!bits) return false;
    f->rate = kRates[(p[1] >> 4) & 3];
    f->channels = uint16_t((p[1] & 7) + 1);
    f->bits = bits;
    f->bit_rate = f->rate * f->channels * bits;
    // The three header bytes are not audio: a 1923-byte packet of 16-bit stereo has 1920 * 8 / 32
    // = 480 samples per channel.
    f->samples = size > 3 ? uint32_t((size - 3) * 8 / (uint64_t(f->channels) * bits)) : 0;
    f->size = uint32_t(size);
    return true;
}

bool ParseBlurayLpcm(const uint8_t* p, size_t size, FrameInfo* f) {
    static const uint16_t kChannels[16] = {0, 1, 0, 2, 3, 3, 4, 4, 5, 6, 7, 8, 0, 0, 0, 0};
    const uint16_t channels = kChannels[p[2] >> 4];
    uint32_t rate = 0;
    switch (p[2] & 0xF) {
        case 1:
            rate = 48000;
            break;
        case 4:
            rate = 96000;
            break;
        case 5:
            rate = 192000;
            break;
        default:
            return false;
    }
    static const uint16_t kBits[4] = {0, 16, 20, 24};
    const uint16_t bits = kBits[p[3] >> 6];
    // Unassigned layout or sample size codes map to 0 and are refused before they can reach the
    // divisor.
    if (!channels || !bits) return false;
    const unsigned stored = (channels + 1u) & ~1u;  // odd layouts carry a padding channel
    // 20-bit samples occupy 24 bits in the packet.
    const unsigned storedBits = bits == 16 ? 16 : 24;
    f->rate = rate;
    f->channels = channels;
    f->bits = bits;
    // Counts real channels and significant bits only. Three channels of 20 bits at 48000 Hz give
    // 2880000 bit/s, although padding makes the stored data larger.
    f->bit_rate = rate * channels * bits;
    // Uses the stored layout instead: three 20-bit channels take 4 * 24 bits, or 12 bytes, per
    // sample, so a 2884-byte packet has 2880 / 12 = 240.
    f->samples = size > 4 ? uint32_t((size - 4) * 8 / (uint64_t(stored) * storedBits)) : 0;
    f->size = uint32_t(size);
    return true;
}

}  // namespace

size_t HeaderSize(Syntax syntax) {
    return HeaderBytes(syntax);
}

// Parses into a local so that info changes only on success; info may be null when just the verdict
// matters.
bool ParseHeader(Syntax syntax, const uint8_t* data, size_t size, FrameInfo* info) {
    FrameInfo f;
    bool ok = false;
    if (syntax == Syntax::DvdLpcm) {
        ok = size >= 3 && ParseDvdLpcm(data, size, &f);
    } else if (syntax == Syntax::BlurayLpcm) {
        ok = size >= 4 && ParseBlurayLpcm(data, size, &f);
    } else {
        const size_t need = HeaderBytes(syntax);
        // The parsers index fixed offsets without checking, so this test is what keeps them inside
        // the data.
        if (need == 0 || size < need) return false;
        switch (syntax) {
            case Syntax::MpegAudio:
                ok = ParseMpegAudio(data, &f);
                break;
            case Syntax::Ac3:
                ok = ParseAc3(data, size, &f);
                break;
            case Syntax::Adts:
                ok = ParseAdts(data, &f);
                break;
            case Syntax::Loas:
                ok = ParseLoas(data, &f);
                break;
            case Syntax::Dts:
                ok = ParseDts(data, &f);
                break;
            default:
                break;
        }
        // The extension sync word is looked for right after the core. When the data ends sooner,
        // dts_hd stays false, which then says nothing about the stream.
        if (ok && syntax == Syntax::Dts && f.size + 4 <= size) {
            const uint8_t* x = data + f.size;
            f.dts_hd = x[0] == 0x64 && x[1] == 0x58 && x[2] == 0x20 && x[3] == 0x25;
        }
    }
    if (ok && info) *info = f;
    return ok;
}

long FindFrame(Syntax syntax, const uint8_t* data, size_t size, FrameInfo* info) {
    if (syntax == Syntax::DvdLpcm || syntax == Syntax::BlurayLpcm)
        return ParseHeader(syntax, data, size, info) ? 0 : -1;
    const size_t need = HeaderBytes(syntax);
    if (need == 0) return -1;
    for (size_t pos = 0; pos + need <= size; ++pos) {
        FrameInfo f;
        if (!ParseHeader(syntax, data + pos, size - pos, &f)) continue;
        // Confirm with the next header when it is within reach; a lone header at the end of
        // the data is taken as it is.
        const size_t next = pos + f.size;
        // A sync pattern inside audio data rarely has a valid header one frame later. If that
        // check fails, the search resumes at the very next byte and not after the supposed frame.
        if (f.size > 0 && next + need <= size) {
            FrameInfo g;
            if (!ParseHeader(syntax, data + next, size - next, &g)) continue;
        }
        if (info) *info = f;
        return long(pos);
    }
    return -1;
}

// Untimed frames change nothing. A timed frame without a known rate or length, as with LOAS,
// raises frames but not samples.
void FrameWalker::Count(const FrameInfo& f, FrameCount* count) {
    if (!f.timed) return;
    ++count->frames;
    if (f.rate && f.samples) {
        count->samples += f.samples;
        rate_ = f.rate;
    }
}

// Forgets the position within the stream but keeps the syntax and the last known rate.
void FrameWalker::Reset() {
    synced_ = false;
    skip_ = 0;
    carry_size_ = 0;
}

void FrameWalker::Feed(const uint8_t* data, size_t size, FrameCount* before, FrameCount* within) {
    *before = FrameCount();
    *within = FrameCount();
    if (syntax_ == Syntax::DvdLpcm || syntax_ == Syntax::BlurayLpcm) {
        FrameInfo f;
        if (ParseHeader(syntax_, data, size, &f)) {
            within->samples = f.samples;
            within->frames = 1;
            rate_ = f.rate;
        }
        return;
    }
    const size_t need = HeaderBytes(syntax_);
    if (need == 0) return;
    size_t pos = 0;
    if (carry_size_ > 0) {
        // A header that straddled the packet boundary: its frame began in an earlier packet.
        uint8_t joined[2 * kCarry];
        std::memcpy(joined, carry_, carry_size_);
        // Up to kCarry new bytes complete any header. If the result is still too short, the packet
        // was smaller than that and has been taken up whole, so returning loses nothing.
        const size_t take = size < kCarry ? size : kCarry;
        std::memcpy(joined + carry_size_, data, take);
        const size_t have = carry_size_ + take;
        if (have < need) {  // still not a whole header: keep gathering
            std::memcpy(carry_, joined, have);
            carry_size_ = have;
            return;
        }
        FrameInfo f;
        // A frame smaller than the bytes already held contradicts how they were set aside, so the
        // match is taken as false and this packet is searched afresh.
        if (ParseHeader(syntax_, joined, have, &f) && f.size >= carry_size_) {
            Count(f, before);
            // The skip counts from the start of this packet: a 384-byte frame with 3 bytes carried
            // leaves 381.
            skip_ = f.size - carry_size_;
            synced_ = f.size > 0;
        } else {
            synced_ = false;
        }
        carry_size_ = 0;
    }
    if (synced_) {
        // When the frame ends exactly with the packet, skip_ becomes 0 and the next packet is
        // expected to open with a header.
        if (skip_ >= size) {
            skip_ -= size;
            return;
        }
        pos = size_t(skip_);
        skip_ = 0;
    } else {
        const long first = FindFrame(syntax_, data, size, nullptr);
        if (first < 0) return;
        pos = size_t(first);
        synced_ = true;
    }
    while (pos < size) {
        // Fewer than need bytes remain, so they always fit in carry_; the next call counts this
        // frame under before.
        if (pos + need > size) {
            carry_size_ = size - pos;
            std::memcpy(carry_, data + pos, carry_size_);
            return;
        }
        FrameInfo f;
        // A frame of unknown size would keep pos in place and loop forever, so it ends the walk
        // like a bad header.
        if (!ParseHeader(syntax_, data + pos, size - pos, &f) || f.size == 0) {
            synced_ = false;
            return;
        }
        Count(f, within);
        if (pos + f.size > size) {
            skip_ = pos + f.size - size;
            return;
        }
        pos += f.size;
    }
}

}  // namespace mcdemux
