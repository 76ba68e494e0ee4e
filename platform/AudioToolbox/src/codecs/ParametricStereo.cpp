/*
 * Decodes the same packets with two decoders, one made from the stream's own cookie and one from a
 * rebuilt config that rules parametric stereo out, and compares their output sample by sample. The
 * answer is true on any doubt, so false means that at least one frame was compared and all of them
 * matched. AAC decoders carry overlap from packet to packet, so the packets must be given in
 * stream order.
 */
#include "codecs/ParametricStereo.h"

#include <algorithm>
#include <cstring>

#include "codecs/Cookies.h"
#include "codecs/PacketDecoder.h"
#include "formats/AudioSpecificConfig.h"

namespace ddat {
namespace {

// The AudioSpecificConfig of the same stream with SBR signalled and parametric stereo said
// absent, in the backward-compatible extension after its GASpecificConfig.
std::vector<uint8_t> WithoutPs(const AudioSpecificConfig& asc, unsigned coreIndex,
                               unsigned outIndex) {
    std::vector<uint8_t> out;
    size_t bits = 0;
    auto put = [&](uint32_t value, int n) {
        // Bits go in from the most significant down. The fields below add up to 49, so the result
        // is seven bytes, the last seven bits zero.
        for (int i = n - 1; i >= 0; --i, ++bits) {
            if ((bits & 7) == 0) out.push_back(0);
            if ((value >> i) & 1) out.back() |= uint8_t(0x80u >> (bits & 7));
        }
    };
    put(asc.objectType, 5);
    put(coreIndex, 4);
    put(asc.channelConfig, 4);
    put(0, 3);       // 1024 frames, no core coder, no extension
    put(0x2B7, 11);  // sync extension
    put(5, 5);       // SBR
    put(1, 1);       // present
    put(outIndex, 4);
    put(0x548, 11);  // sync extension
    put(0, 1);       // no parametric stereo
    return out;
}

}  // namespace

bool CarriesParametricStereo(const AudioStreamBasicDescription& format,
                             const std::vector<uint8_t>& cookie, std::span<const Packet> packets) {
    std::vector<uint8_t> config;
    AudioSpecificConfig asc;
    if (!DecoderConfigFromCookie(format, cookie.data(), cookie.size(), config) ||
        !ParseAudioSpecificConfig(config.data(), config.size(), asc) || asc.ps ||
        asc.channelConfig != 1 || asc.objectType != kMPEG4Object_AAC_LC)
        return true;
    const unsigned coreIndex = Mpeg4RateIndex(asc.sampleRate);
    // SBR doubles the output rate: a 24000 Hz core comes out at 48000. WithoutPs writes both rates
    // as four-bit indexes only, so a rate without an index cannot be tested.
    const unsigned outIndex = Mpeg4RateIndex(2 * asc.sampleRate);
    if (coreIndex > 12 || outIndex > 12) return true;
    const std::vector<uint8_t> plain = WithoutPs(asc, coreIndex, outIndex);
    auto waiting = PacketDecoder::Create(format, cookie.data(), cookie.size());
    auto told = PacketDecoder::Create(format, plain.data(), plain.size());
    if (!waiting || !told) return true;
    told->Quiet();  // it says so where the stream has stereo data after all
    size_t compared = 0;
    for (const Packet& p : packets) {
        // A rise in this sum means one decoder made up the packet's sound, which proves nothing
        // about the stream.
        const uint64_t concealed = waiting->ConcealedPackets() + told->ConcealedPackets();
        const uint32_t a = waiting->Decode(p.data, p.size);
        const uint32_t b = told->Decode(p.data, p.size);
        if (waiting->ConcealedPackets() + told->ConcealedPackets() != concealed) return true;
        if (a != b || waiting->Channels() != 2 || told->Channels() != 1) return true;
        for (uint32_t i = 0; i < a; ++i)
            if (waiting->Output()[2 * size_t(i)] != told->Output()[i]) return true;
        compared += a;
    }
    // Packets that gave no frames settle nothing.
    return compared == 0;
}

}  // namespace ddat
