#include "containers/mp4/Mp4Track.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "codecs/CodecInfo.h"
#include "codecs/Cookies.h"
#include "containers/mp4/Mp4Boxes.h"
#include "containers/mp4/Mp4Pcm.h"
#include "containers/shared/ChanChunk.h"
#include "containers/shared/CompressedStream.h"
#include "core/ByteCursor.h"
#include "formats/Adts.h"
#include "formats/AudioSpecificConfig.h"
#include "formats/EsDescriptor.h"
#include "formats/Flac.h"

namespace ddat {
namespace {

// Samples a fixed-size table may claim when the source's size is unknown (a day of AAC).
constexpr uint64_t kMaxSamplesOfUnknownSource = uint64_t(1) << 22;
// Samples of one size are appended in runs of at most this many.
constexpr size_t kBlockOfFixedSizes = 4096;

// Samples left in the 'stts' run at (run, used), after passing over used-up runs; 0 at the end.
size_t SameDeltaRun(size_t& run, uint32_t& used, const std::vector<Mp4SampleTable::Delta>& runs) {
    while (run < runs.size() && used >= runs[run].count) {
        ++run;
        used = 0;
    }
    return run < runs.size() ? runs[run].count - used : 0;
}

// What a sample holds, from the table's ticks and its codec: the ticks of a damaged table
// may claim hours for one packet. The last sample may be shorter than its codec's frame: its
// ticks are where the muxer ends the audio.
uint64_t SampleFrames(uint64_t ticked, const AudioStreamBasicDescription& f, bool last) {
    const uint64_t codec = f.mFramesPerPacket;
    if (codec == 0 || ticked == codec) return ticked;
    switch (f.mFormatID) {
        case kAudioFormatMPEG4AAC:
        case kAudioFormatAC3:
        case kAudioFormatMPEGLayer1:
        case kAudioFormatMPEGLayer2:
        case kAudioFormatMPEGLayer3:
            return last ? std::min(ticked, codec) : codec;
        case kAudioFormatAppleLossless:
        case kAudioFormatFLAC:
        case kAudioFormatEnhancedAC3:
            return std::min(ticked, codec);
        default:
            return ticked;
    }
}

OSStatus DescribeAac(const Mp4SampleEntry& e, StreamInfo* info) {
    AudioStreamBasicDescription& f = info->format;
    const uint8_t* dsi = nullptr;
    size_t dsiSize = 0;
    uint8_t oti = 0;
    const bool found = FindDecoderSpecificInfo(e.esds.data(), e.esds.size(), dsi, dsiSize, &oti);
    // MPEG-1/2 audio can be carried under 'mp4a' too; its frames describe themselves.
    if (oti == 0x69 || oti == 0x6B) {
        f.mFormatID = kAudioFormatMPEGLayer3;
        return noErr;
    }
    if (!found || (oti != 0x40 && oti != 0x66 && oti != 0x67 && oti != 0x68))
        return kAudioFileUnsupportedDataFormatError;
    AudioSpecificConfig asc;
    if (!ParseAudioSpecificConfig(dsi, dsiSize, asc)) return kAudioFileUnsupportedDataFormatError;
    switch (asc.objectType) {
        case 1:  // main
        case 2:  // low complexity
        case 4:  // long-term prediction
            f.mFormatID = kAudioFormatMPEG4AAC;
            f.mFramesPerPacket = asc.frameLength960 ? 960 : 1024;
            break;
        case 23:
            f.mFormatID = kAudioFormatMPEG4AAC_LD;
            f.mFramesPerPacket = 512;
            break;
        case 39:
            f.mFormatID = kAudioFormatMPEG4AAC_ELD;
            f.mFramesPerPacket = 512;
            break;
        default:
            return kAudioFileUnsupportedDataFormatError;
    }
    f.mSampleRate = asc.sampleRate;
    f.mFormatFlags = asc.objectType;
    // Configuration 0: a program config element names the channels; the entry counts them.
    const uint32_t configured = Mpeg4ChannelCount(asc.channelConfig);
    f.mChannelsPerFrame = configured ? configured : e.channels;
    info->magicCookie.assign(e.esds.begin(), e.esds.end());
    return noErr;
}

}  // namespace

OSStatus DescribeMp4Format(const Mp4SampleEntry& e, StreamInfo* info, std::string* why) {
    AudioStreamBasicDescription& f = info->format;
    f = AudioStreamBasicDescription{};
    f.mSampleRate = e.sampleRate;
    f.mChannelsPerFrame = e.channels;
    info->channelLayout = NativeChannelLayout(e.chan);
    // Version 2 gives the rate itself, not as a placeholder the track's timescale stands in for.
    if (e.version == 2 && !(e.sampleRate >= kMinSampleRate && e.sampleRate <= kMaxSampleRate)) {
        *why = "version 2 sample entry " + FccText(e.type) + " gives a rate of " +
               RateText(e.sampleRate) + " Hz";
        return kAudioFileUnsupportedDataFormatError;
    }
    if (IsMp4ConstantCoding(e.type)) return DescribeMp4ConstantFormat(e, &f, why);
    *why = "sample entry " + FccText(e.type) + " does not describe a format this reader reads";
    switch (e.type) {
        case Fcc("mp4a"):
            if (OSStatus st = DescribeAac(e, info); st != noErr) return st;
            break;
        case Fcc("alac"): {
            if (!DescribeAlac(e.alac, info)) return kAudioFileUnsupportedDataFormatError;
            break;
        }
        case Fcc("fLaC"): {
            FlacStreamInfo s;
            if (e.dfla.size() < 8 + kFlacStreamInfoSize || (e.dfla[4] & 0x7F) != 0 ||
                !ParseFlacStreamInfo(e.dfla.data() + 8, kFlacStreamInfoSize, s))
                return kAudioFileUnsupportedDataFormatError;
            DescribeFlac(s, info);
            break;
        }
        case Fcc("ac-3"):
            f.mFormatID = kAudioFormatAC3;
            f.mFramesPerPacket = 1536;
            break;
        case Fcc("ec-3"):
            f.mFormatID = kAudioFormatEnhancedAC3;
            f.mFramesPerPacket = 1536;
            break;
        case Fcc(".mp3"):
        case Fcc("mp3 "):
            f.mFormatID = kAudioFormatMPEGLayer3;
            break;
        case Fcc("samr"):
            f.mFormatID = kAudioFormatAMR;
            f.mSampleRate = 8000;
            f.mChannelsPerFrame = 1;
            f.mFramesPerPacket = 160;
            break;
        case Fcc("sawb"):
            f.mFormatID = kAudioFormatAMR_WB;
            f.mSampleRate = 16000;
            f.mChannelsPerFrame = 1;
            f.mFramesPerPacket = 320;
            break;
        case Fcc("Opus"): {
            OpusHeader h;
            if (!ParseOpusHeader(e.dops.data(), e.dops.size(), &h)) {
                *why = "sample entry 'Opus' without a readable 'dOps' box";
                return kAudioFileUnsupportedDataFormatError;
            }
            f.mFormatID = kAudioFormatOpus;
            f.mSampleRate = kOpusSampleRate;
            f.mChannelsPerFrame = h.channels;
            f.mFramesPerPacket = 960;
            info->magicCookie.assign(e.dops.begin(), e.dops.end());
            break;
        }
        default:
            return kAudioFileUnsupportedDataFormatError;
    }
    why->clear();
    return noErr;
}

OSStatus BuildMp4Index(const Mp4SampleTable& t, uint32_t ts, const AudioStreamBasicDescription& f,
                       int64_t fileSize, PacketIndex* index) {
    index->StartTable();
    const uint64_t r = uint64_t(std::llround(f.mSampleRate));
    if (ts == 0 || r == 0) return kAudioFileInvalidChunkError;
    // Samples of one size are a count the table claims: no more than the file can hold.
    const bool fixed = t.sizes.empty();
    const uint64_t room = !fixed          ? t.sizes.size()
                          : fileSize >= 0 ? uint64_t(fileSize) / std::max<uint32_t>(t.fixedSize, 1)
                                          : kMaxSamplesOfUnknownSource;
    const size_t samples = size_t(std::min({t.SampleCount(), t.TimedSamples(), room}));
    index->Reserve(samples);
    std::vector<uint32_t> fixedSizes(fixed ? kBlockOfFixedSizes : 0, t.fixedSize);
    // Frame counts from the media times, rounded at the sample boundaries so they add up.
    // Per packet, so the usual cases skip the 128-bit division: media ticks that are frames,
    // and products that fit in 64 bits.
    auto frameAt = [&](uint64_t time) {
        if (ts == r) return time;
        if (time <= (UINT64_MAX - ts / 2) / r) return (time * r + ts / 2) / ts;
        return uint64_t((static_cast<unsigned __int128>(time) * r + ts / 2) / ts);
    };
    size_t sttsRun = 0;
    uint32_t usedInRun = 0;
    auto nextDelta = [&]() -> uint32_t {
        if (SameDeltaRun(sttsRun, usedInRun, t.durations) == 0) return 0;
        ++usedInRun;
        return t.durations[sttsRun].delta;
    };
    size_t sample = 0;
    size_t stscRun = 0;
    uint64_t time = 0;
    for (size_t chunk = 0; chunk < t.chunkOffsets.size() && sample < samples; ++chunk) {
        // Samples per chunk: the last 'stsc' run that starts at or before this chunk.
        while (stscRun + 1 < t.chunkRuns.size() && t.chunkRuns[stscRun + 1].firstChunk <= chunk + 1)
            ++stscRun;
        const uint32_t perChunk =
            stscRun < t.chunkRuns.size() && t.chunkRuns[stscRun].firstChunk <= chunk + 1
                ? t.chunkRuns[stscRun].samplesPerChunk
                : 0;
        uint64_t offset = t.chunkOffsets[chunk];
        for (uint32_t i = 0; i < perChunk && sample < samples; ++i, ++sample) {
            // The usual case: a stretch of the chunk within one 'stts' run whose samples all
            // decode to the same whole number of frames, in one append. The last sample, and
            // a stretch reaching past the end of a file cut short, go one by one.
            if (const size_t run = SameDeltaRun(sttsRun, usedInRun, t.durations); run > 1) {
                const uint64_t delta = t.durations[sttsRun].delta;
                size_t n = std::min<size_t>({run, perChunk - i, samples - 1 - sample});
                if (fixed) n = std::min(n, fixedSizes.size());
                uint64_t ticks = 0;
                if (n > 1 && !__builtin_mul_overflow(delta, r, &ticks) && ticks % ts == 0) {
                    const uint32_t* sizes = fixed ? fixedSizes.data() : t.sizes.data() + sample;
                    const uint64_t bytes = std::accumulate(sizes, sizes + n, uint64_t{0});
                    if (fileSize < 0 || offset + bytes <= uint64_t(fileSize)) {
                        const uint64_t frames = SampleFrames(ticks / ts, f, false);
                        index->AppendRun(int64_t(offset), sizes, n,
                                         uint32_t(std::min<uint64_t>(frames, UINT32_MAX)));
                        offset += bytes;
                        time += delta * n;
                        usedInRun += uint32_t(n);
                        sample += n - 1;
                        i += uint32_t(n - 1);
                        continue;
                    }
                }
            }
            const uint32_t delta = nextDelta();
            const uint32_t size = t.SizeOf(sample);
            // A recording cut short ends with its last whole packet.
            if (fileSize >= 0 && int64_t(offset + size) > fileSize) {
                index->MarkComplete();
                return noErr;
            }
            const uint64_t frames =
                SampleFrames(frameAt(time + delta) - frameAt(time), f, sample + 1 == samples);
            time += delta;
            index->Append(int64_t(offset), size, uint32_t(std::min<uint64_t>(frames, UINT32_MAX)));
            offset += size;
        }
    }
    index->MarkComplete();
    return noErr;
}

void FindMp4PacketTable(const Mp4TrackContext& c, uint32_t mediaTs, double rate,
                        int64_t totalFrames, uint32_t rateFactor, StreamInfo* info) {
    if (totalFrames <= 0) return;
    if (const auto smpb = FindITunesGapless(c.moov)) {
        // Counted at the output rate, which for HE-AAC is twice the base layer's. A file cut
        // short holds fewer frames than the tag counts: it keeps those it has.
        const int64_t scale = rateFactor == 2 ? 2 : 1;
        const int64_t priming = smpb->priming / scale;
        const int64_t valid =
            std::min<int64_t>(int64_t(smpb->validFrames) / scale, totalFrames - priming);
        if (priming >= 0 && valid > 0) {
            info->packetTable = AudioFilePacketTableInfo{valid, int32_t(priming),
                                                         int32_t(totalFrames - priming - valid)};
            return;
        }
    }
    std::vector<Mp4Edit> edits;
    if (c.elst.empty() || !ParseMp4EditList(c.elst, &edits)) {
        // No edit list: the codec's own priming (Opus's pre-skip), if it has any.
        if (c.codecPriming > 0 && c.codecPriming < totalFrames)
            info->packetTable =
                AudioFilePacketTableInfo{totalFrames - c.codecPriming, int32_t(c.codecPriming), 0};
        return;
    }
    // The first edit that shows media; empty edits before it only delay the start.
    const auto e =
        std::find_if(edits.begin(), edits.end(), [](const Mp4Edit& x) { return x.mediaTime >= 0; });
    if (e == edits.end() || mediaTs == 0) return;
    const int64_t priming = int64_t(std::llround(double(e->mediaTime) * rate / mediaTs));
    if (priming >= totalFrames) return;
    const int64_t rest = totalFrames - priming;
    int64_t valid = rest;
    if (e->duration > 0 && c.movieTimescale > 0) {
        valid = int64_t(std::llround(double(e->duration) * rate / c.movieTimescale));
        // The movie's timescale is coarse (often milliseconds): within one of its ticks, the
        // sample table's own end is the exact one.
        if (std::abs(valid - rest) <= int64_t(rate / c.movieTimescale) + 1) valid = rest;
        valid = std::min(valid, rest);
    }
    if (priming == 0 && valid == totalFrames) return;
    info->packetTable =
        AudioFilePacketTableInfo{valid, int32_t(priming), int32_t(totalFrames - priming - valid)};
}

}  // namespace ddat
