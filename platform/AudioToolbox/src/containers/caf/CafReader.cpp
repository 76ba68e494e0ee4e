/*
 * Walks the chunks of a CAF file, storing the format, cookie, layout and packet table info as they
 * are met, and builds the packet index only after the walk, since it needs 'desc', 'pakt' and
 * 'data' together and they are accepted in any order. Packets of fixed size and length get a
 * constant index; others are listed one by one from the table. For lossless tracks CafContainer
 * then decodes the last packet to correct the total length.
 */
#include "containers/caf/CafReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "codecs/CodecInfo.h"
#include "containers/shared/ChanChunk.h"
#include "containers/shared/CompressedStream.h"
#include "core/ByteCursor.h"
#include "core/ChunkWalker.h"
#include "core/PcmFormat.h"

namespace ddat {
namespace {

constexpr AudioFileTypeID kCafTypes[] = {kAudioFileCAFType};
// CAF's own linear PCM flags.
constexpr uint32_t kCafFloat = 1;
constexpr uint32_t kCafLittleEndian = 2;
// Side chunks larger than this are not believed (they are read whole into memory).
constexpr int64_t kMaxSideChunk = 256 << 20;

// The file header is a type, a 16-bit version and 16-bit flags, 8 bytes in all. Only version 1 is
// accepted, and the flags are not looked at.
bool ProbeCaf(std::span<const uint8_t> p, AudioFileTypeID) {
    return p.size() >= 8 && std::memcmp(p.data(), "caff", 4) == 0 && LoadBE16(p.data() + 4) == 1;
}

// One big-endian base-128 number of a packet table; false when the table runs out.
bool ReadVarint(ByteCursor& c, uint64_t* value) {
    // Each byte adds seven bits, and a set top bit says that more follow: 0x81 0x00 gives 1 * 128
    // + 0 = 128.
    uint64_t v = 0;
    uint8_t b = 0;
    // Ten bytes are enough for 64 bits. A number still unfinished after ten is refused like a
    // table that ran out, and *value is left as it was.
    for (int i = 0; i < 10 && c.U8(&b); ++i) {
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80)) {
            *value = v;
            return true;
        }
    }
    return false;
}

std::string TableEnds(int64_t i, int64_t count) {
    return "'pakt' table ends after " + std::to_string(i) + " of " + std::to_string(count) +
           " packets";
}

class CafReader final : public TrackParser {
public:
    using TrackParser::TrackParser;
    OSStatus Parse();

private:
    OSStatus ParseDesc(std::span<const uint8_t> desc);
    // Reads a side chunk whole; a status and why it could not be read otherwise.
    OSStatus ReadChunk(uint32_t type, int64_t body, int64_t size, std::vector<uint8_t>* out,
                       std::string* why);
    // For chunks the open cannot do without. An empty `why` means that the source's own read
    // failed, and that status goes back unchanged; otherwise the reason becomes the refusal
    // message.
    OSStatus ReadChunkOrRefuse(uint32_t type, int64_t body, int64_t size,
                               std::vector<uint8_t>* out) {
        std::string why;
        const OSStatus st = ReadChunk(type, body, size, out, &why);
        return st == noErr || why.empty() ? st : Refuse(st, std::move(why));
    }
    OSStatus BuildIndex(const std::vector<uint8_t>& pakt, int64_t dataOffset, int64_t dataSize);

    // Frames per packet as 'desc' gives them. Zero means the length varies, so BuildIndex takes it
    // from the packet table.
    uint32_t framesPerPacket_ = 0;
};

// Compressed tracks are described through the decoder; lossless ones are held to what their
// last packet decodes to.
class CafContainer final : public SingleTrackContainer {
public:
    explicit CafContainer(std::unique_ptr<TrackReader> track)
        : SingleTrackContainer(std::move(track)) {
        viewsFirstPackets_ = true;
    }
    void Described(TrackReader& track) override;
};

