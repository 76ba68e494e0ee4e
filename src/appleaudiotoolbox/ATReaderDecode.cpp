// Decoding: the converter loop of this class, the packet-reading procedure that feeds it, and
// the split of interleaved frames into one buffer per channel.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "Utilities/Trace/TraceSite.h"
#include "appleaudiotoolbox/ATReader.h"
#include "appleaudiotoolbox/ATReaderInternal.h"
#include "host/moxcore/Allocator.h"

namespace appleaudiotoolbox {

namespace {

// Copies channel c of `frames` interleaved frames (w bytes a sample) into one packed buffer.
template <std::size_t w>
void SplitChannel(const std::uint8_t* block, std::uint32_t frames, std::uint32_t channels,
                  std::uint32_t c, std::uint8_t* out) {
    const std::uint8_t* in = block + std::size_t{c} * w;
    const std::size_t stride = std::size_t{channels} * w;
    for (std::uint32_t f = 0; f < frames; ++f, in += stride, out += w) std::memcpy(out, in, w);
}

// Bytes of interleaved frames read at a time.
constexpr std::size_t kDeinterleaveBlockBytes = 1 << 20;

// Splits `frames` interleaved frames into the channel buffers (null ones are not wanted),
// each written from byte `at` on.
void SplitFrames(const std::uint8_t* in, std::uint32_t frames, std::uint32_t channels,
                 std::uint32_t split, std::uint32_t w, void** channelBuffers, std::size_t at) {
    if (!channelBuffers) return;
    if (w == 4 && split == 2 && channels == 2 && channelBuffers[0] && channelBuffers[1]) {
        // Stereo float, the usual case: both channels in one pass.
        auto* left = static_cast<std::uint8_t*>(channelBuffers[0]) + at;
        auto* right = static_cast<std::uint8_t*>(channelBuffers[1]) + at;
        for (std::uint32_t f = 0; f < frames; ++f) {
            std::memcpy(left + 4 * std::size_t{f}, in + 8 * std::size_t{f}, 4);
            std::memcpy(right + 4 * std::size_t{f}, in + 8 * std::size_t{f} + 4, 4);
        }
        return;
    }
    for (std::uint32_t c = 0; c < split; ++c) {
        if (!channelBuffers[c]) continue;
        auto* out = static_cast<std::uint8_t*>(channelBuffers[c]) + at;
        switch (w) {
            case 1:
                SplitChannel<1>(in, frames, channels, c, out);
                break;
            case 2:
                SplitChannel<2>(in, frames, channels, c, out);
                break;
            case 3:
                SplitChannel<3>(in, frames, channels, c, out);
                break;
            default:
                SplitChannel<4>(in, frames, channels, c, out);
                break;
        }
    }
}

}  // namespace

bool ATReader::ReadDeinterleaved(std::int64_t startFrame, std::uint32_t& ioFrames,
                                 void** channelBuffers, std::uint32_t bytesPerSample,
                                 ATError& err) {
    const std::uint32_t channels = GetChannelCount();
    // The interleaved read counts frames in a signed 32-bit integer.
    const std::uint32_t asked =
        std::min<std::uint32_t>(ioFrames, std::numeric_limits<std::int32_t>::max());
    if (asked == 0) return false;  // no frames, no block to read them into
    // Interleaved frames go through a block of bounded bytes, however many channels there
    // are: a frame of thousands of channels is itself hundreds of kilobytes.
    const std::size_t frameBytes = std::size_t{std::max(channels, 1u)} * bytesPerSample;
    const auto perBlock = static_cast<std::uint32_t>(std::clamp<std::size_t>(
        kDeinterleaveBlockBytes / std::max<std::size_t>(frameBytes, 1), 1, asked));
    if (!deinterleaveBlock || deinterleaveBlock->Capacity() < frameBytes * perBlock) {
        deinterleaveBlock.reset();  // the old block goes back before the new one is taken
        deinterleaveBlock = moxcore::allocator::RecycledMemory::Create(frameBytes * perBlock);
    }
    const moxcore::allocator::SharedRecycledMemory& block = deinterleaveBlock;
    if (!block) return false;

    // Samples are 1, 2 or 3 bytes, else 4.
    const std::uint32_t w = (bytesPerSample >= 1 && bytesPerSample <= 3) ? bytesPerSample : 4;
    const std::uint32_t split = std::min(inputFormat.mChannelsPerFrame, channels);
    std::uint32_t done = 0;
    while (done < asked) {
        std::int32_t frames = static_cast<std::int32_t>(std::min(perBlock, asked - done));
        const std::uint32_t wanted = static_cast<std::uint32_t>(frames);
        if (!ReadInterleaved(startFrame + done, frames, block->Data(), bytesPerSample, err))
            return false;
        const std::uint32_t delivered =
            std::min<std::uint32_t>(static_cast<std::uint32_t>(std::max(frames, 0)), wanted);
        SplitFrames(block->As<std::uint8_t>(), delivered, channels, split, w, channelBuffers,
                    std::size_t{done} * w);
        done += delivered;
        if (delivered < wanted) break;
    }
    ioFrames = done;
    return true;
}

bool ATReader::ReadInterleaved(std::int64_t startFrame, std::int32_t& ioFrames, void* buffer,
                               std::uint32_t /*bytesPerSample*/, ATError& err) {
    const std::uint32_t bytesPerFrame = clientFormat.mBytesPerFrame;
    if (bytesPerFrame == 0 || clientFormat.mBytesPerPacket == 0) {
        // No client format: nothing was set up to decode with.
        err.kind = kATError_PropertyAccess;
        return false;
    }
    // One fill describes its buffer in 32 bits.
    const std::int32_t wanted = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        ioFrames, 0,
        std::min<std::int64_t>(std::numeric_limits<std::int32_t>::max(),
                               std::numeric_limits<std::uint32_t>::max() / bytesPerFrame)));
    const std::uint32_t bytes = bytesPerFrame * static_cast<std::uint32_t>(wanted);
    const std::uint32_t packets = bytes / clientFormat.mBytesPerPacket;
    AudioBuffer& out = outputBuffers.mBuffers[0];
    out.mDataByteSize = bytes;
    out.mData = buffer;

    std::uint32_t total = 0;
    while (wanted > 0) {
        UInt32 request = packets - total;
        const OSStatus st = AudioConverterFillComplexBuffer(converter, ReadPacketsProc, this,
                                                            &request, &outputBuffers, nullptr);
        if (st != noErr && st != kAudioConverterErr_BufferFull) {
            err.kind = kATError_AudioConverterFillComplexBuffer;
            err.status = st;
            out.mDataByteSize = 0;
            out.mData = nullptr;
            return false;
        }
        request = std::min(request, packets - total);
        if (request == 0) {
            endOfStream = true;
            break;
        }
        // Frames past the stream's valid length are decoder padding: drop them, counting
        // within this call.
        if (validFrames != 0 && std::int64_t{total} + request > validFrames) {
            const std::uint32_t excess = static_cast<std::uint32_t>(
                std::min<std::int64_t>(request, std::int64_t{total} + request - validFrames));
            request -= excess;
            out.mDataByteSize -= std::min(out.mDataByteSize, excess * bytesPerFrame);
        }
        total += request;
        if (total >= static_cast<std::uint32_t>(wanted)) break;
        out.mData = static_cast<std::uint8_t*>(out.mData) + std::size_t{request} * bytesPerFrame;
        out.mDataByteSize = (static_cast<std::uint32_t>(wanted) - total) * bytesPerFrame;
    }
    readExtent = std::max(readExtent, startFrame + total);
    ioFrames = static_cast<std::int32_t>(total);
    out.mDataByteSize = 0;
    out.mData = nullptr;
    return true;
}

