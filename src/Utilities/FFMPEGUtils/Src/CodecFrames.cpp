/*
 * Finds and counts AC-3, MPEG audio and ADTS frames in a byte stream that arrives in arbitrary
 * pieces. Feed gathers just enough bytes for a header, has Parse decode it, then skips the rest of
 * the frame by its stated length and counts it at its last byte. The first header accepted fixes
 * the signature and rate, and later headers must carry the same signature. Where no header fits,
 * the search moves on by one byte. All state lives in the counter, so the pieces must come in
 * stream order.
 */
#include "Utilities/FFMPEGUtils/Src/CodecFrames.h"

#include <algorithm>
#include <cstring>

namespace {

using Header = CodecFrameCounter::Header;

// Kilobits per second of AC-3's frame size codes, two codes a rate.
constexpr std::uint32_t kAc3Kbps[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                        192, 224, 256, 320, 384, 448, 512, 576, 640};
constexpr std::uint32_t kAc3Rates[3] = {48000, 44100, 32000};

bool ParseAc3(const std::uint8_t* p, Header* h) {
    if (p[0] != 0x0B || p[1] != 0x77) return false;
    const unsigned bsid = p[5] >> 3;
    const unsigned fscod = p[4] >> 6;
    if (bsid <= 10) {
        const unsigned code = p[4] & 0x3F;
        if (fscod == 3 || code >= 38) return false;
        // The check for code 38 and above keeps this index inside the 19 entries. Code 30 gives
        // entry 15, 448 kbps: 896 words or 1792 bytes at 48 kHz. At 44.1 kHz it gives 975 words,
        // and code 31 gives 976.
        const std::uint32_t kbps = kAc3Kbps[code >> 1];
        // 16-bit words a frame: 44.1 kHz frames alternate between two sizes.
        const std::uint32_t words = fscod == 0   ? 2 * kbps
                                    : fscod == 1 ? kbps * 320 / 147 + (code & 1)
                                                 : 3 * kbps;
        h->bytes = 2 * words;
        h->samples = 1536;
        // Streams of bsid 9 and 10 run at half and a quarter of the rate.
        h->rate = kAc3Rates[fscod] >> (bsid > 8 ? bsid - 8 : 0);
    } else if (bsid <= 16) {  // E-AC-3
        const unsigned type = p[2] >> 6;
        if (type == 3) return false;
        unsigned blocks = 6;
        if (fscod == 3) {
            // When fscod is 3, these two bits select a halved rate instead of a block count, and
            // the frame keeps its six blocks.
            const unsigned half = (p[4] >> 4) & 3;
            if (half == 3) return false;
            h->rate = kAc3Rates[half] / 2;
        } else {
            constexpr unsigned kBlocks[4] = {1, 2, 3, 6};
            blocks = kBlocks[(p[4] >> 4) & 3];
            h->rate = kAc3Rates[fscod];
        }
        // The 11-bit field holds the size in 16-bit words less one: 767 means 768 words, 1536
        // bytes.
        h->bytes = 2 * ((std::uint32_t(p[2] & 7) << 8 | p[3]) + 1);
        // Dependent substreams and further programs add no time of their own.
        const bool timed = type != 1 && ((p[2] >> 3) & 7) == 0;
        h->samples = timed ? 256 * blocks : 0;
    } else {
        return false;
    }
    // An E-AC-3 extension may follow an AC-3 core at its rate.
    h->signature = h->rate;
    return true;
}

bool ParseMpegAudio(const std::uint8_t* p, Header* h) {
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
    const unsigned version = (p[1] >> 3) & 3;  // 0 MPEG-2.5, 2 MPEG-2, 3 MPEG-1
    const unsigned layer = 4 - ((p[1] >> 1) & 3);
    const unsigned index = p[2] >> 4;
    const unsigned rateIndex = (p[2] >> 2) & 3;
    // Free format (index 0) keeps its size out of the header.
    if (version == 1 || layer == 4 || index == 0 || index == 15 || rateIndex == 3) return false;
    constexpr std::uint16_t kKbps[5][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // 1, I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // 1, II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // 1, III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // 2, I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // 2, II, III
    };
    constexpr std::uint32_t kRates[3] = {44100, 48000, 32000};
    const bool one = version == 3;
    const std::uint32_t bitRate = 1000u * kKbps[one ? layer - 1 : layer == 1 ? 3 : 4][index];
    h->rate = kRates[rateIndex] >> (one ? 0 : version == 2 ? 1 : 2);
    const std::uint32_t padding = (p[2] >> 1) & 1;
    if (layer == 1) {
        h->bytes = (12 * bitRate / h->rate + padding) * 4;
        h->samples = 384;
    } else {
        const bool half = layer == 3 && !one;
        // The factor is the samples per frame over 8. For 128 kbps at 44.1 kHz, 144 * 128000 /
        // 44100 rounds down to 417, and padding makes it 418.
        h->bytes = (half ? 72 : 144) * bitRate / h->rate + padding;
        h->samples = half ? 576 : 1152;
    }
    // Bit rate, padding and the CRC bit are left out, because they may change between frames of
    // one stream.
    h->signature = std::uint32_t(p[1] & 0xFE) << 8 | (p[2] & 0x0C);
    return true;
}

bool ParseAdts(const std::uint8_t* p, Header* h) {
    if (p[0] != 0xFF || (p[1] & 0xF6) != 0xF0) return false;
    constexpr std::uint32_t kRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                          22050, 16000, 12000, 11025, 8000,  7350};
    const unsigned rateIndex = (p[2] >> 2) & 0xF;
    if (rateIndex >= 13) return false;
    // The 13-bit length counts the header too, which is why Feed subtracts the header bytes it has
    // already taken.
    h->bytes = std::uint32_t(p[3] & 3) << 11 | std::uint32_t(p[4]) << 3 | p[5] >> 5;
    h->samples = 1024 * ((p[6] & 3u) + 1);
    h->rate = kRates[rateIndex];
    h->signature = std::uint32_t(p[1] & 0xF6) << 8 | (p[2] & 0xFC);
    return true;
}

}  // namespace

