#include "encoders/LavcAacCore.h"

#include <AudioToolbox/AudioConverter.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "formats/Bits.h"
#include "formats/RawDataBlock.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
}

namespace ddat {
namespace {

// The size of the boost core's attack packets the factor is steered to, over the primary's:
// enough to bring the noise of the windows before an onset down by some 15 dB (measured on
// click trains, where half as much again over the primary's did little), and within what the
// reservoir can lend at a click every few packets. The factor moves within its bounds.
constexpr double kTargetRatio = 1.45;
constexpr double kLeastBoost = 1.15;
constexpr double kMostBoost = 2.2;
// The blocks of a run of short windows that may draw on the reservoir (CorePackets::transient):
// an onset's, and the decay after it; a longer run (squares, a drum roll) would drain it.
constexpr uint32_t kTransientBlocks = 4;

}  // namespace

OSStatus OpenLavcAac(double rate, uint64_t layout, uint32_t frames,
                     const std::function<void(AVCodecContext&)>& configure, AVCodecContext** ctx,
                     AVFrame** frame, AVPacket** packet, const LavcOptions& options) {
    const auto fail = [&](OSStatus status) {
        avcodec_free_context(ctx);
        av_frame_free(frame);
        av_packet_free(packet);
        return status;
    };
    // libavcodec's native encoder by name: another AAC encoder may be registered first.
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (!codec) return kAudioConverterErr_FormatNotSupported;
    *ctx = avcodec_alloc_context3(codec);
    *frame = av_frame_alloc();
    *packet = av_packet_alloc();
    if (!*ctx || !*frame || !*packet) return fail(kAudio_MemFullError);
    AVCodecContext& c = **ctx;
    // The encoder's notes (its closing "Qavg: ..." statistics) are for ffmpeg's users, not for
    // the host's standard error: they move below the default log level; errors stay visible.
    c.log_level_offset = AV_LOG_INFO - AV_LOG_ERROR;
    c.sample_rate = int(std::lround(rate));
    c.time_base = AVRational{1, c.sample_rate};
    c.sample_fmt = AV_SAMPLE_FMT_FLTP;
    c.profile = FF_PROFILE_AAC_LOW;
    av_channel_layout_uninit(&c.ch_layout);
    av_channel_layout_from_mask(&c.ch_layout, layout);
    configure(c);
    AVDictionary* dict = nullptr;
    for (const auto& [name, value] : options) {
        if (av_dict_set(&dict, name, value, 0) < 0) {
            av_dict_free(&dict);
            return fail(kAudio_MemFullError);
        }
    }
    const int opened = avcodec_open2(*ctx, codec, dict ? &dict : nullptr);
    av_dict_free(&dict);
    if (opened < 0 || c.frame_size != int(frames))
        return fail(kAudioConverterErr_FormatNotSupported);
    AVFrame& f = **frame;
    f.format = AV_SAMPLE_FMT_FLTP;
    f.nb_samples = int(frames);
    av_channel_layout_from_mask(&f.ch_layout, layout);
    f.sample_rate = c.sample_rate;
    if (av_frame_get_buffer(*frame, 0) < 0) return fail(kAudio_MemFullError);
    return noErr;
}

uint32_t WindowSequence(const std::vector<uint8_t>& raw) {
    BitReader bits(raw.data(), raw.size());
    const uint32_t id = bits.Read(3);
    bits.Skip(4);  // element_instance_tag
    if (id == kAacIdCpe) {
        // Without a common window, the first channel's stream (its global gain first).
        if (bits.ReadBit() == 0) bits.Skip(8);
    } else if (id == kAacIdSce || id == kAacIdLfe) {
        bits.Skip(8);
    } else {
        return 0;
    }
    bits.Skip(1);  // ics_reserved_bit
    const uint32_t sequence = bits.Read(2);
    return bits.Overrun() ? 0 : sequence;
}

OSStatus LavcAacCores::Open(double rate, uint64_t layout, uint32_t frames,
                            const std::function<void(AVCodecContext&)>& configure, bool fallback,
                            double boost) {
    Close();
    frames_ = frames;
    boost_ = boost > 1 ? boost : 0;
    // The fallback: the fast coder, without mid/side stereo (see the header).
    const LavcOptions fallbackOptions = {{"aac_coder", "fast"}, {"aac_ms", "0"}};
    for (int i = 0; i < kCores; ++i) {
        if ((i == 1 && !fallback) || (i == 2 && !boost_)) continue;
        if (OSStatus st = OpenLavcAac(rate, layout, frames, configure, &ctx_[i], &frame_[i],
                                      &packet_[i], i == 1 ? fallbackOptions : LavcOptions{});
            st != noErr) {
            Close();
            return st;
        }
    }
    // The fallback holds half the opening rate: all it is for is a packet well below the
    // primary's where the stream has no room for that.
    if (ctx_[1]) ctx_[1]->bit_rate = std::max<int64_t>(1000, ctx_[0]->bit_rate / 2);
    lastRate_ = double(ctx_[0]->bit_rate);
    if (ctx_[2]) ctx_[2]->bit_rate = int64_t(boost_ * lastRate_);
    return noErr;
}

void LavcAacCores::Close() {
    for (int i = 0; i < kCores; ++i) {
        avcodec_free_context(&ctx_[i]);
        av_frame_free(&frame_[i]);
        av_packet_free(&packet_[i]);
        made_[i].clear();
    }
    pts_ = 0;
    lastSequence_ = 0;
    shortRun_ = 0;
}

float* LavcAacCores::Plane(uint32_t position) {
    if (av_frame_make_writable(frame_[0]) < 0) return nullptr;
    return reinterpret_cast<float*>(frame_[0]->extended_data[position]);
}

OSStatus LavcAacCores::Send(double bitRate) {
    frame_[0]->nb_samples = int(frames_);
    frame_[0]->pts = pts_;
    pts_ += frames_;
    for (int i = 0; i < kCores; ++i) {
        if (!ctx_[i]) continue;
        if (i > 0) {
            // The others code the same block: the fallback at its fixed half rate, the boost
            // core at its factor of the primary's.
            if (av_frame_make_writable(frame_[i]) < 0) return kAudio_MemFullError;
            for (int c = 0; c < ctx_[0]->ch_layout.nb_channels; ++c)
                std::memcpy(frame_[i]->extended_data[c], frame_[0]->extended_data[c],
                            size_t(frames_) * sizeof(float));
            frame_[i]->nb_samples = frame_[0]->nb_samples;
            frame_[i]->pts = frame_[0]->pts;
        }
        if (i == 0 && !(ctx_[0]->flags & AV_CODEC_FLAG_QSCALE)) {
            // A tenth a block at most: the encoder's own control follows a rate that moves
            // smoothly, and a jump makes it search a block over and over.
            lastRate_ = std::clamp(bitRate, 0.9 * lastRate_, 1.1 * lastRate_);
            ctx_[0]->bit_rate = int64_t(std::max(1000.0, lastRate_));
        }
        if (i == 2) ctx_[2]->bit_rate = int64_t(std::max(1000.0, boost_ * lastRate_));
        if (avcodec_send_frame(ctx_[i], frame_[i]) < 0) return kAudioConverterErr_UnspecifiedError;
    }
    return Collect();
}

OSStatus LavcAacCores::SendEnd() {
    for (int i = 0; i < kCores; ++i)
        if (ctx_[i] && avcodec_send_frame(ctx_[i], nullptr) < 0)
            return kAudioConverterErr_UnspecifiedError;
    return Collect();
}

OSStatus LavcAacCores::Collect() {
    for (int i = 0; i < kCores; ++i) {
        while (ctx_[i]) {
            const int r = avcodec_receive_packet(ctx_[i], packet_[i]);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
            if (r < 0) return kAudioConverterErr_UnspecifiedError;
            made_[i].emplace_back(packet_[i]->data, packet_[i]->data + packet_[i]->size);
            av_packet_unref(packet_[i]);
        }
    }
    return noErr;
}

bool LavcAacCores::Receive(CorePackets* made) {
    for (int i = 0; i < kCores; ++i)
        if (ctx_[i] && made_[i].empty()) return false;
    std::vector<uint8_t>* out[kCores] = {&made->primary, &made->fallback, &made->boost};
    for (int i = 0; i < kCores; ++i) {
        out[i]->clear();
        if (!ctx_[i]) continue;
        *out[i] = std::move(made_[i].front());
        made_[i].pop_front();
    }
    const uint32_t sequence = WindowSequence(made->primary);
    const bool attack = sequence == kEightShortSequence && lastSequence_ == kLongStartSequence;
    lastSequence_ = sequence;
    shortRun_ = sequence == kEightShortSequence ? shortRun_ + 1 : 0;
    made->transient = ctx_[2] && shortRun_ > 0 && shortRun_ <= kTransientBlocks;
    if (!attack) {
        made->boost.clear();
    } else if (!made->primary.empty() && !made->boost.empty()) {
        // The factor steered towards attack packets kTargetRatio the size of the primary's:
        // how much a factor gives depends on the content and the cores' history.
        const double ratio = double(made->boost.size()) / double(made->primary.size());
        boost_ = std::clamp(boost_ * std::pow(kTargetRatio / ratio, 0.3), kLeastBoost, kMostBoost);
    }
    return true;
}

}  // namespace ddat
