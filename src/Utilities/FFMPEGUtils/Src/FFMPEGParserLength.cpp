// How much audio an AVI holds, and at what rate. The stream header's figures are only claims:
// a damaged length or scale says hours where the file holds seconds, so the packet index the
// parser has just built decides, and the header is believed only where it agrees with it.
#include <algorithm>
#include <limits>
#include <string>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include "Utilities/FFMPEGUtils/Src/CodecFrames.h"
#include "Utilities/FFMPEGUtils/Src/FFMPEGParser.h"
#include "Utilities/Trace/TraceSite.h"

namespace {

// Rates outside this range are no audio anyone records; a header that gives one is damaged.
constexpr std::int64_t kMaxSampleRate = 1536000;
constexpr std::int64_t kAc3FramesPerPacket = 1536;
constexpr std::int64_t kAacFramesPerPacket = 1024;

}  // namespace

bool FFMPEGParser::IsPcm() const {
    // libavcodec numbers its PCM codecs from the first audio id up to the first ADPCM one.
    const auto id = static_cast<AVCodecID>(mAudioCodecID);
    return id >= AV_CODEC_ID_PCM_S16LE && id < AV_CODEC_ID_ADPCM_IMA_QT;
}

void FFMPEGParser::CountCodecFrames() {
    // Every payload is read once: the frames of one chunk may run on into the next.
    mCountedSamples = -1;
    mCountedRate = 0;
    CodecFrameCounter::Syntax syntax;
    switch (mAudioCodecID) {
        case AV_CODEC_ID_AC3:
            syntax = CodecFrameCounter::Syntax::kAc3;
            break;
        case AV_CODEC_ID_MP1:
        case AV_CODEC_ID_MP2:
        case AV_CODEC_ID_MP3:
            syntax = CodecFrameCounter::Syntax::kMpegAudio;
            break;
        case AV_CODEC_ID_AAC:
            // Raw access units carry no length of their own: one a chunk.
            if (mAdtsHeaderBytes) return;
            syntax = CodecFrameCounter::Syntax::kAdts;
            break;
        default:
            return;
    }
    CodecFrameCounter counter(syntax);
    std::uint8_t buffer[16384];
    // The payloads of a sound index lie apart within the file; an index whose chunks overlap
    // over and over would have the file read without end.
    std::uint64_t budget = mInput.Size();
    for (std::size_t i = 0; i < mAudioPackets.size(); ++i) {
        for (std::int32_t offset = 0;;) {
            const std::int32_t n =
                ReadAudioPacketBytes(static_cast<std::int64_t>(i), sizeof buffer, offset, buffer);
            if (n <= 0) break;
            if (std::uint64_t(n) > budget) return;
            budget -= std::uint64_t(n);
            counter.Feed(buffer, static_cast<std::size_t>(n));
            offset += n;
        }
    }
    if (counter.Frames() == 0) return;
    mCountedSamples = counter.Samples();
    mCountedRate = counter.Rate();
}

std::int64_t FFMPEGParser::FramesPerPacket() const {
    // Where no frames were counted, one codec frame per AVI chunk: raw AAC, whose access units
    // AVI muxers write one a chunk, and headers that keep the frame's size to themselves.
    switch (mAudioCodecID) {
        case AV_CODEC_ID_AC3:
            return kAc3FramesPerPacket;
        case AV_CODEC_ID_AAC:
            // With SBR the stream runs at twice its core layer's rate, and so does each frame.
            return mCoreRateHz && mRateHz == 2 * std::int64_t{mCoreRateHz} ? 2 * kAacFramesPerPacket
                                                                           : kAacFramesPerPacket;
        case AV_CODEC_ID_MP3:
            // MPEG-1 (32 kHz and up) has 1152 samples a frame; MPEG-2 and 2.5 have 576.
            return mRateHz >= 32000 ? 1152 : 576;
        case AV_CODEC_ID_MP2:
            return 1152;
        case AV_CODEC_ID_MP1:
            return 384;
        default:
            return 0;
    }
}