OSStatus CafReader::ParseDesc(std::span<const uint8_t> desc) {
    ByteCursor c(desc);
    AudioStreamBasicDescription f{};
    // One 8-byte float and six 4-byte fields make the 32 bytes of the chunk.
    if (!c.BEFloat64(&f.mSampleRate) || !c.FourCC(&f.mFormatID) || !c.BE32(&f.mFormatFlags) ||
        !c.BE32(&f.mBytesPerPacket) || !c.BE32(&f.mFramesPerPacket) ||
        !c.BE32(&f.mChannelsPerFrame) || !c.BE32(&f.mBitsPerChannel))
        return Refuse(kAudioFileInvalidChunkError,
                      "'desc' chunk of " + std::to_string(desc.size()) + " bytes, needs 32");
    if (!(f.mSampleRate > 0) || !std::isfinite(f.mSampleRate) || f.mChannelsPerFrame == 0)
        return Refuse(kAudioFileUnsupportedDataFormatError,
                      "'desc' gives " + std::to_string(f.mChannelsPerFrame) + " channels at " +
                          RateText(f.mSampleRate) + " Hz");
    // Set before the PCM branch returns, because BuildIndex needs it for PCM as well.
    framesPerPacket_ = f.mFramesPerPacket;
    if (f.mFormatID == kAudioFormatLinearPCM) {
        // A PCM packet is a single frame, and its bytes must divide evenly among the channels or
        // the sample width below would be wrong.
        if (f.mFramesPerPacket != 1 || f.mBytesPerPacket == 0 ||
            f.mBytesPerPacket % f.mChannelsPerFrame != 0)
            return Refuse(kAudioFileUnsupportedDataFormatError,
                          "linear PCM of " + std::to_string(f.mFramesPerPacket) +
                              " frames in packets of " + std::to_string(f.mBytesPerPacket) +
                              " bytes for " + std::to_string(f.mChannelsPerFrame) + " channels");
        // Stereo in packets of 8 bytes gives 4-byte samples, so 24 bits per channel fit, with 8
        // bits to spare.
        const uint32_t container = f.mBytesPerPacket / f.mChannelsPerFrame;
        const bool isFloat = (f.mFormatFlags & kCafFloat) != 0;
        if (f.mBitsPerChannel == 0 || f.mBitsPerChannel > 8 * container)
            return Refuse(kAudioFileUnsupportedDataFormatError,
                          "linear PCM of " + std::to_string(f.mBitsPerChannel) + " bits in " +
                              std::to_string(container) + "-byte samples");
        // The flags must be translated, not copied: 2 means little-endian in CAF but big-endian in
        // Core Audio's own PCM flags.
        info_.format =
            MakePcmDescription(f.mSampleRate, f.mChannelsPerFrame, f.mBitsPerChannel, container,
                               isFloat, !(f.mFormatFlags & kCafLittleEndian), true);
        return noErr;
    }
    // Other formats keep their own flags; constant-size ones have a frame size.
    if (f.mFramesPerPacket == 1 && f.mBytesPerPacket != 0) f.mBytesPerFrame = f.mBytesPerPacket;
    // Packets that hold several frames or vary in size keep a frame size of zero.
    info_.format = f;
    return noErr;
}

OSStatus CafReader::ReadChunk(uint32_t type, int64_t body, int64_t size, std::vector<uint8_t>* out,
                              std::string* why) {
    // This comes before the resize, so a damaged size cannot ask for a huge buffer, and it keeps
    // the size within the 32 bits that Read takes.
    if (size < 0 || size > kMaxSideChunk) {
        *why = FccText(type) + " chunk of " + std::to_string(size) + " bytes is not believed";
        return kAudioFileInvalidChunkError;
    }
    // A stream is read no further than its prefix during the open.
    if (source_.IsSequential() && body + size > kOpenPrefixBytes) {
        *why = FccText(type) + " chunk ends past what a stream may read at open";
        return kAudioFileInvalidChunkError;
    }
    out->resize(size_t(size));
    uint32_t got = 0;
    // A failed read leaves `why` empty, which tells ReadChunkOrRefuse to pass the status on as it
    // is.
    if (OSStatus st = source_.Read(body, uint32_t(size), out->data(), &got); st != noErr) return st;
    if (got < size) {
        *why = FccText(type) + " chunk of " + std::to_string(size) +
               " bytes runs past the end of the file";
        return kAudioFileInvalidChunkError;
    }
    return noErr;
}

