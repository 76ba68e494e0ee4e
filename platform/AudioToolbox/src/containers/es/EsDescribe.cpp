/*
 * Turns what the scanner learned about an elementary stream into a StreamInfo: the fields common
 * to all kinds first, then a cookie, flags or pre-roll according to the kind. The scanner must
 * have its info by then, since everything is taken from EsStreamInfo. The file reader adds its own
 * file type and the EsStreamNote text afterwards.
 */
#include "containers/es/EsDescribe.h"

#include <algorithm>
#include <cstdio>

#include "codecs/CodecInfo.h"
#include "formats/Adts.h"
#include "formats/AudioSpecificConfig.h"
#include "formats/EsDescriptor.h"
#include "formats/Recognise.h"

namespace ddat {
namespace {

void LamePacketTable(const EsStreamInfo& es, int64_t audioFrames, StreamInfo* info) {
    MpegGapless g;
    if (!LameGapless(es.mpegInfo, es.mpeg.layer, es.framesPerPacket, audioFrames, &g)) return;
    info->packetTable = AudioFilePacketTableInfo{g.valid, g.priming, g.remainder};
}

}  // namespace

// Only MPEG audio uses reservoirFrames and audioFrames. On an error info is already partly filled,
// so the caller must drop it.
OSStatus DescribeEsStream(const EsStreamInfo& es, uint32_t reservoirFrames, int64_t audioFrames,
                          StreamInfo* info) {
    info->fileType = es.fileType;
    AudioStreamBasicDescription& f = info->format;
    // Zeroing first leaves bytes per packet at 0, which marks packets of varying size.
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
            // Grows with the channels: 1536 for stereo. A count of 0 is taken as one channel, so
            // the size is never 0.
            params.bufferSize = 768 * std::max<uint32_t>(es.channels, 1);
            info->magicCookie = BuildEsDescriptor(
                MakeAudioSpecificConfig(h.objectType, h.rateIndex, h.channelConfig), params);
            break;
        }
        case EsKind::kLoas: {
            // The reader serves the access units unpacked: an ES descriptor as for ADTS.
            const AudioSpecificConfig& c = es.latm;
            // The cookie takes an index, not a rate: 44100 Hz stops at 4, while a rate outside the
            // 13 of the table runs to 13 and is refused.
            unsigned index = 0;
            while (index < 13 && Mpeg4SampleRate(index) != c.sampleRate) ++index;
            if (index == 13) return kAudioFileUnsupportedDataFormatError;
            EsDescriptorParams params;
            params.bufferSize = 768 * std::max<uint32_t>(es.channels, 1);
            info->magicCookie = BuildEsDescriptor(
                MakeAudioSpecificConfig(c.objectType, index, c.channelConfig), params);
            break;
        }
        case EsKind::kFlac:
            // For a lossless format the flags tell the bit depth of the source.
            f.mFormatFlags = LosslessBitDepthFlags(es.flac.bitsPerSample);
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
    return noErr;
}

EsContainer::EsContainer(EsKind kind, std::unique_ptr<TrackReader> track)
    : SingleTrackContainer(std::move(track)), kind_(kind) {
    viewsFirstPackets_ = true;
}

std::string EsStreamNote(const EsScanner& s) {
    // The text counts packets, but the seconds come from their sample frames: 43 packets of 1152
    // are 49536 frames, 1.032 s at 48000 Hz.
    if (s.OtherRatePackets() == 0) return {};
    char text[160];
    std::snprintf(text, sizeof text, "%s: %llu frames at %u Hz (%.3f s), resampled to %u Hz",
                  EsKindName(s.Info().kind), static_cast<unsigned long long>(s.OtherRatePackets()),
                  s.OtherRate(), double(s.OtherRateFrames()) / s.OtherRate(), s.Info().sampleRate);
    return text;
}

}  // namespace ddat
