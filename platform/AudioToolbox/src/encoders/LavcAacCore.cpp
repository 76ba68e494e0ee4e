#include "encoders/LavcAacCore.h"

#include <AudioToolbox/AudioConverter.h>

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
}

namespace ddat {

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

OSStatus LavcAacCores::Open(double rate, uint64_t layout, uint32_t frames,
                            const std::function<void(AVCodecContext&)>& configure, bool fallback) {
    Close();
    frames_ = frames;
    // The fallback: the fast coder, without mid/side stereo (see the header).
    const LavcOptions fallbackOptions = {{"aac_coder", "fast"}, {"aac_ms", "0"}};
    for (int i = 0; i < (fallback ? 2 : 1); ++i) {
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
    return noErr;
}

void LavcAacCores::Close() {
    for (int i = 0; i < 2; ++i) {
        avcodec_free_context(&ctx_[i]);
        av_frame_free(&frame_[i]);
        av_packet_free(&packet_[i]);
        made_[i].clear();
    }
    pts_ = 0;
}

float* LavcAacCores::Plane(uint32_t position) {
    if (av_frame_make_writable(frame_[0]) < 0) return nullptr;
    return reinterpret_cast<float*>(frame_[0]->extended_data[position]);
}

OSStatus LavcAacCores::Send(double bitRate) {
    frame_[0]->nb_samples = int(frames_);
    frame_[0]->pts = pts_;
    pts_ += frames_;
    for (int i = 0; i < 2 && ctx_[i]; ++i) {
        if (i == 1) {
            // The fallback codes the same block at half the rate.
            if (av_frame_make_writable(frame_[1]) < 0) return kAudio_MemFullError;
            for (int c = 0; c < ctx_[0]->ch_layout.nb_channels; ++c)
                std::memcpy(frame_[1]->extended_data[c], frame_[0]->extended_data[c],
                            size_t(frames_) * sizeof(float));
            frame_[1]->nb_samples = frame_[0]->nb_samples;
            frame_[1]->pts = frame_[0]->pts;
        }
        if (i == 0 && !(ctx_[0]->flags & AV_CODEC_FLAG_QSCALE)) {
            // A tenth a block at most: the encoder's own control follows a rate that moves
            // smoothly, and a jump makes it search a block over and over.
            lastRate_ = std::clamp(bitRate, 0.9 * lastRate_, 1.1 * lastRate_);
            ctx_[0]->bit_rate = int64_t(std::max(1000.0, lastRate_));
        }
        if (avcodec_send_frame(ctx_[i], frame_[i]) < 0) return kAudioConverterErr_UnspecifiedError;
    }
    return Collect();
}

OSStatus LavcAacCores::SendEnd() {
    for (int i = 0; i < 2 && ctx_[i]; ++i)
        if (avcodec_send_frame(ctx_[i], nullptr) < 0) return kAudioConverterErr_UnspecifiedError;
    return Collect();
}

OSStatus LavcAacCores::Collect() {
    for (int i = 0; i < 2 && ctx_[i]; ++i) {
        while (true) {
            const int r = avcodec_receive_packet(ctx_[i], packet_[i]);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
            if (r < 0) return kAudioConverterErr_UnspecifiedError;
            made_[i].emplace_back(packet_[i]->data, packet_[i]->data + packet_[i]->size);
            av_packet_unref(packet_[i]);
        }
    }
    return noErr;
}

bool LavcAacCores::Receive(std::vector<uint8_t>* primary, std::vector<uint8_t>* fallback) {
    const bool both = ctx_[1] != nullptr;
    if (made_[0].empty() || (both && made_[1].empty())) return false;
    *primary = std::move(made_[0].front());
    made_[0].pop_front();
    fallback->clear();
    if (both) {
        *fallback = std::move(made_[1].front());
        made_[1].pop_front();
    }
    return true;
}

}  // namespace ddat