OSStatus ATReader::ReadPacketsProc(AudioConverterRef /*converter*/,
                                   std::uint32_t* ioNumberDataPackets, AudioBufferList* ioData,
                                   AudioStreamPacketDescription** outDataPacketDescription,
                                   void* userData) {
    ATReader& reader = *static_cast<ATReader*>(userData);
    if (*ioNumberDataPackets > reader.packetsPerRead) *ioNumberDataPackets = reader.packetsPerRead;
    UInt32 byteCount = reader.readBufferSize;
    const OSStatus st =
        AudioFileReadPacketData(reader.audioFile, false, &byteCount, reader.packetDescriptions,
                                reader.nextPacket, ioNumberDataPackets, reader.readBuffer.data());
    if (st != noErr) {
        static Utilities::TraceSite sReadError(detail::kTraceCategory, 5);
        if (sReadError.Enabled()) {
            // The status's bytes as they lie in memory.
            char code[5] = {};
            std::memcpy(code, &st, 4);
            char text[96];
            std::snprintf(text, sizeof text, "Decode Proc Read error: %d (%4.4s)\n",
                          static_cast<int>(st), code);
            sReadError.Write(text);
        }
        return st;
    }
    reader.nextPacket += *ioNumberDataPackets;
    ioData->mBuffers[0].mNumberChannels = reader.inputFormat.mChannelsPerFrame;
    ioData->mBuffers[0].mDataByteSize = std::min(byteCount, reader.readBufferSize);
    ioData->mBuffers[0].mData = reader.readBuffer.data();
    if (outDataPacketDescription) *outDataPacketDescription = reader.packetDescriptions;
    return noErr;
}

}  // namespace appleaudiotoolbox
