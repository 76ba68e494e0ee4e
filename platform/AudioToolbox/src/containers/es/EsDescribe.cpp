#include "containers/es/EsDescribe.h"

#include <algorithm>

#include "codecs/CodecInfo.h"
#include "formats/AudioSpecificConfig.h"
#include "formats/EsDescriptor.h"

namespace ddat {
namespace {

// ALAC/FLAC-style bit depth codes of the format flags.
uint32_t BitDepthFlags(uint32_t bits) {
    switch (bits) {
        case 16:
            return 1;
        case 20:
            return 2;
        case 24:
            return 3;
        case 32:
            return 4;
        default:
            return 0;
    }
}

// LAME: the encoder's delay plus the decoder's own come first; the padding, less the
// decoder's delay, last.
void LamePacketTable(const EsStreamInfo& es, int64_t audioFrames, StreamInfo* info) {
    const MpegInfoFrame& m = es.mpegInfo;
    if (!m.hasLame || es.mpeg.layer != 3) return;
    if (audioFrames < 0) {
        if (!m.hasFrames) return;
        audioFrames = int64_t(m.frames) * es.framesPerPacket;
    }
    const int64_t priming = int64_t(m.encoderDelay) + kMpegLayer3DecoderDelay;
    int64_t valid = audioFrames - int64_t(m.encoderDelay) - int64_t(m.encoderPadding);
    valid = std::clamp<int64_t>(valid, 0, std::max<int64_t>(0, audioFrames - priming));
    const int64_t remainder = std::max<int64_t>(0, audioFrames - priming - valid);
    info->packetTable = AudioFilePacketTableInfo{valid, int32_t(priming), int32_t(remainder)};
}

}  // namespace

OSStatus DescribeEsStream(const EsStreamInfo& es, uint32_t reservoirFrames,
                          std::span<const PacketBytes> first, int64_t audioFrames,
                          StreamInfo* info) {
    info->fileType = es.fileType;
    AudioStreamBasicDescription& f = info->format;
    f = AudioStreamBasicDescription{};
    f.mSampleRate = es.sampleRate;
    f.mFormatID = es.formatID;
    f.mChannelsPerFrame = es.channels;
    f.mFramesPerPacket = es.framesPerPacket;
    info->dataOffset = es.firstPacketOffset;
    switch (es.kind) {
        case EsKind::kAdts: {
            const AdtsHeader& h = es.adts;
            EsDescriptorParams params;
            params.bufferSize = 768 * std::max<uint32_t>(es.channels, 1);
            info->magicCookie = BuildEsDescriptor(
                MakeAudioSpecificConfig(h.objectType, h.rateIndex, h.channelConfig), params);
            break;
        }
        case EsKind::kFlac:
            f.mFormatFlags = BitDepthFlags(es.flac.bitsPerSample);
            info->magicCookie = MakeFlacCookie(es.flac);
            break;
        case EsKind::kMpegAudio:
            info->prerollPackets = int32_t(MpegPrerollPackets(
                es.mpeg.layer, es.mpeg.version != MpegVersion::kMpeg1, reservoirFrames));
            LamePacketTable(es, audioFrames, info);
            break;
        default:
            break;
    }
    const DecoderView view = ViewThroughDecoder(f, info->magicCookie, first);
    // ADTS with a program config element names its channels only in the payload.
    if (f.mChannelsPerFrame == 0 && view.decoded) f.mChannelsPerFrame = view.channels;
    if (f.mChannelsPerFrame == 0 || !(f.mSampleRate > 0))
        return kAudioFileUnsupportedDataFormatError;
    const uint32_t coreChannels = f.mChannelsPerFrame;
    DescribeAacLayers(*info, view);
    const uint32_t decoded =
        info->formatList.empty() ? coreChannels : info->formatList.front().mASBD.mChannelsPerFrame;
    SettleChannelLayout(*info, view, decoded);
    return noErr;
}

}  // namespace ddat
