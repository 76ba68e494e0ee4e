/*
 * Reads and writes the bit-packed AAC decoder configuration. Parsing takes the fields in bitstream
 * order, since one field decides whether the next is there, and checks for overrun at its exits
 * because the reader yields zeros past the end. The two writers build configurations bit by bit
 * and return whole bytes.
 */
#include "formats/AudioSpecificConfig.h"

#include "formats/Adts.h"
#include "formats/BitWriter.h"
#include "formats/Bits.h"

namespace ddat {
namespace {

unsigned ReadObjectType(BitReader& br) {
    unsigned type = br.Read(5);
    // 31 is an escape: six more bits give types 32 to 95, so 31 then 000010 is type 34.
    if (type == 31) type = 32 + br.Read(6);
    return type;
}

uint32_t ReadRate(BitReader& br) {
    const unsigned index = br.Read(4);
    // Index 15 means the rate itself follows in 24 bits. A reserved index gives 0, which the
    // parser rejects.
    return index == 15 ? br.Read(24) : Mpeg4SampleRate(index);
}

bool IsGeneralAudio(unsigned type) {
    return type == 1 || type == 2 || type == 3 || type == 4 || type == 6 || type == 7 ||
           type == 17 || type == 19 || type == 20 || type == 21 || type == 22 || type == 23;
}

}  // namespace

bool ParseAudioSpecificConfig(const uint8_t* data, size_t size, AudioSpecificConfig& out) {
    // Cleared first, so no field of an earlier parse survives. After a failure it may hold the
    // fields read so far.
    out = AudioSpecificConfig{};
    if (size < 2) return false;
    BitReader br(data, size);
    unsigned type = ReadObjectType(br);
    out.sampleRate = ReadRate(br);
    out.channelConfig = static_cast<uint8_t>(br.Read(4));
    // Here the first rate is the core's; the output rate and the real core type come after it.
    if (type == 5 || type == 29) {
        out.sbr = true;
        out.ps = type == 29;
        out.extensionRate = ReadRate(br);
        type = ReadObjectType(br);
        if (type == 22) br.Read(4);  // extension channel configuration (ER BSAC)
    }
    out.objectType = static_cast<uint8_t>(type);
    if (out.sampleRate == 0 || br.Overrun()) return false;
    // Other object types have a layout of their own, so only the common fields are filled in.
    if (!IsGeneralAudio(type)) return true;

    out.frameLength960 = br.ReadBit();
    if (br.ReadBit()) br.Read(14);  // dependsOnCoreCoder: coreCoderDelay
    const bool extension = br.ReadBit();
    if (out.channelConfig == 0) return !br.Overrun();  // program config element: not needed here
    if (type == 6 || type == 20) br.Read(3);           // layerNr
    if (extension) {
        if (type == 22) br.Read(16);
        if (type == 17 || type == 19 || type == 20 || type == 23) br.Read(3);
        br.ReadBit();  // extensionFlag3
    }
    if (br.Overrun()) return false;

    // Backward-compatible SBR/PS signalling after the core configuration.
    if (!out.sbr && br.Position() + 16 <= size * 8 && br.Read(11) == 0x2B7) {
        // The 16 bits asked for above are the 11-bit sync and this 5-bit type, so trailing padding
        // is not taken for an extension.
        const unsigned ext = ReadObjectType(br);
        if (ext == 5) {
            out.sbr = br.ReadBit();
            if (out.sbr) out.extensionRate = ReadRate(br);
            if (br.Position() + 12 <= size * 8 && br.Read(11) == 0x548) out.ps = br.ReadBit();
        }
    }
    return !br.Overrun();
}

namespace {

constexpr unsigned kAacLc = 2, kSbr = 5, kPs = 29;

// objectType, rate index and channels, then a GASpecificConfig with 1024-sample frames, no
// core coder, no extension.
void PutGeneralAudio(BitWriter& bw, unsigned objectType, unsigned rateIndex,
                     unsigned channelConfig) {
    // Type 2, rate index 4 and 2 channels give 00010 0100 0010 000, the bytes 0x12 0x10. Index 15
    // does not work here, as no explicit rate is written after it.
    bw.Put(objectType, 5);
    bw.Put(rateIndex, 4);
    bw.Put(channelConfig, 4);
    bw.Put(0, 3);  // frameLengthFlag, dependsOnCoreCoder, extensionFlag
}

}  // namespace

std::vector<uint8_t> MakeAudioSpecificConfig(unsigned objectType, unsigned rateIndex,
                                             unsigned channelConfig) {
    BitWriter bw;
    PutGeneralAudio(bw, objectType, rateIndex, channelConfig);
    return bw.Take();
}

std::vector<uint8_t> MakeExplicitSbrConfig(bool ps, unsigned coreRateIndex, unsigned channelConfig,
                                           unsigned outputRateIndex) {
    BitWriter bw;
    // 25 bits in all, so four bytes with the last seven bits zero.
    bw.Put(ps ? kPs : kSbr, 5);
    bw.Put(coreRateIndex, 4);
    bw.Put(channelConfig, 4);
    bw.Put(outputRateIndex, 4);
    bw.Put(kAacLc, 5);
    bw.Put(0, 3);  // the core's GASpecificConfig: 1024 frames, no core coder, no extension
    return bw.Take();
}

}  // namespace ddat
