#include "encoders/LavcAacCore.h"

#include <AudioToolbox/AudioConverter.h>

#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

namespace ddat {

OSStatus OpenLavcAac(double rate, uint64_t layout, uint32_t frames,
                     const std::function<void(AVCodecContext&)>& configure, AVCodecContext** ctx,
                     AVFrame** frame, AVPacket** packet) {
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
    if (avcodec_open2(*ctx, codec, nullptr) < 0 || c.frame_size != int(frames))
        return fail(kAudioConverterErr_FormatNotSupported);
    AVFrame& f = **frame;
    f.format = AV_SAMPLE_FMT_FLTP;
    f.nb_samples = int(frames);
    av_channel_layout_from_mask(&f.ch_layout, layout);
    f.sample_rate = c.sample_rate;
    if (av_frame_get_buffer(*frame, 0) < 0) return fail(kAudio_MemFullError);
    return noErr;
}

}  // namespace ddat