OSStatus CafReader::BuildIndex(const std::vector<uint8_t>& pakt, int64_t dataOffset,
                               int64_t dataSize) {
    const uint32_t bpp = info_.format.mBytesPerPacket;
    // Any packet table is ignored here, since every packet can be found by arithmetic. A negative
    // data size stands for an unknown length and gives a count of -1; otherwise the division drops
    // a partial packet at the end.
    if (bpp != 0 && framesPerPacket_ != 0) {
        index_.SetConstant(dataOffset, bpp, framesPerPacket_, dataSize < 0 ? -1 : dataSize / bpp);
        return noErr;
    }
    // Packets of varying size or length are listed in the packet table.
    ByteCursor c(pakt);
    uint64_t count64 = 0;
    // The 16 bytes skipped are the valid, priming and remainder frames that Parse has already
    // taken. A file without a 'pakt' chunk arrives as an empty vector and is refused here.
    if (!c.BE64(&count64) || !c.Skip(16))
        return Refuse(kAudioFileInvalidChunkError,
                      "'pakt' chunk of " + std::to_string(pakt.size()) + " bytes, needs 24");
    // A count with its top bit set turns negative and is caught below.
    const int64_t count = int64_t(count64);
    const int64_t left = int64_t(c.Remaining());
    // Every entry takes at least one byte; a larger count is a damaged table.
    if (count < 0 || count > left)
        return Refuse(kAudioFileInvalidChunkError, "'pakt' claims " + std::to_string(count) +
                                                       " packets in " + std::to_string(left) +
                                                       " bytes");
    index_.StartTable();
    // The check above has bounded the count by the bytes of the table, so a false count cannot
    // reserve more than that.
    index_.Reserve(size_t(count));
    int64_t offset = 0;
    for (int64_t i = 0; i < count; ++i) {
        // A value that 'desc' fixes holds for all packets and takes no room in the table; only a
        // zero one is read, size before frames. AAC with 1024 frames in every packet has just one
        // number per entry, its size.
        uint64_t size = bpp, frames = framesPerPacket_;
        if (bpp == 0 && !ReadVarint(c, &size))
            return Refuse(kAudioFileInvalidChunkError, TableEnds(i, count));
        if (framesPerPacket_ == 0 && !ReadVarint(c, &frames))
            return Refuse(kAudioFileInvalidChunkError, TableEnds(i, count));
        // The index takes 32-bit values, so larger ones would be cut silently. The limit also
        // keeps the running offset from overflowing: fewer than 2^28 entries of less than 2^32
        // bytes stay below 2^60.
        if (size > UINT32_MAX || frames > UINT32_MAX)
            return Refuse(kAudioFileInvalidChunkError,
                          "'pakt' packet " + std::to_string(i) + " claims " + std::to_string(size) +
                              " bytes of " + std::to_string(frames) + " frames");
        // A recording cut short ends with the last whole packet.
        if (dataSize >= 0 && offset + int64_t(size) > dataSize) break;
        // Packets lie back to back, so each one starts where the sizes before it end. With sizes
        // 300 and 200 and 450 bytes held, the first is added and the second, ending at 500, stops
        // the loop.
        index_.Append(dataOffset + offset, uint32_t(size), uint32_t(frames));
        offset += int64_t(size);
    }
    index_.MarkComplete();
    return noErr;
}

OSStatus CafReader::Parse() {
    info_.fileType = kAudioFileCAFType;
    const int64_t fileSize = source_.Size();
    bool haveDesc = false;
    std::vector<uint8_t> pakt;
    int64_t dataOffset = -1;
    int64_t dataSize = -1;
    ChunkWalker walker(source_, kCafChunks, 8);
    ChunkHeader h;
    OSStatus st = noErr;
    while (walker.Next(&h, &st)) {
        const uint32_t type = h.id;
        // Signed, so that the open-ended size of -1 can be recognised.
        const int64_t size = int64_t(h.size);
        const int64_t body = h.body;
        uint32_t got = 0;
        if (type == Fcc("data")) {
            // A data chunk of size -1 is the last chunk and runs to the end of the file.
            if (size != -1 && size < 4)
                return Refuse(kAudioFileInvalidChunkError,
                              "'data' chunk of " + std::to_string(size) + " bytes, needs 4");
            // Only the place is noted, because the chunks that describe the data may still follow.
            // No check against the end of the file is made, so a cut-off recording can still open.
            dataOffset = body + 4;  // after the edit count
            dataSize = size == -1 ? -1 : size - 4;
            if (size == -1) break;
        } else if (size < 0 || walker.RunsPastEnd(h)) {
            // Any other chunk with a bad size ends the walk quietly, keeping what was found before
            // it. Without a readable 'desc' nothing can be described, so that one is refused.
            if (type == Fcc("desc"))
                return Refuse(kAudioFileInvalidChunkError,
                              "'desc' chunk of " + std::to_string(size) +
                                  " bytes runs past the end of the file");
            break;
        } else if (type == Fcc("desc")) {
            // A longer 'desc' is accepted, but only its first 32 bytes are read.
            uint8_t d[32];
            if (size < 32)
                return Refuse(kAudioFileInvalidChunkError,
                              "'desc' chunk of " + std::to_string(size) + " bytes, needs 32");
            if (st = walker.ReadHead(h, sizeof d, d, &got); st != noErr) return st;
            if (got < 32)
                return Refuse(kAudioFileInvalidChunkError,
                              "'desc' chunk runs past the end of the file");
            if (st = ParseDesc(d); st != noErr) return st;
            haveDesc = true;
        } else if (type == Fcc("pakt")) {
            // The bytes are kept whole because BuildIndex reads the entries behind this 24-byte
            // header, and takes the packet count from it again.
            if (st = ReadChunkOrRefuse(type, body, size, &pakt); st != noErr) return st;
            // Packets, valid frames, priming and remainder frames.
            ByteCursor c(pakt);
            uint64_t packets = 0, valid = 0;
            uint32_t priming = 0, remainder = 0;
            if (!c.BE64(&packets) || !c.BE64(&valid) || !c.BE32(&priming) || !c.BE32(&remainder))
                return Refuse(
                    kAudioFileInvalidChunkError,
                    "'pakt' chunk of " + std::to_string(pakt.size()) + " bytes, needs 24");
            info_.packetTable =
                AudioFilePacketTableInfo{int64_t(valid), int32_t(priming), int32_t(remainder)};
        } else if (type == Fcc("kuki")) {
            // Unlike the layout below, a cookie that cannot be read fails the open.
            if (st = ReadChunkOrRefuse(type, body, size, &info_.magicCookie); st != noErr)
                return st;
        } else if (type == Fcc("chan")) {
            // A layout that cannot be read is left out.
            std::vector<uint8_t> chan;
            std::string ignored;
            if (ReadChunk(type, body, size, &chan, &ignored) == noErr)
                if (auto layout = NativeChannelLayout(chan); !layout.empty())
                    info_.channelLayout = std::move(layout);
        }
    }
    if (st != noErr) return st;
    if (!haveDesc || dataOffset < 0)
        return Refuse(kAudioFileInvalidChunkError,
                      std::string("no ") + (haveDesc ? "'data'" : "'desc'") + " chunk");

    // The size must be settled before the index is built, since BuildIndex uses it to leave out
    // packets that are not there.
    dataSize = HeldDataSize(dataSize, dataOffset, fileSize);
    info_.dataOffset = dataOffset;
    if (st = BuildIndex(pakt, dataOffset, dataSize); st != noErr) return st;
    // A Layer III frame may draw on bits stored in earlier frames, so decoding from the middle has
    // to start some packets ahead.
    if (info_.format.mFormatID == kAudioFormatMPEGLayer3)
        info_.prerollPackets = kLayer3PrerollUnscanned;
    // Opus's pre-roll is a time: the packets of the stream's length it takes.
    if (info_.format.mFormatID == kAudioFormatOpus)
        info_.prerollPackets = int32_t(OpusPrerollPackets(framesPerPacket_));
    return noErr;
}