// Each parser reads no byte beyond this count, and the largest, 7, fits in mHead. A syntax that
// needs more than 8 bytes would need a larger mHead.
std::size_t CodecFrameCounter::HeaderBytes(Syntax syntax) {
    switch (syntax) {
        case Syntax::kAc3:
            return 6;
        case Syntax::kMpegAudio:
            return 4;
        case Syntax::kAdts:
            return 7;
    }
    return 0;
}

// The output header is written only on success. The length check also keeps Feed's subtraction of
// the header size from wrapping around.
bool CodecFrameCounter::Parse(Syntax syntax, const std::uint8_t* p, Header* header) {
    Header h;
    bool ok = false;
    switch (syntax) {
        case Syntax::kAc3:
            ok = ParseAc3(p, &h);
            break;
        case Syntax::kMpegAudio:
            ok = ParseMpegAudio(p, &h);
            break;
        case Syntax::kAdts:
            ok = ParseAdts(p, &h);
            break;
    }
    // A frame shorter than its own header is none.
    if (!ok || h.bytes < HeaderBytes(syntax)) return false;
    *header = h;
    return true;
}

// Runs once per frame, when mRemaining reaches 0. A dependent substream raises the frame count but
// adds 0 samples.
void CodecFrameCounter::Count() {
    ++mFrames;
    mSamples += mPending;
}

void CodecFrameCounter::Feed(const std::uint8_t* data, std::size_t size) {
    const std::size_t need = HeaderBytes(mSyntax);
    std::size_t i = 0;
    while (i < size) {
        // Inside a frame the bytes are skipped unread, so sync patterns in the payload are not
        // taken for headers. A 1536-byte AC-3 frame fed as 1000 and 536 bytes leaves 1530 after
        // its header, then 536, then 0, and is counted in the second call.
        if (mRemaining > 0) {
            const std::uint64_t take = std::min<std::uint64_t>(mRemaining, size - i);
            mRemaining -= take;
            i += static_cast<std::size_t>(take);
            if (mRemaining == 0) Count();
            continue;
        }
        // A header may be split between two payloads: its bytes are gathered first.
        const std::size_t take = std::min(need - mHeadSize, size - i);
        std::memcpy(mHead + mHeadSize, data + i, take);
        mHeadSize += take;
        i += take;
        if (mHeadSize < need) return;
        Header h;
        if (Parse(mSyntax, mHead, &h) && (!mSynced || h.signature == mSignature)) {
            if (!mSynced) {
                mSynced = true;
                mSignature = h.signature;
                mRate = h.rate;
            }
            mPending = h.samples;
            mRemaining = h.bytes - need;
            mHeadSize = 0;
            if (mRemaining == 0) Count();
        } else {
            // No frame of the stream begins here: look one byte further.
            std::memmove(mHead, mHead + 1, --mHeadSize);
        }
    }
}
