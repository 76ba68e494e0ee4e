/*
 * Lays a track's chunks out as runs of constant-size packets and reads packets back from them.
 * LayMp4Chunks walks the sample table once and keeps, for each chunk that holds packets, its file
 * offset and first packet number. MakeMp4ChunkLocator moves that layout into a locator, whose
 * ReadPackets finds the chunk of a packet by binary search and then goes from chunk to chunk. Both
 * steps must use the same packet size, because the packet numbers count packets of that size.
 */
#include "containers/mp4/Mp4Chunks.h"

#include <algorithm>

namespace ddat {
namespace {

class Mp4ChunkLocator final : public PacketLocator {
public:
    // The base is initialised before the members, so ConstantIndex still sees the full chunks
    // before they are moved into chunks_.
    Mp4ChunkLocator(ByteSource& source, uint32_t bytesPerPacket, uint32_t framesPerPacket,
                    Mp4Chunks chunks)
        : PacketLocator(source, ConstantIndex(chunks, bytesPerPacket, framesPerPacket)),
          chunks_(std::move(chunks)),
          bytesPerPacket_(bytesPerPacket) {}

    OSStatus ReadPackets(int64_t startPacket, uint32_t* ioNumBytes,
                         AudioStreamPacketDescription* descriptions, uint32_t* ioNumPackets,
                         void* buffer) override;

private:
    // The packets are numbered as if laid end to end from the first chunk.
    static PacketIndex ConstantIndex(const Mp4Chunks& c, uint32_t bytes, uint32_t frames) {
        PacketIndex index;
        // A byte position worked out from this start holds only as far as the chunks touch each
        // other, so ReadPackets goes by the chunk table instead.
        index.SetConstant(c.offsets.empty() ? 0 : int64_t(c.offsets[0]), bytes, frames, c.packets);
        return index;
    }

