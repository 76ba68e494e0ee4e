/*
 * Tells how many frames a packet decodes to, from its header or by arithmetic where the format
 * fixes it. Start checks that the format can be measured and prepares what Next needs, so it must
 * succeed before Next is called. Next then has to see packets in stream order, because a Vorbis
 * length depends on the block size kept from the packet before.
 */
#include "containers/shared/PacketFrames.h"

#include "codecs/CodecInfo.h"
#include "formats/Ac3.h"
#include "formats/Flac.h"
#include "formats/MpegAudio.h"

namespace ddat {

bool PacketFrames::Start(const AudioStreamBasicDescription& f, const std::vector<uint8_t>& cookie) {
    format_ = f;
    grid_ = f.mFramesPerPacket;
    switch (f.mFormatID) {
        case kAudioFormatLinearPCM:
            bytesPerFrame_ = f.mBytesPerFrame;
            grid_ = 1;
            return bytesPerFrame_ > 0;
        case kAudioFormatOpus:
            grid_ = 120;  // 2.5 ms, the shortest Opus frame
            return true;
        case kAudioFormatEnhancedAC3:
            grid_ = 256;  // one audio block
            return true;
        case kAudioFormatDD_Vorbis: {
            std::vector<std::span<const uint8_t>> headers;
            if (!SplitXiphLacing(cookie, &headers) || headers.size() != 3 ||
                !ParseVorbisIdentification(headers[0], &vorbis_) ||
                !ParseVorbisModes(headers[2], &vorbis_))
                return false;
            // Lengths are half a block, or a quarter of a short and a long one together.
            grid_ = vorbis_.blockSize[0] / 4;
            previous_ = 0;
            return true;
        }
        case kAudioFormatFLAC:
        case kAudioFormatMPEGLayer1:
        case kAudioFormatMPEGLayer2:
        case kAudioFormatMPEGLayer3:
            return true;
        default:
            return f.mFramesPerPacket > 0;
    }
}

uint32_t PacketFrames::Next(std::span<const uint8_t> head, uint32_t size) {
    switch (format_.mFormatID) {
        case kAudioFormatLinearPCM:
            // A trailing partial frame is dropped: 10 bytes at 4 a frame count as 2. Start has
            // refused a frame size of 0, which would divide by zero here.
            return size / bytesPerFrame_;
        case kAudioFormatOpus:
            return OpusPacketFrames(head.data(), head.size());
        case kAudioFormatEnhancedAC3: {
            Ac3Header h;
            return ParseAc3Header(head.data(), head.size(), h) ? h.samplesPerFrame : 0;
        }
        case kAudioFormatDD_Vorbis: {
            const uint32_t block = VorbisBlockSize(vorbis_, head);
            // Leaves before previous_ changes, so a packet without a block size does not disturb
            // the overlap of the next one.
            if (block == 0) return 0;
            const uint32_t before = previous_ == kUnknown ? block : previous_;
            previous_ = block;
            // Each side gives a quarter of its block: 256 then 2048 makes 64 + 512 = 576 frames.
            return VorbisPacketFrames(before, block);
        }
        case kAudioFormatFLAC: {
            FlacFrameHeader h;
            return ParseFlacFrameHeader(head.data(), head.size(), h) ? h.blockSize : 0;
        }
        case kAudioFormatMPEGLayer1:
        case kAudioFormatMPEGLayer2:
        case kAudioFormatMPEGLayer3: {
            MpegHeader h;
            // An unreadable header falls back to the format's own packet length, which may be 0
            // since Start does not check it for MPEG.
            return head.size() >= kMpegHeaderSize && ParseMpegHeader(head.data(), h)
                       ? h.samplesPerFrame
                       : format_.mFramesPerPacket;
        }
        default:
            return format_.mFramesPerPacket;
    }
}

}  // namespace ddat