// Lossless packets are whole in themselves: the last one tells how many frames it really
// holds, which a packet table that counts every packet as full overstates.
void CafContainer::Described(TrackReader& track) {
    const AudioStreamBasicDescription& stored = track.Info().format;
    const bool lossless =
        stored.mFormatID == kAudioFormatAppleLossless || stored.mFormatID == kAudioFormatFLAC;
    const uint32_t framesPerPacket = stored.mFramesPerPacket;
    const int64_t count = track.Index().Count();
    // Packets of varying length already have their own frame counts in the index, so there is
    // nothing to correct. A count of zero or less leaves no last packet to look at.
    if (!lossless || count <= 0 || framesPerPacket == 0) return;
    const PacketLocation last = track.Index().At(count - 1);
    // Only a packet the source holds is read (a damaged table may claim gigabytes); a stream
    // holds no more than its prefix during the open.
    ByteSource& source = track.Source();
    // If the size is unknown and so negative, the test below fails for every offset and nothing is
    // read.
    const int64_t available = source.IsSequential() ? int64_t(kOpenPrefixBytes) : source.Size();
    // The size is compared with what is left after the offset, because adding the two could
    // overflow for a damaged table.
    if (last.size == 0 || last.offset < 0 || last.offset > available ||
        last.size > available - last.offset)
        return;
    // The size is now known to fit in what the source holds, so the allocation is bounded.
    std::vector<uint8_t> packet(last.size);
    uint32_t got = 0;
    if (source.Read(last.offset, last.size, packet.data(), &got) != noErr || got != last.size)
        return;
    const PacketBytes lastPacket{packet.data(), last.size, 0};
    const uint32_t frames = DecodedFrames(stored, track.Info().magicCookie, lastPacket);
    // A result of zero, or one larger than a packet, leaves the length alone. Ten packets of 4096
    // frames, the last decoding to 1000, give 9 * 4096 + 1000 = 37864.
    if (frames > 0 && frames <= framesPerPacket)
        track.SetDecodableFrames((count - 1) * int64_t(framesPerPacket) + frames);
}

std::unique_ptr<Container> OpenCaf(ByteSource& source, std::span<const uint8_t>, AudioFileTypeID,
                                   Refusal* refusal) {
    CafReader parser(source);
    // Naming CafContainer here is what puts its Described in use for CAF tracks.
    return ParsedTrack<CafContainer>(
        parser, [](CafReader& r) { return r.Parse(); }, refusal);
}
}  // namespace

const ContainerKind kCafKind{"CAF", kCafTypes, ProbeCaf, OpenCaf};

}  // namespace ddat
