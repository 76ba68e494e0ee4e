/*
 * Settles a stream's kind, format code and frame syntax from three sources: the codec guess, the
 * stream type and the first bytes. Video and subtitles map almost directly from the codec. For
 * audio the guess selects a syntax, FindFrame looks for a frame of it, and what the frame says
 * generally overrides the guess. SyntaxOf goes back from a format code to the syntax, so the two
 * mappings must be kept in step when a format is added.
 */
#include "Codes.h"

#include <mcdemux/mcdemux.h>

namespace mcdemux {

namespace {

uint32_t VideoCode(AVCodecID codec) {
    switch (codec) {
        case AV_CODEC_ID_MPEG1VIDEO:
            return MP2DMUX_FORMAT_MPEG1_VIDEO;
        case AV_CODEC_ID_MPEG2VIDEO:
            return MP2DMUX_FORMAT_MPEG2_VIDEO;
        case AV_CODEC_ID_MPEG4:
            return MP2DMUX_FORMAT_MPEG4_VIDEO;
        case AV_CODEC_ID_H264:
            return MP2DMUX_FORMAT_H264;
        case AV_CODEC_ID_HEVC:
            return MP2DMUX_FORMAT_HEVC;
        case AV_CODEC_ID_VC1:
            return MP2DMUX_FORMAT_VC1;
        case AV_CODEC_ID_CAVS:
            return MP2DMUX_FORMAT_AVS;
        default:
            return MP2DMUX_FORMAT_OTHER_VIDEO;
    }
}

uint32_t SubtitleCode(AVCodecID codec) {
    switch (codec) {
        case AV_CODEC_ID_DVD_SUBTITLE:
            return MP2DMUX_FORMAT_DVD_SUBPICTURE;
        case AV_CODEC_ID_DVB_SUBTITLE:
            return MP2DMUX_FORMAT_DVB_SUBTITLE;
        case AV_CODEC_ID_HDMV_PGS_SUBTITLE:
            return MP2DMUX_FORMAT_PGS_SUBTITLE;
        case AV_CODEC_ID_DVB_TELETEXT:
            return MP2DMUX_FORMAT_TELETEXT;
        default:
            return MP2DMUX_FORMAT_OTHER_SUBTITLE;
    }
}

// The syntax libavformat's guess implies, before the data has had its say.
Syntax GuessSyntax(AVCodecID codec) {
    switch (codec) {
        case AV_CODEC_ID_MP1:
        case AV_CODEC_ID_MP2:
        case AV_CODEC_ID_MP3:
            return Syntax::MpegAudio;
        case AV_CODEC_ID_AAC:
            return Syntax::Adts;
        case AV_CODEC_ID_AAC_LATM:
            return Syntax::Loas;
        // Both share one syntax; the frame's eac3 flag separates them later.
        case AV_CODEC_ID_AC3:
        case AV_CODEC_ID_EAC3:
            return Syntax::Ac3;
        case AV_CODEC_ID_DTS:
            return Syntax::Dts;
        case AV_CODEC_ID_PCM_DVD:
            return Syntax::DvdLpcm;
        case AV_CODEC_ID_PCM_BLURAY:
            return Syntax::BlurayLpcm;
        default:
            return Syntax::None;
    }
}

}  // namespace

Syntax SyntaxOf(uint32_t format) {
    switch (format) {
        case MP2DMUX_FORMAT_MPEG_LAYER1:
        case MP2DMUX_FORMAT_MPEG_LAYER2:
        case MP2DMUX_FORMAT_MPEG_LAYER3:
            return Syntax::MpegAudio;
        case MP2DMUX_FORMAT_AAC_ADTS:
            return Syntax::Adts;
        case MP2DMUX_FORMAT_AAC_LATM:
            return Syntax::Loas;
        case MP2DMUX_FORMAT_AC3:
        case MP2DMUX_FORMAT_EAC3:
            return Syntax::Ac3;
        case MP2DMUX_FORMAT_DTS:
        case MP2DMUX_FORMAT_DTS_HD:
            return Syntax::Dts;
        case MP2DMUX_FORMAT_DVD_LPCM:
            return Syntax::DvdLpcm;
        case MP2DMUX_FORMAT_BLURAY_LPCM:
            return Syntax::BlurayLpcm;
        // Covers video and subtitles, and also audio such as TrueHD and AMR, for which
        // ClassifyStream sets no syntax either.
        default:
            return Syntax::None;
    }
}

StreamCode ClassifyStream(AVCodecID codec, AVMediaType type, uint32_t stream_type,
                          const uint8_t* first, size_t first_size) {
    StreamCode c;
    if (type == AVMEDIA_TYPE_VIDEO) {
        c.kind = MP2DMUX_KIND_VIDEO;
        c.format = VideoCode(codec);
        // A PS says "MPEG video" for both; a sequence extension makes it MPEG-2.
        if (c.format == MP2DMUX_FORMAT_MPEG2_VIDEO || c.format == MP2DMUX_FORMAT_MPEG1_VIDEO) {
            bool sequence = false, extension = false;
            // Written as i + 4 <= first_size because first_size - 4 would wrap around for a
            // shorter buffer; with three bytes or fewer the loop does not run.
            for (size_t i = 0; i + 4 <= first_size; ++i) {
                if (first[i] != 0 || first[i + 1] != 0 || first[i + 2] != 1) continue;
                if (first[i + 3] == 0xB3) sequence = true;
                // An extension counts only after a sequence header. 00 00 01 B3 followed later by
                // 00 00 01 B5 gives MPEG-2, and B3 alone gives MPEG-1. Without B3 in these bytes,
                // the codec's answer stands.
                if (first[i + 3] == 0xB5 && sequence) extension = true;
            }
            if (sequence)
                c.format = extension ? MP2DMUX_FORMAT_MPEG2_VIDEO : MP2DMUX_FORMAT_MPEG1_VIDEO;
        }
        return c;
    }
    if (type == AVMEDIA_TYPE_SUBTITLE) {
        c.kind = MP2DMUX_KIND_SUBTITLE;
        c.format = SubtitleCode(codec);
        return c;
    }
    if (type != AVMEDIA_TYPE_AUDIO) {
        c.kind = type == AVMEDIA_TYPE_DATA ? MP2DMUX_KIND_DATA : MP2DMUX_KIND_UNKNOWN;
        c.format = type == AVMEDIA_TYPE_DATA ? MP2DMUX_FORMAT_DATA : MP2DMUX_FORMAT_UNKNOWN;
        return c;
    }
    c.kind = MP2DMUX_KIND_AUDIO;
    c.syntax = GuessSyntax(codec);
    // AAC may come as LOAS whatever the stream type says; the data decides.
    if (c.syntax == Syntax::Adts || c.syntax == Syntax::Loas) {
        FrameInfo f;
        // Only a frame at offset 0 may change the syntax here, a stricter test than the search
        // below, which accepts one at any offset. ADTS is tried first, and if neither matches the
        // guess is kept.
        if (FindFrame(Syntax::Adts, first, first_size, &f) == 0)
            c.syntax = Syntax::Adts;
        else if (FindFrame(Syntax::Loas, first, first_size, &f) == 0)
            c.syntax = Syntax::Loas;
    }
    const bool found =
        c.syntax != Syntax::None && FindFrame(c.syntax, first, first_size, &c.frame) >= 0;
    switch (c.syntax) {
        case Syntax::MpegAudio: {
            // A frame's own layer wins. Without one the codec decides: MP1 gives 1, MP3 gives 3
            // and anything else 2. MP3 with stream type 3 or 4 is then lowered to 2, while MP3
            // with stream type 0 stays at 3.
            int layer = found                      ? c.frame.layer
                        : codec == AV_CODEC_ID_MP1 ? 1
                        : codec == AV_CODEC_ID_MP3 ? 3
                                                   : 2;
            // Without a frame to read, MPEG-1/2 audio in a TS is layer II far more often.
            if (!found && codec == AV_CODEC_ID_MP3 && (stream_type == 3 || stream_type == 4))
                layer = 2;
            c.format = MP2DMUX_FORMAT_MPEG_LAYER1 + uint32_t(layer - 1);
            break;
        }
        case Syntax::Adts:
            c.format = MP2DMUX_FORMAT_AAC_ADTS;
            break;
        case Syntax::Loas:
            c.format = MP2DMUX_FORMAT_AAC_LATM;
            break;
        case Syntax::Ac3:
            // The codec guess counts only when no frame was read.
            c.format = (found ? c.frame.eac3 : codec == AV_CODEC_ID_EAC3) ? MP2DMUX_FORMAT_EAC3
                                                                          : MP2DMUX_FORMAT_AC3;
            break;
        case Syntax::Dts: {
            // Either stream type is enough for the HD code, even when the frame found shows no HD
            // part.
            const bool hd = (found && c.frame.dts_hd) || stream_type == 0x85 || stream_type == 0x86;
            c.format = hd ? MP2DMUX_FORMAT_DTS_HD : MP2DMUX_FORMAT_DTS;
            break;
        }
        case Syntax::DvdLpcm:
            c.format = MP2DMUX_FORMAT_DVD_LPCM;
            break;
        case Syntax::BlurayLpcm:
            c.format = MP2DMUX_FORMAT_BLURAY_LPCM;
            break;
        // No syntax was set, so the codec alone picks the format.
        default:
            switch (codec) {
                case AV_CODEC_ID_TRUEHD:
                case AV_CODEC_ID_MLP:
                    c.format = MP2DMUX_FORMAT_TRUEHD;
                    break;
                case AV_CODEC_ID_AMR_NB:
                case AV_CODEC_ID_AMR_WB:
                    c.format = MP2DMUX_FORMAT_AMR;
                    break;
                default:
                    c.format = MP2DMUX_FORMAT_OTHER_AUDIO;
                    break;
            }
            break;
    }
    // Drops whatever a failed search left behind, so callers see default values unless a frame was
    // really read.
    if (!found) c.frame = FrameInfo();
    return c;
}

}  // namespace mcdemux
