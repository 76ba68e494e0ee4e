/*
 * Builds a single table of data formats and answers lookups from it. Linear PCM and the two G.711
 * formats have rows written by hand, and the rest are generated from the codec library's records;
 * each row ties a format ID to the functions that name, complete and decode it. The table is built
 * on first use and not changed afterwards, so the entry pointers and spans handed out keep
 * pointing at live rows.
 */
#include "decoders/CodecRegistry.h"

#include <string>
#include <vector>

#include "codecs/CodecInfo.h"
#include "core/PcmFormat.h"
#include "decoders/CodecDecoder.h"
#include "decoders/G711Decoder.h"

namespace ddat {
namespace {

std::string PcmName(const AudioStreamBasicDescription& d) {
    const bool isFloat = (d.mFormatFlags & kAudioFormatFlagIsFloat) != 0;
    const bool big = (d.mFormatFlags & kAudioFormatFlagIsBigEndian) != 0;
    std::string name = std::to_string(d.mBitsPerChannel) + "-bit ";
    if (isFloat) {
        // Only big-endian floats have their byte order named, whereas wider integers get a suffix
        // for either order.
        name += "Float";
        if (big) name += " (Big Endian)";
        return name;
    }
    if (!(d.mFormatFlags & kAudioFormatFlagIsSignedInteger)) name += "Unsigned ";
    name += "Integer";
    // Byte order means nothing for one-byte samples.
    const uint32_t samples = (d.mFormatFlags & kAudioFormatFlagIsNonInterleaved)
                                 ? 1
                                 : (d.mChannelsPerFrame ? d.mChannelsPerFrame : 1);
    // The container counts as well as the bits: 8-bit stereo in 4-byte frames has 2 bytes per
    // sample, so its order is named, but in 2-byte frames it is not. Zero channels were taken as
    // one to keep this division defined.
    if (d.mBitsPerChannel > 8 || d.mBytesPerFrame / samples > 1)
        name += big ? " (Big Endian)" : " (Little Endian)";
    return name;
}

bool CompletePcm(AudioStreamBasicDescription& d) {
    if (d.mBitsPerChannel == 0) return false;
    const bool isFloat = (d.mFormatFlags & kAudioFormatFlagIsFloat) != 0;
    if (isFloat && d.mBitsPerChannel != 32 && d.mBitsPerChannel != 64) return false;
    if (!isFloat && d.mBitsPerChannel > 32) return false;
    const uint32_t container = (d.mBitsPerChannel + 7) / 8;
    const bool nonInterleaved = (d.mFormatFlags & kAudioFormatFlagIsNonInterleaved) != 0;
    // Sizes already given are kept, and each step feeds the next: 24-bit interleaved stereo with
    // zeros elsewhere gets 3 * 2 = 6 bytes per frame, then 1 frame and 6 bytes per packet.
    if (d.mBytesPerFrame == 0)
        d.mBytesPerFrame = container * (nonInterleaved ? 1 : d.mChannelsPerFrame);
    if (d.mFramesPerPacket == 0) d.mFramesPerPacket = 1;
    if (d.mBytesPerPacket == 0) d.mBytesPerPacket = d.mBytesPerFrame * d.mFramesPerPacket;
    // Runs after the frame size is settled. 24-bit stereo given as 8 bytes per frame is not 6, so
    // the flag stays as the caller set it.
    if (d.mBitsPerChannel == 8 * container &&
        d.mBytesPerFrame == container * (nonInterleaved ? 1 : d.mChannelsPerFrame))
        d.mFormatFlags |= kAudioFormatFlagIsPacked;
    return true;
}

std::string ULawName(const AudioStreamBasicDescription&) {
    return "\xC2\xB5Law 2:1";
}
std::string ALawName(const AudioStreamBasicDescription&) {
    return "aLaw 2:1";
}

bool CompleteCompanded(AudioStreamBasicDescription& d) {
    // Unlike CompletePcm, this overwrites what the caller gave, since one byte per sample leaves
    // these fields no other value.
    d.mFormatFlags = 0;
    d.mBitsPerChannel = 8;
    d.mFramesPerPacket = 1;
    d.mBytesPerFrame = d.mChannelsPerFrame;
    d.mBytesPerPacket = d.mChannelsPerFrame;
    return true;
}

// Compressed formats: the codec library's name and packet framing.
std::string CompressedName(const AudioStreamBasicDescription& d) {
    const CodecInfo* info = FindCodecInfo(d.mFormatID);
    return info ? info->name : std::string();
}

bool CompleteCompressed(AudioStreamBasicDescription& d) {
    const CodecInfo* info = FindCodecInfo(d.mFormatID);
    if (!info) return false;
    if (d.mFramesPerPacket == 0) {
        // A caller's own packet length is kept. For layer III left at 0, a rate of 22050 gives
        // 576, while 44100 or an unknown rate of 0 keeps the value chosen here.
        d.mFramesPerPacket = info->framesPerPacket ? info->framesPerPacket : 4096;
        // MPEG-2 and 2.5 layer III frames hold one granule per channel: 576 frames.
        if (d.mFormatID == kAudioFormatMPEGLayer3 && d.mSampleRate > 0 && d.mSampleRate < 32000)
            d.mFramesPerPacket = 576;
    }
    d.mBytesPerPacket = info->bytesPerPacket;
    d.mBytesPerFrame = 0;
    d.mBitsPerChannel = 0;
    return true;
}

// Linear PCM and G.711 here; every compressed format from its record in CodecInfo, so a
// format is decodable here exactly when its record names a decoder.
std::vector<CodecEntry> MakeEntries() {
    std::vector<CodecEntry> entries = {
        {kAudioFormatLinearPCM, PcmName, CompletePcm, nullptr, true},
        {kAudioFormatULaw, ULawName, CompleteCompanded, MakeG711Decoder, true},
        {kAudioFormatALaw, ALawName, CompleteCompanded, MakeG711Decoder, true},
    };
    size_t count = 0;
    const CodecInfo* codecs = CodecInfoTable(count);
    // Formats without a decoder still get a row, so they can be named and completed; their
    // makeDecoder is null, so it must be tested before it is called.
    for (const CodecInfo& c : std::span(codecs, count))
        entries.push_back({c.formatID, CompressedName, CompleteCompressed,
                           c.decodable() ? MakeCodecDecoder : nullptr, c.decodable()});
    return entries;
}

const std::vector<CodecEntry>& Entries() {
    // A local static is initialised once even when several threads make the first lookup together.
    static const std::vector<CodecEntry> entries = MakeEntries();
    return entries;
}

}  // namespace

const CodecEntry* FindCodecEntry(AudioFormatID format) {
    for (const CodecEntry& c : Entries())
        if (c.formatID == format) return &c;
    return nullptr;
}

std::span<const CodecEntry> CodecEntries() {
    return Entries();
}

}  // namespace ddat
