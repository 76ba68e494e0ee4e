#include "FrameHeader.h"

#include <cstring>

namespace mcdemux {

namespace {

class Bits {
public:
    Bits(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint32_t Get(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            size_t byte = pos_ >> 3;
            uint32_t bit = byte < size_ ? (data_[byte] >> (7 - (pos_ & 7))) & 1 : 0;
            v = (v << 1) | bit;
            ++pos_;
        }
        return v;
    }
    void Skip(int n) { pos_ += size_t(n); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

size_t HeaderBytes(Syntax s) {
    switch (s) {
        case Syntax::MpegAudio:
            return 4;
        case Syntax::Ac3:
            return 8;
        case Syntax::Adts:
            return 7;
        case Syntax::Loas:
            return 3;
        case Syntax::Dts:
            return 12;
        default:
            return 0;
    }
}

bool ParseMpegAudio(const uint8_t* p, FrameInfo* f) {
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
    const int version = (p[1] >> 3) & 3;  // 0 MPEG-2.5, 2 MPEG-2, 3 MPEG-1
    const int layerBits = (p[1] >> 1) & 3;
    const int brIndex = p[2] >> 4;
    const int srIndex = (p[2] >> 2) & 3;
    if (version == 1 || layerBits == 0 || brIndex == 15 || srIndex == 3) return false;
    static const uint16_t kRates[3] = {44100, 48000, 32000};
    static const uint16_t kBitRates[5][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // V1 L1
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // V1 L2
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // V1 L3
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // V2 L1
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // V2 L2/L3
    };
    const int layer = 4 - layerBits;
    const bool v1 = version == 3;
    const int table = v1 ? layer - 1 : (layer == 1 ? 3 : 4);
    const uint32_t bitRate = kBitRates[table][brIndex] * 1000u;
    const uint32_t rate = kRates[srIndex] >> (v1 ? 0 : version == 2 ? 1 : 2);
    const int padding = (p[2] >> 1) & 1;
    f->layer = layer;
    f->rate = rate;
    f->bit_rate = bitRate;
    f->channels = (p[3] >> 6) == 3 ? 1 : 2;
    f->samples = layer == 1 ? 384 : (layer == 2 || v1) ? 1152 : 576;
    if (bitRate == 0) {
        f->size = 0;  // free format: the size is not in the header
    } else if (layer == 1) {
        f->size = (12 * bitRate / rate + padding) * 4;
    } else {
        f->size = (layer == 3 && !v1 ? 72 : 144) * bitRate / rate + padding;
    }
    return true;
}

bool ParseAc3(const uint8_t* p, FrameInfo* f) {
    if (p[0] != 0x0B || p[1] != 0x77) return false;
    const int bsid = p[5] >> 3;
    if (bsid > 16) return false;
    static const uint16_t kChannels[8] = {2, 1, 2, 3, 3, 4, 4, 5};
    if (bsid <= 10) {
        const int fscod = p[4] >> 6;
        const int frmsizecod = p[4] & 0x3F;
        if (fscod == 3 || frmsizecod >= 38) return false;
        static const uint16_t kKbps[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                           192, 224, 256, 320, 384, 448, 512, 576, 640};
        const uint32_t kbps = kKbps[frmsizecod >> 1];
        uint32_t words;
        if (fscod == 0)
            words = 2 * kbps;
        else if (fscod == 1)
            words = kbps * 320 / 147 + (frmsizecod & 1);
        else
            words = 3 * kbps;
        static const uint32_t kRates[3] = {48000, 44100, 32000};
        Bits b(p + 6, 2);
        const int acmod = int(b.Get(3));
        if ((acmod & 1) && acmod != 1) b.Skip(2);
        if (acmod & 4) b.Skip(2);
        if (acmod == 2) b.Skip(2);
        const int lfe = int(b.Get(1));
        f->size = words * 2;
        f->samples = 1536;
        f->rate = kRates[fscod];
        f->bit_rate = kbps * 1000;
        f->channels = uint16_t(kChannels[acmod] + lfe);
        f->eac3 = false;
        f->timed = true;
        return true;
    }
    if (bsid < 11) return false;
    const int strmtyp = p[2] >> 6;
    if (strmtyp == 3) return false;
    const int substreamid = (p[2] >> 3) & 7;
    const uint32_t frmsiz = ((p[2] & 7u) << 8) | p[3];
    const int fscod = p[4] >> 6;
    int blocks = 6;
    uint32_t rate;
    if (fscod == 3) {
        const int fscod2 = (p[4] >> 4) & 3;
        if (fscod2 == 3) return false;
        static const uint32_t kHalf[3] = {24000, 22050, 16000};
        rate = kHalf[fscod2];
    } else {
        static const int kBlocks[4] = {1, 2, 3, 6};
        static const uint32_t kRates[3] = {48000, 44100, 32000};
        blocks = kBlocks[(p[4] >> 4) & 3];
        rate = kRates[fscod];
    }
    const int acmod = (p[4] >> 1) & 7;
    f->size = (frmsiz + 1) * 2;
    f->samples = uint32_t(256 * blocks);
    f->rate = rate;
    f->channels = uint16_t(kChannels[acmod] + (p[4] & 1));
    f->bit_rate = uint32_t(uint64_t(f->size) * 8 * rate / f->samples);
    f->eac3 = true;
    f->timed = strmtyp != 1 && substreamid == 0;
    return true;
}

bool ParseAdts(const uint8_t* p, FrameInfo* f) {
    if (p[0] != 0xFF || (p[1] & 0xF6) != 0xF0) return false;
    const int srIndex = (p[2] >> 2) & 0xF;
    if (srIndex >= 13) return false;
    static const uint32_t kRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                        22050, 16000, 12000, 11025, 8000,  7350};
    const uint32_t length = ((p[3] & 3u) << 11) | (uint32_t(p[4]) << 3) | (p[5] >> 5);
    const bool crc = !(p[1] & 1);
    if (length < (crc ? 9u : 7u)) return false;
    const int config = ((p[2] & 1) << 2) | (p[3] >> 6);
    f->size = length;
    f->samples = 1024u * ((p[6] & 3u) + 1);
    f->rate = kRates[srIndex];
    f->channels = uint16_t(config == 7 ? 8 : config);
    f->bit_rate = uint32_t(uint64_t(length) * 8 * f->rate / f->samples);
    return true;
}

bool ParseLoas(const uint8_t* p, FrameInfo* f) {
    if (p[0] != 0x56 || (p[1] & 0xE0) != 0xE0) return false;
    f->size = 3 + (((p[1] & 0x1Fu) << 8) | p[2]);
    f->samples = 0;  // inside the mux config; durations fall back to timestamps
    f->rate = 0;
    return true;
}

bool ParseDts(const uint8_t* p, FrameInfo* f) {
    if (p[0] != 0x7F || p[1] != 0xFE || p[2] != 0x80 || p[3] != 0x01) return false;
    Bits b(p + 4, 8);
    b.Skip(1 + 5 + 1);
    const uint32_t nblks = b.Get(7);
    const uint32_t fsize = b.Get(14);
    const uint32_t amode = b.Get(6);
    const uint32_t sfreq = b.Get(4);
    const uint32_t rateCode = b.Get(5);
    static const uint32_t kRates[16] = {0,     8000, 16000, 32000, 0,     0,     11025, 22050,
                                        44100, 0,    0,     12000, 24000, 48000, 0,     0};
    static const uint16_t kChannels[16] = {1, 2, 2, 2, 2, 3, 3, 4, 4, 5, 6, 6, 6, 7, 8, 8};
    static const uint16_t kKbps[32] = {
        32,  56,   64,   96,   112,  128,  192,  224,  256,  320, 384, 448, 512, 576, 640, 768,
        960, 1024, 1152, 1280, 1344, 1408, 1411, 1472, 1536, 0,   0,   0,   0,   0,   0,   0};
    if (nblks < 5 || fsize < 95 || kRates[sfreq] == 0) return false;
    f->size = fsize + 1;
    f->samples = (nblks + 1) * 32;
    f->rate = kRates[sfreq];
    f->channels = kChannels[amode & 15];
    f->bit_rate = kKbps[rateCode] * 1000u;
    return true;
}

bool ParseDvdLpcm(const uint8_t* p, size_t size, FrameInfo* f) {
    static const uint32_t kRates[4] = {48000, 96000, 44100, 32000};
    static const uint16_t kBits[4] = {16, 20, 24, 0};
    const uint16_t bits = kBits[p[1] >> 6];
    if (!bits) return false;
    f->rate = kRates[(p[1] >> 4) & 3];
    f->channels = uint16_t((p[1] & 7) + 1);
    f->bits = bits;
    f->bit_rate = f->rate * f->channels * bits;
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
    if (!channels || !bits) return false;
    const unsigned stored = (channels + 1u) & ~1u;  // odd layouts carry a padding channel
    const unsigned storedBits = bits == 16 ? 16 : 24;
    f->rate = rate;
    f->channels = channels;
    f->bits = bits;
    f->bit_rate = rate * channels * bits;
    f->samples = size > 4 ? uint32_t((size - 4) * 8 / (uint64_t(stored) * storedBits)) : 0;
    f->size = uint32_t(size);
    return true;
}

}  // namespace

size_t HeaderSize(Syntax syntax) {
    return HeaderBytes(syntax);
}

bool ParseHeader(Syntax syntax, const uint8_t* data, size_t size, FrameInfo* info) {
    FrameInfo f;
    bool ok = false;
    if (syntax == Syntax::DvdLpcm) {
        ok = size >= 3 && ParseDvdLpcm(data, size, &f);
    } else if (syntax == Syntax::BlurayLpcm) {
        ok = size >= 4 && ParseBlurayLpcm(data, size, &f);
    } else {
        const size_t need = HeaderBytes(syntax);
        if (need == 0 || size < need) return false;
        switch (syntax) {
            case Syntax::MpegAudio:
                ok = ParseMpegAudio(data, &f);
                break;
            case Syntax::Ac3:
                ok = ParseAc3(data, &f);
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
        if (f.size > 0 && next + need <= size) {
            FrameInfo g;
            if (!ParseHeader(syntax, data + next, size - next, &g)) continue;
        }
        if (info) *info = f;
        return long(pos);
    }
    return -1;
}

void FrameWalker::Count(const FrameInfo& f, FrameCount* count) {
    if (!f.timed) return;
    ++count->frames;
    if (f.rate && f.samples) {
        count->samples += f.samples;
        rate_ = f.rate;
    }
}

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
        const size_t take = size < kCarry ? size : kCarry;
        std::memcpy(joined + carry_size_, data, take);
        const size_t have = carry_size_ + take;
        if (have < need) {  // still not a whole header: keep gathering
            std::memcpy(carry_, joined, have);
            carry_size_ = have;
            return;
        }
        FrameInfo f;
        if (ParseHeader(syntax_, joined, have, &f) && f.size >= carry_size_) {
            Count(f, before);
            skip_ = f.size - carry_size_;
            synced_ = f.size > 0;
        } else {
            synced_ = false;
        }
        carry_size_ = 0;
    }
    if (synced_) {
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
        if (pos + need > size) {
            carry_size_ = size - pos;
            std::memcpy(carry_, data + pos, carry_size_);
            return;
        }
        FrameInfo f;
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
