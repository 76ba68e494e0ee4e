// The FFmpeg functions the project calls, each forwarding to the real one in the library
// the loader opens on first use. The declarations come from FFmpeg's own headers, so a
// signature that drifts from the library's fails to compile here.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
}

#include "avloader/AvLoader.h"

namespace {

// Fn is a plain function type, not a pointer: the macros pass `ret params`, so av_malloc arrives
// as void*(size_t) and the result is a pointer to that. The name comes from the macro's #name,
// which keeps the looked-up symbol and the forwarder's own name identical. Each forwarder holds
// the result in a function-local static, so the lookup runs once, on the first call, and
// concurrent first callers wait for it. A null result is kept as well: a forwarder that failed
// once goes on returning its failure value for the life of the process.
template <typename Fn>
Fn* Resolve(ddav::Library lib, const char* name) {
    // Symbol loads the library if need be, then searches through that library's own handle; a
    // lookup by name in the global scope could find the forwarder of the same name defined here
    // and make it call itself. Null comes back both when the library cannot be opened and when it
    // lacks the function, so a forwarder's failure value covers either case. The cast is
    // unchecked: dlsym knows nothing of types, and the match rests on the macro spelling the same
    // signature as the FFmpeg header, whose declaration the compiler compares with the forwarder's
    // definition.
    return reinterpret_cast<Fn*>(ddav::Symbol(lib, name));
}

}  // namespace

