/*
 * Reads the header of one AC-3 or E-AC-3 sync frame into an Ac3Header: its size, rate, length in
 * samples and channels. The two syntaxes share the sync word and the position of bsid, which
 * decides how the remaining bits are read. Both branches then meet to derive the channel mask and
 * count. The fields are packed without padding, so each optional one has to be skipped exactly for
 * those after it to be read correctly.
 */
#include "formats/Ac3.h"

#include "formats/Bits.h"

namespace ddat {
namespace {

// Kilobits per second, indexed by frmsizecod / 2, as is the table below.
constexpr uint16_t kAc3BitRates[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                       192, 224, 256, 320, 384, 448, 512, 576, 640};
// 16-bit words per frame at 44.1 kHz (an odd frmsizecod adds one word).
constexpr uint16_t kAc3Words44[19] = {69,  87,  104, 121, 139, 174, 208,  243,  278, 348,
                                      417, 487, 557, 696, 835, 975, 1114, 1253, 1393};
// Indexed by fscod; E-AC-3 halves these for its low rates.
constexpr uint32_t kRates[3] = {48000, 44100, 32000};

uint32_t AcmodMask(unsigned acmod) {
    static constexpr uint32_t kMasks[8] = {
        kAc3L | kAc3R,                            // 1+1 (dual mono)
        kAc3C,                                    // 1/0
        kAc3L | kAc3R,                            // 2/0
        kAc3L | kAc3C | kAc3R,                    // 3/0
        kAc3L | kAc3R | kAc3Cs,                   // 2/1
        kAc3L | kAc3C | kAc3R | kAc3Cs,           // 3/1
        kAc3L | kAc3R | kAc3Ls | kAc3Rs,          // 2/2
        kAc3L | kAc3C | kAc3R | kAc3Ls | kAc3Rs,  // 3/2
    };
    return kMasks[acmod & 7];
}

// E-AC-3 custom channel map bits, most significant first.
constexpr uint32_t kChanMap[16] = {
    kAc3L,
    kAc3C,
    kAc3R,
    kAc3Ls,
    kAc3Rs,
    kAc3Lc | kAc3Rc,
    kAc3Lrs | kAc3Rrs,
    kAc3Cs,
    kAc3Ts,
    kAc3Lsd | kAc3Rsd,
    kAc3Lw | kAc3Rw,
    kAc3Lvh | kAc3Rvh,
    kAc3Cvh,
    kAc3Lts | kAc3Rts,
    kAc3Lfe2,
    kAc3Lfe,
};

}  // namespace

// A caller may use h only when this returns true: a later refusal leaves it partly filled.
bool ParseAc3Header(const uint8_t* data, size_t avail, Ac3Header& h) {
    // Six bytes reach bsid, in byte 5, which has to be real data and not filled-in zeros.
    if (avail < 6 || data[0] != 0x0B || data[1] != 0x77) return false;
    // Near the end of the data, the missing bytes read as zero.
    uint8_t buf[kAc3HeaderProbeSize] = {};
    const uint8_t* p = data;
    if (avail < kAc3HeaderProbeSize) {
        for (size_t i = 0; i < avail; ++i) buf[i] = data[i];
        p = buf;
    }
    h = Ac3Header{};
    h.bsid = p[5] >> 3;
    if (h.bsid > 16 || h.bsid == 9 || h.bsid == 10) return false;
    h.enhanced = h.bsid > 10;

    if (!h.enhanced) {
        h.fscod = p[4] >> 6;
        h.frmsizecod = p[4] & 0x3F;
        // 37 is the last code with a table entry: 37 >> 1 is 18, the end of the 19 rates.
        if (h.fscod == 3 || h.frmsizecod > 37) return false;
        h.sampleRate = kRates[h.fscod];
        const unsigned rate = kAc3BitRates[h.frmsizecod >> 1];
        h.bitRate = rate * 1000;
        // A frame lasts 1536 samples, which at 48 kHz makes 2 words for each kbit/s and at 32 kHz
        // 3. So 192 kbit/s takes 384 words (768 bytes) at 48 kHz, and 417 or 418 words at 44.1
        // kHz, where the exact size is not whole.
        unsigned words = h.fscod == 0   ? rate * 2
                         : h.fscod == 2 ? rate * 3
                                        : kAc3Words44[h.frmsizecod >> 1] + (h.frmsizecod & 1);
        h.frameBytes = words * 2;
        h.samplesPerFrame = 1536;
        BitReader br(p + 5, kAc3HeaderProbeSize - 5);
        br.Skip(5 + 3);  // bsid, bsmod
        h.acmod = static_cast<uint8_t>(br.Read(3));
        // Present only with three front channels: acmod 3, 5 and 7.
        if ((h.acmod & 1) && h.acmod != 1) br.Skip(2);  // cmixlev
        if (h.acmod & 4) br.Skip(2);                    // surmixlev
        if (h.acmod == 2) br.Skip(2);                   // dsurmod
        h.lfe = br.ReadBit();
    } else {
        BitReader br(p + 2, kAc3HeaderProbeSize - 2);
        h.streamType = static_cast<uint8_t>(br.Read(2));
        h.substreamId = static_cast<uint8_t>(br.Read(3));
        // The field holds the size in words less one: 767 means 1536 bytes.
        h.frameBytes = (br.Read(11) + 1) * 2;
        h.fscod = static_cast<uint8_t>(br.Read(2));
        unsigned blocks = 6;
        // The half rates (24000, 22050 and 16000) have no block count field, so blocks stays 6.
        if (h.fscod == 3) {
            const unsigned fscod2 = br.Read(2);
            if (fscod2 == 3) return false;
            h.sampleRate = kRates[fscod2] / 2;
        } else {
            static constexpr unsigned kBlocks[4] = {1, 2, 3, 6};
            blocks = kBlocks[br.Read(2)];
            h.sampleRate = kRates[h.fscod];
        }
        if (h.streamType == 3) return false;
        h.samplesPerFrame = 256 * blocks;
        h.acmod = static_cast<uint8_t>(br.Read(3));
        h.lfe = br.ReadBit();
        br.Skip(5);                    // bsid
        br.Skip(5);                    // dialnorm
        if (br.ReadBit()) br.Skip(8);  // compr
        // Dual mono repeats dialnorm and compr for its second channel.
        if (h.acmod == 0) {
            br.Skip(5);
            if (br.ReadBit()) br.Skip(8);
        }
        // Only a dependent substream has this bit, so the stream type is tested before a bit is
        // consumed.
        if (h.streamType == 1 && br.ReadBit()) {  // chanmape
            const uint32_t map = br.Read(16);
            // The first bit read is entry 0: a map of 0x0200 selects entry 6, Lrs and Rrs.
            for (unsigned i = 0; i < 16; ++i)
                if (map & (0x8000u >> i)) h.channelMask |= kChanMap[i];
        }
        if (h.frameBytes < 6) return false;
    }
    // Without a channel map, the positions follow from acmod and the LFE bit.
    if (h.channelMask == 0) h.channelMask = AcmodMask(h.acmod) | (h.lfe ? kAc3Lfe : 0u);
    static constexpr uint8_t kAcmodChannels[8] = {2, 1, 2, 3, 3, 4, 4, 5};
    // Counted from acmod, not from the mask: 3/2 with LFE gives 6.
    h.channels = static_cast<uint8_t>(kAcmodChannels[h.acmod & 7] + (h.lfe ? 1 : 0));
    return true;
}

}  // namespace ddat
