/*
 * Chooses a conversion by the frame's sample format and hands it, as a small lambda, to a copy
 * loop chosen by layout and channel counts. Integer samples are scaled by a power of two so that
 * the most negative value becomes -1.0. The caller must provide room for nb_samples * channels
 * floats, and no state is kept between calls.
 */
#include "codecs/SampleConvert.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

namespace ddat {
namespace {

// Writes the first `have` channels of each output frame and leaves the others untouched. Packed
// input is stepped by `have`, so it may come here only when the frame holds exactly that many
// channels.
template <class T, class F>
void Interleave(const AVFrame* f, float* out, uint32_t channels, uint32_t have, bool planar,
                F convert) {
    const int n = f->nb_samples;
    if (planar && have == 2 && channels == 2) {
        // Stereo, the usual case: one pass that writes each frame whole (it vectorises).
        const T* l = reinterpret_cast<const T*>(f->extended_data[0]);
        const T* r = reinterpret_cast<const T*>(f->extended_data[1]);
        for (int i = 0; i < n; ++i) {
            out[2 * i] = convert(l[i]);
            out[2 * i + 1] = convert(r[i]);
        }
        return;
    }
    if (!planar && have == channels) {  // packed with every channel kept: element by element
        const T* in = reinterpret_cast<const T*>(f->extended_data[0]);
        // A negative count must become zero before the cast, or it would wrap to a huge size.
        const size_t count = static_cast<size_t>(n > 0 ? n : 0) * channels;
        for (size_t i = 0; i < count; ++i) out[i] = convert(in[i]);
        return;
    }
    for (uint32_t c = 0; c < have; ++c) {
        // With one channel held and two wanted, this writes out[0], out[2], out[4] and so on.
        float* o = out + c;
        if (planar) {
            const T* in = reinterpret_cast<const T*>(f->extended_data[c]);
            for (int i = 0; i < n; ++i, o += channels) *o = convert(in[i]);
        } else {
            const T* in = reinterpret_cast<const T*>(f->extended_data[0]) + c;
            for (int i = 0; i < n; ++i, o += channels, in += have) *o = convert(*in);
        }
    }
}

}  // namespace

void ConvertToInterleavedFloat(const AVFrame* f, float* out, uint32_t channels) {
    const uint32_t frameChannels = static_cast<uint32_t>(std::max(f->ch_layout.nb_channels, 0));
    const uint32_t have = std::min(frameChannels, channels);
    const size_t n = f->nb_samples > 0 ? static_cast<size_t>(f->nb_samples) : 0;
    // Silence goes in first, because the loops below skip the channels the frame lacks.
    if (have < channels) std::fill_n(out, n * channels, 0.0f);
    if (have == 0 || n == 0) return;
    const auto fmt = static_cast<AVSampleFormat>(f->format);
    const bool planar = av_sample_fmt_is_planar(fmt) != 0;
    // Packed input keeps its own stride: step over the channels we drop.
    const uint32_t stride = planar ? have : frameChannels;
    auto run = [&](auto tag, auto convert) {
        using T = decltype(tag);
        // Packed 5.1 input cut to stereo has a stride of 6 and `have` of 2, so it takes the loop
        // below: in[6] and in[7] become out[2] and out[3].
        if (planar || stride == have) {
            Interleave<T>(f, out, channels, have, planar, convert);
            return;
        }
        const T* in = reinterpret_cast<const T*>(f->extended_data[0]);
        for (size_t i = 0; i < n; ++i)
            for (uint32_t c = 0; c < have; ++c) out[i * channels + c] = convert(in[i * stride + c]);
    };
    switch (av_get_packed_sample_fmt(fmt)) {
        case AV_SAMPLE_FMT_FLT:
            if (!planar && have == channels && frameChannels == channels) {
                std::memcpy(out, f->extended_data[0], n * channels * sizeof(float));
                return;
            }
            run(float{}, [](float v) { return v; });
            break;
        case AV_SAMPLE_FMT_S16:
            run(int16_t{}, [](int16_t v) { return v * (1.0f / (1 << 15)); });
            break;
        case AV_SAMPLE_FMT_S32:
            // A float holds 24 significant bits, so 2147483647 rounds up to exactly 1.0.
            run(int32_t{}, [](int32_t v) { return static_cast<float>(v) * (1.0f / (1U << 31)); });
            break;
        case AV_SAMPLE_FMT_DBL:
            run(double{}, [](double v) { return static_cast<float>(v); });
            break;
        case AV_SAMPLE_FMT_U8:
            // Unsigned samples are silent at 128: 0 gives -1.0 and 255 gives 0.9921875.
            run(uint8_t{}, [](uint8_t v) { return (v - 0x80) * (1.0f / (1 << 7)); });
            break;
        case AV_SAMPLE_FMT_S64:
            run(int64_t{}, [](int64_t v) {
                return static_cast<float>(static_cast<double>(v) * (1.0 / 9223372036854775808.0));
            });
            break;
        default:
            std::fill_n(out, n * channels, 0.0f);
            break;
    }
}

}  // namespace ddat