void FFMPEGParser::SettleSampleRate() {
    // Frames are counted at the codec's own rate, which the first frame's header states; the
    // stream header's rate may be damaged, and the platform decodes at the stream's rate anyway.
    const auto id = static_cast<AVCodecID>(mAudioCodecID);
    std::int64_t rate = mRateHz;
    if (id == AV_CODEC_ID_AAC && mCountedRate) {
        // ADTS states the core layer's rate; with SBR the stream runs at twice that.
        if (rate != mCountedRate && rate != 2 * std::int64_t{mCountedRate}) rate = mCountedRate;
    } else if (id == AV_CODEC_ID_AAC && (rate < 1 || rate > kMaxSampleRate)) {
        rate = mCoreRateHz;
    } else if (mCountedRate) {
        rate = mCountedRate;
    }
    if (rate < 1 || rate > kMaxSampleRate) rate = 0;
    if (rate != mRateHz)
        DD_TRACE("FFMPEGParser", moxcore::debug::kTraceLevel_Info,
                 "audio rate " + std::to_string(mRateHz) + " Hz taken as " + std::to_string(rate));
    mRateHz = rate;
    mSampleRate = static_cast<float>(rate);
}

std::int64_t FFMPEGParser::HeaderFrameCount() const {
    // duration x time base x rate, exactly; -1 when the header gives none. The duration is
    // below 2^63, the time base's numerator below 2^31 and the rate below 2^21, so the product
    // fits in 128 bits; a count that no 64-bit number holds is the largest one.
    const long long num = mAudioTimeBase.numerator();
    const long long den = mAudioTimeBase.denominator();
    if (mAudioDuration <= 0 || num <= 0 || den <= 0 || mRateHz <= 0) return -1;
    const __int128 frames = static_cast<__int128>(mAudioDuration) * num * mRateHz / den;
    return frames > std::numeric_limits<std::int64_t>::max()
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(frames);
}

std::int64_t FFMPEGParser::GetAudioFrameCount() const {
    const std::int64_t header = HeaderFrameCount();
    std::int64_t indexed = -1;  // what the packets hold
    std::int64_t slack = 0;     // one packet's frames
    if (mCountedSamples >= 0 && mRateHz > 0) {
        // Every frame decodes, whatever the header says: the header stands only where it says
        // the same. (SBR doubles the samples of the frames' core rate.)
        const std::int64_t samples =
            mRateHz == 2 * std::int64_t{mCountedRate} ? 2 * mCountedSamples : mCountedSamples;
        if (header >= 0 && header != samples)
            DD_TRACE("FFMPEGParser", moxcore::debug::kTraceLevel_Info,
                     "stream header claims " + std::to_string(header) +
                         " frames; its codec frames hold " + std::to_string(samples));
        return samples;
    }
    if (!mAudioPackets.empty() && IsPcm()) {
        const std::int64_t frameBytes = std::int64_t{mChannelCount} * mBytesPerSample;
        if (frameBytes > 0) {
            std::int64_t bytes = 0, largest = 0;
            for (const PacketIndexEntry& e : mAudioPackets) {
                bytes += e.size;
                largest = std::max<std::int64_t>(largest, e.size);
            }
            indexed = bytes / frameBytes;
            slack = largest / frameBytes;
        }
    } else if (!mAudioPackets.empty() && FramesPerPacket() > 0) {
        slack = FramesPerPacket();
        indexed = static_cast<std::int64_t>(mAudioPackets.size()) * slack;
    }
    if (indexed >= 0) {
        if (header >= 0 && header <= indexed + slack && indexed <= header + slack) return header;
        if (header >= 0)
            DD_TRACE("FFMPEGParser", moxcore::debug::kTraceLevel_Info,
                     "stream header claims " + std::to_string(header) +
                         " frames; its packets hold " + std::to_string(indexed));
        return indexed;
    }
    if (header >= 0) return header;
    if (mContainerDuration > 0 && mRateHz > 0) {
        const double frames =
            static_cast<double>(mContainerDuration) * static_cast<double>(mRateHz);
        return frames < 9.2e18 ? static_cast<std::int64_t>(frames)
                               : std::numeric_limits<std::int64_t>::max();
    }
    return 0;
}