    Mp4Chunks chunks_;
    uint32_t bytesPerPacket_;
};

OSStatus Mp4ChunkLocator::ReadPackets(int64_t start, uint32_t* ioNumBytes,
                                      AudioStreamPacketDescription* descriptions,
                                      uint32_t* ioNumPackets, void* buffer) {
    const uint32_t bpp = bytesPerPacket_;
    // Both limits are taken before the counts are zeroed, so that every early return reports
    // nothing read.
    const int64_t asked = std::min<int64_t>(*ioNumPackets, *ioNumBytes / bpp);
    const uint32_t maxPackets = *ioNumPackets;
    *ioNumPackets = 0;
    *ioNumBytes = 0;
    if (start < 0) return kAudioFileInvalidPacketOffsetError;
    // Reading at or past the end is no error: it gives noErr with zero packets, even without a
    // buffer.
    if (maxPackets == 0 || start >= chunks_.packets) return noErr;
    if (!buffer) return kAudio_ParamError;
    const int64_t n = std::min(asked, chunks_.packets - start);
    if (n <= 0) return kAudio_ParamError;  // the buffer cannot hold even one packet
    auto* out = static_cast<uint8_t*>(buffer);
    const auto& first = chunks_.firstPacket;
    // The search finds the first chunk that starts after `start`, and the one before it holds the
    // packet. With firstPacket {0, 100, 250}, packet 100 finds index 2 and so gives k = 1. The
    // first entry is 0 and start is not negative, so the subtraction cannot go below 0.
    size_t k = size_t(std::upper_bound(first.begin(), first.end(), start) - first.begin()) - 1;
    int64_t done = 0;
    while (done < n) {
        const int64_t at = start + done;
        while (k + 1 < first.size() && first[k + 1] <= at) ++k;
        const int64_t chunkEnd = k + 1 < first.size() ? first[k + 1] : chunks_.packets;
        const int64_t take = std::min(n - done, chunkEnd - at);
        // For a chunk at byte 4096 that starts with packet 100, packet 110 of 4 bytes lies at 4096
        // + 10 * 4 = 4136.
        const int64_t offset = int64_t(chunks_.offsets[k]) + (at - first[k]) * bpp;
        uint32_t got = 0;
        const OSStatus st =
            source_.Read(offset, uint32_t(take * bpp), out + size_t(done) * bpp, &got);
        // Bytes of a packet that came only in part are not counted. An error is returned only when
        // no whole packet was read; otherwise the packets already in the buffer are delivered with
        // noErr.
        const int64_t kept = got / bpp;
        if (st != noErr && done + kept == 0) return st;
        done += kept;
        if (st != noErr || kept < take) break;
    }
    // The packets were held against the file at open: gone now, the file shrank.
    if (done == 0) return kIOError;
    if (descriptions) {
        // The offsets are relative to the caller's buffer, where packets lie end to end even if
        // their chunks do not.
        for (int64_t i = 0; i < done; ++i)
            descriptions[i] = AudioStreamPacketDescription{i * bpp, 0, bpp};
    }
    *ioNumPackets = uint32_t(done);
    *ioNumBytes = uint32_t(done * bpp);
    return noErr;
}

}  // namespace

OSStatus LayMp4Chunks(const Mp4SampleTable& t, const AudioStreamBasicDescription& f,
                      int64_t fileSize, Mp4Chunks* out, std::string* why) {
    *out = Mp4Chunks{};
    const uint64_t bpp = f.mBytesPerPacket;
    const uint64_t fpp = f.mFramesPerPacket;
    if (bpp == 0 || fpp == 0) return kAudioFileUnsupportedDataFormatError;
    // QuickTime's sound tables give every sample the size 1: a sample is a frame, and the
    // bytes follow from the sound description. Elsewhere a sample is whole packets.
    const bool framePerSample = t.sizes.empty() && t.fixedSize == 1 && bpp > 1;
    // Each chunk's n is clipped to what is left of this count, so damaged 'stsc' runs cannot lead
    // past it.
    const uint64_t samples = std::min(t.SampleCount(), t.TimedSamples());
    uint64_t sample = 0;
    size_t run = 0;
    for (size_t chunk = 0; chunk < t.chunkOffsets.size() && sample < samples; ++chunk) {
        // Samples per chunk: the last 'stsc' run that starts at or before this chunk.
        while (run + 1 < t.chunkRuns.size() && t.chunkRuns[run + 1].firstChunk <= chunk + 1) ++run;
        // Runs number chunks from 1, the loop from 0. A chunk before the first run, or a table
        // without runs, gets no samples.
        const bool inRun = run < t.chunkRuns.size() && t.chunkRuns[run].firstChunk <= chunk + 1;
        const uint64_t n =
            inRun ? std::min<uint64_t>(t.chunkRuns[run].samplesPerChunk, samples - sample) : 0;
        if (n == 0) continue;
        uint64_t packets = 0;
        // Stereo IMA ADPCM has 68 bytes and 64 frames a packet, so a chunk of 1024 samples is 16
        // packets, or 1088 bytes, though 'stsz' adds up to 1024.
        if (framePerSample) {
            packets = n / fpp;  // a partial packet at the end is no packet
        } else {
            uint64_t bytes = 0;
            if (t.sizes.empty()) {
                bytes = n * t.fixedSize;  // both below 2^32
            } else {
                for (uint64_t i = 0; i < n; ++i) bytes += t.sizes[size_t(sample + i)];
            }
            if (bytes % bpp != 0) {
                *why = "'stsz' gives chunk " + std::to_string(chunk + 1) + " " +
                       std::to_string(bytes) + " bytes, no whole packets of " + std::to_string(bpp);
                return kAudioFileInvalidChunkError;
            }
            packets = bytes / bpp;
        }
        sample += n;
        const uint64_t offset = t.chunkOffsets[chunk];
        // A recording cut short ends with the last whole packet the file holds.
        const bool beyond = fileSize >= 0 && (offset >= uint64_t(fileSize) ||
                                              packets > (uint64_t(fileSize) - offset) / bpp);
        // With 4-byte packets, a chunk of 5 at byte 9990 of a 10000-byte file keeps 10 / 4 = 2.
        // Dividing the room, not multiplying the packets, avoids overflow. A negative fileSize
        // means no limit.
        if (beyond) packets = offset < uint64_t(fileSize) ? (uint64_t(fileSize) - offset) / bpp : 0;
        // Chunks without packets are left out, so firstPacket starts at 0 and strictly rises, as
        // the search in ReadPackets needs.
        if (packets > 0) {
            out->offsets.push_back(offset);
            out->firstPacket.push_back(out->packets);
            out->packets += int64_t(packets);
        }
        // Nothing is laid out after a cut chunk, so the numbering never closes up over lost
        // packets.
        if (beyond) break;
    }
    if (out->packets == 0 && samples > 0 && !t.chunkOffsets.empty()) {
        *why = "the samples of the sound track lie past the end of the file (chunk 1 at byte " +
               std::to_string(t.chunkOffsets[0]) + ")";
        return kAudioFileInvalidChunkError;
    }
    return noErr;
}

// `f` must be the format given to LayMp4Chunks, which refuses a zero mBytesPerPacket; ReadPackets
// divides by it.
std::unique_ptr<PacketLocator> MakeMp4ChunkLocator(ByteSource& source,
                                                   const AudioStreamBasicDescription& f,
                                                   Mp4Chunks chunks) {
    return std::make_unique<Mp4ChunkLocator>(source, f.mBytesPerPacket, f.mFramesPerPacket,
                                             std::move(chunks));
}

}  // namespace ddat