// A function returning `fail` when its library cannot be opened.
#define DD_AV(lib, ret, name, params, args, fail)                               \
    extern "C" ret name params {                                                \
        static auto* const fn = Resolve<ret params>(ddav::Library::lib, #name); \
        return fn ? fn args : (fail);                                           \
    }
// A function without a result: nothing to do when its library cannot be opened.
#define DD_AV_VOID(lib, name, params, args)                                      \
    extern "C" void name params {                                                \
        static auto* const fn = Resolve<void params>(ddav::Library::lib, #name); \
        if (fn) fn args;                                                         \
    }

// libavutil
DD_AV(kUtil, void*, av_malloc, (size_t size), (size), nullptr)
DD_AV(kUtil, void*, av_mallocz, (size_t size), (size), nullptr)
DD_AV_VOID(kUtil, av_free, (void* ptr), (ptr))
DD_AV_VOID(kUtil, av_freep, (void* ptr), (ptr))
DD_AV(kUtil, AVFrame*, av_frame_alloc, (void), (), nullptr)
DD_AV_VOID(kUtil, av_frame_free, (AVFrame * *frame), (frame))
DD_AV_VOID(kUtil, av_frame_unref, (AVFrame * frame), (frame))
DD_AV(kUtil, int, av_frame_get_buffer, (AVFrame * frame, int align), (frame, align),
      AVERROR(ENOSYS))
DD_AV(kUtil, int, av_frame_make_writable, (AVFrame * frame), (frame), AVERROR(ENOSYS))
DD_AV(kUtil, AVDictionaryEntry*, av_dict_get,
      (const AVDictionary* m, const char* key, const AVDictionaryEntry* prev, int flags),
      (m, key, prev, flags), nullptr)
DD_AV(kUtil, int, av_dict_set, (AVDictionary * *m, const char* key, const char* value, int flags),
      (m, key, value, flags), AVERROR(ENOSYS))
DD_AV_VOID(kUtil, av_dict_free, (AVDictionary * *m), (m))
DD_AV(kUtil, enum AVSampleFormat, av_get_packed_sample_fmt, (enum AVSampleFormat f), (f),
      AV_SAMPLE_FMT_NONE)
DD_AV(kUtil, int, av_sample_fmt_is_planar, (enum AVSampleFormat f), (f), 0)
DD_AV_VOID(kUtil, av_channel_layout_default, (AVChannelLayout * layout, int channels),
           (layout, channels))
DD_AV(kUtil, int, av_channel_layout_from_mask, (AVChannelLayout * layout, uint64_t mask),
      (layout, mask), AVERROR(ENOSYS))
DD_AV_VOID(kUtil, av_channel_layout_uninit, (AVChannelLayout * layout), (layout))
DD_AV(kUtil, int, av_channel_layout_copy, (AVChannelLayout * dst, const AVChannelLayout* src),
      (dst, src), AVERROR(ENOSYS))
DD_AV(kUtil, enum AVChannel, av_channel_layout_channel_from_index,
      (const AVChannelLayout* layout, unsigned int idx), (layout, idx), AV_CHAN_NONE)
DD_AV(kUtil, int, av_channel_layout_index_from_channel,
      (const AVChannelLayout* layout, enum AVChannel channel), (layout, channel),
      AVERROR(ENOSYS))

// libavcodec
DD_AV(kCodec, AVPacket*, av_packet_alloc, (void), (), nullptr)
DD_AV_VOID(kCodec, av_packet_free, (AVPacket * *pkt), (pkt))
DD_AV_VOID(kCodec, av_packet_unref, (AVPacket * pkt), (pkt))
DD_AV_VOID(kCodec, av_packet_move_ref, (AVPacket * dst, AVPacket* src), (dst, src))
DD_AV(kCodec, const AVCodecDescriptor*, avcodec_descriptor_get_by_name, (const char* name),
      (name), nullptr)
DD_AV(kCodec, const AVCodec*, avcodec_find_decoder, (enum AVCodecID id), (id), nullptr)
DD_AV(kCodec, const AVCodec*, avcodec_find_decoder_by_name, (const char* name), (name), nullptr)
DD_AV(kCodec, const AVCodec*, avcodec_find_encoder_by_name, (const char* name), (name), nullptr)
DD_AV(kCodec, AVCodecContext*, avcodec_alloc_context3, (const AVCodec* codec), (codec), nullptr)
DD_AV_VOID(kCodec, avcodec_free_context, (AVCodecContext * *ctx), (ctx))
DD_AV(kCodec, int, avcodec_open2,
      (AVCodecContext * ctx, const AVCodec* codec, AVDictionary** options), (ctx, codec, options),
      AVERROR(ENOSYS))
DD_AV_VOID(kCodec, avcodec_flush_buffers, (AVCodecContext * ctx), (ctx))
DD_AV(kCodec, int, avcodec_send_packet, (AVCodecContext * ctx, const AVPacket* pkt), (ctx, pkt),
      AVERROR(ENOSYS))
DD_AV(kCodec, int, avcodec_receive_frame, (AVCodecContext * ctx, AVFrame* frame), (ctx, frame),
      AVERROR(ENOSYS))
DD_AV(kCodec, int, avcodec_send_frame, (AVCodecContext * ctx, const AVFrame* frame),
      (ctx, frame), AVERROR(ENOSYS))
DD_AV(kCodec, int, avcodec_receive_packet, (AVCodecContext * ctx, AVPacket* pkt), (ctx, pkt),
      AVERROR(ENOSYS))

// libavformat
DD_AV(kFormat, AVFormatContext*, avformat_alloc_context, (void), (), nullptr)
DD_AV(kFormat, int, avformat_open_input,
      (AVFormatContext * *ps, const char* url, const AVInputFormat* fmt, AVDictionary** options),
      (ps, url, fmt, options), AVERROR(ENOSYS))
DD_AV_VOID(kFormat, avformat_close_input, (AVFormatContext * *s), (s))
DD_AV(kFormat, const AVInputFormat*, av_find_input_format, (const char* name), (name), nullptr)
DD_AV(kFormat, int, av_find_best_stream,
      (AVFormatContext * ic, enum AVMediaType type, int wanted, int related,
       const AVCodec** decoder, int flags),
      (ic, type, wanted, related, decoder, flags), AVERROR(ENOSYS))
DD_AV(kFormat, int, av_read_frame, (AVFormatContext * s, AVPacket* pkt), (s, pkt),
      AVERROR(ENOSYS))
DD_AV(kFormat, int, av_seek_frame,
      (AVFormatContext * s, int stream, int64_t timestamp, int flags),
      (s, stream, timestamp, flags), AVERROR(ENOSYS))
DD_AV(kFormat, int, avformat_index_get_entries_count, (const AVStream* st), (st), 0)
DD_AV(kFormat, const AVIndexEntry*, avformat_index_get_entry, (AVStream * st, int idx),
      (st, idx), nullptr)
DD_AV(kFormat, AVIOContext*, avio_alloc_context,
      (unsigned char* buffer, int size, int write, void* opaque,
       int (*read)(void*, uint8_t*, int), int (*writePacket)(void*, uint8_t*, int),
       int64_t (*seek)(void*, int64_t, int)),
      (buffer, size, write, opaque, read, writePacket, seek), nullptr)
DD_AV_VOID(kFormat, avio_context_free, (AVIOContext * *s), (s))
DD_AV(kFormat, int, avio_feof, (AVIOContext * s), (s), 1)
