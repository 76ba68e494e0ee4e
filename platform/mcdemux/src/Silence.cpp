/*
 * Builds one silent frame on the pattern of a real frame of the stream, by syntax. MPEG audio
 * needs no encoder: the model's header is kept and the rest is zeros. AC-3 and AAC run a
 * libavcodec encoder over zero samples at the rate and channel count parsed from the model; the
 * AC-3 result is parsed again as a check, and the AAC result goes behind a patched copy of the
 * model's ADTS header. No state outlives a call.
 */
#include "Silence.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

namespace mcdemux {

namespace {

// MPEG audio: a header without CRC or padding, then zeros: no bit allocation (layers I and
// II) or empty granules (layer III), which is silence.
bool MpegSilence(const uint8_t* model, Vec<uint8_t>* out, uint32_t* samples) {
    uint8_t header[4];
    std::memcpy(header, model, 4);
    header[1] |= 0x01;
    header[2] &= uint8_t(~0x02);
    // Parsed only after the edits, since the padding bit counts in the frame size and f.size must
    // fit the new header.
    FrameInfo f;
    if (!ParseHeader(Syntax::MpegAudio, header, 4, &f) || f.size < 4) return false;
    out->assign(f.size, 0);
    std::memcpy(out->data(), header, 4);
    *samples = f.samples;
    return true;
}

// Owns the three libav objects, so that every early return in Encode frees them; the free
// functions accept those still null.
struct EncoderRun {
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    ~EncoderRun() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&ctx);
    }
};

// libavcodec's encoder fed zeros; the last packet it gives for a few frames.
bool Encode(const char* name, const FrameInfo& f, int64_t bit_rate, Vec<uint8_t>* out) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec || f.rate == 0 || f.channels == 0) return false;
    EncoderRun run;
    if (!(run.ctx = avcodec_alloc_context3(codec))) return false;
    run.ctx->sample_rate = int(f.rate);
    av_channel_layout_default(&run.ctx->ch_layout, f.channels);
    run.ctx->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    run.ctx->bit_rate = bit_rate;
    if (avcodec_open2(run.ctx, codec, nullptr) < 0) return false;
    if (!(run.frame = av_frame_alloc()) || !(run.packet = av_packet_alloc())) return false;
    // A frame_size of 0 means the encoder takes any number of samples, so 1024 is used.
    run.frame->nb_samples = run.ctx->frame_size > 0 ? run.ctx->frame_size : 1024;
    run.frame->format = run.ctx->sample_fmt;
    run.frame->sample_rate = run.ctx->sample_rate;
    if (av_channel_layout_copy(&run.frame->ch_layout, &run.ctx->ch_layout) < 0) return false;
    if (av_frame_get_buffer(run.frame, 0) < 0) return false;
    bool got = false;
    // An encoder may hold back its first frames, so four are sent; each packet received overwrites
    // out, which leaves the latest one.
    for (int i = 0; i < 4; ++i) {
        if (av_frame_make_writable(run.frame) < 0) return false;
        // For audio only linesize[0] is set, and it holds for each plane; packed formats have just
        // one plane.
        for (int c = 0; c < AV_NUM_DATA_POINTERS && run.frame->extended_data[c]; ++c)
            std::memset(run.frame->extended_data[c], 0, size_t(run.frame->linesize[0]));
        run.frame->pts = int64_t(i) * run.frame->nb_samples;
        if (avcodec_send_frame(run.ctx, run.frame) < 0) return false;
        while (avcodec_receive_packet(run.ctx, run.packet) == 0) {
            out->assign(run.packet->data, run.packet->data + run.packet->size);
            av_packet_unref(run.packet);
            got = true;
        }
    }
    return got && !out->empty();
}

bool Ac3Silence(const uint8_t* model, size_t size, Vec<uint8_t>* out, uint32_t* samples) {
    FrameInfo f;
    if (!ParseHeader(Syntax::Ac3, model, size, &f)) return false;
    const char* name = f.eac3 ? "eac3" : "ac3";
    // The stream's own bit rate keeps the frame size; the encoder's default when it refuses it.
    if (!Encode(name, f, f.eac3 ? 0 : int64_t(f.bit_rate), out) && !Encode(name, f, 0, out))
        return false;
    // The packet must parse as exactly one frame, and its own header, not the model's, gives the
    // sample count.
    FrameInfo g;
    if (!ParseHeader(Syntax::Ac3, out->data(), out->size(), &g) || g.size != out->size())
        return false;
    *samples = g.samples;
    return true;
}

// AAC: a raw block from libavcodec's LC encoder behind the stream's own ADTS header.
bool AdtsSilence(const uint8_t* model, size_t size, Vec<uint8_t>* out, uint32_t* samples) {
    FrameInfo f;
    if (size < 7 || !ParseHeader(Syntax::Adts, model, size, &f)) return false;
    if (f.channels == 0 || f.channels > 8) return false;
    Vec<uint8_t> raw(out->get_allocator());
    if (!Encode("aac", f, 0, &raw)) return false;
    const size_t length = raw.size() + 7;
    // The ADTS length field has 13 bits and counts the 7 header bytes too.
    if (length >= 8192) return false;
    uint8_t h[7];
    std::memcpy(h, model, 7);
    h[1] |= 0x01;  // no CRC
    // The length is spread over three bytes: 307 gives 0 here, 38 in h[4] and 3 in the top bits of
    // h[5], making it 0x7F. The mask keeps the channel bits.
    h[3] = uint8_t((h[3] & 0xFC) | ((length >> 11) & 3));
    h[4] = uint8_t((length >> 3) & 0xFF);
    h[5] = uint8_t(((length & 7) << 5) | 0x1F);  // buffer fullness 0x7FF: variable rate
    h[6] = 0xFC;                                 // and one raw block
    out->assign(h, h + 7);
    out->insert(out->end(), raw.begin(), raw.end());
    *samples = 1024;
    return true;
}

}  // namespace

bool MakeSilentFrame(Syntax syntax, const uint8_t* model, size_t size, Vec<uint8_t>* out,
                     uint32_t* samples) {
    *samples = 0;
    out->clear();
    // Eight bytes cover the 4 that MpegSilence copies without a size check.
    if (!model || size < 8) return false;
    switch (syntax) {
        case Syntax::MpegAudio:
            return MpegSilence(model, out, samples);
        case Syntax::Ac3:
            return Ac3Silence(model, size, out, samples);
        case Syntax::Adts:
            return AdtsSilence(model, size, out, samples);
        default:
            return false;
    }
}

}  // namespace mcdemux
