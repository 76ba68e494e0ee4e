// Reading and seeking through the converter.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "codecs/CodecInfo.h"
#include "decoders/CodecRegistry.h"
#include "extaudiofile/ExtAudioFileObject.h"

namespace {

constexpr uint32_t kReadBufferBytes = 64 * 1024;
constexpr UInt32 kScratchFrames = 4096;
constexpr size_t kScratchBytes = 1 << 20;
// Larger than any codec's packet: a header that claims more is damaged, and gets no buffer.
constexpr uint32_t kMaxPacketBytes = 64u << 20;

// Hands the converter the next packets of the file from the object's own buffer, which
// stays valid until the next call.
OSStatus ReadFilePackets(AudioConverterRef, UInt32* ioPackets, AudioBufferList* ioData,
                         AudioStreamPacketDescription** outDescriptions, void* user) {
    auto* ext = static_cast<ddat::ExtFileReader*>(user);
    const bool variable = !ext->reader->Index().IsConstant();
    UInt32 n = std::min<UInt32>(*ioPackets, ext->packetsPerRead);
    UInt32 bytes = UInt32(ext->packets.size());
    AudioStreamPacketDescription* descriptions = variable ? ext->descriptions.data() : nullptr;
    OSStatus st =
        ext->reader->ReadPackets(ext->nextPacket, &bytes, descriptions, &n, ext->packets.data());
    if (st != noErr) {
        *ioPackets = 0;
        return st;
    }
    ext->nextPacket += n;
    ext->converterFed = true;
    ioData->mBuffers[0].mNumberChannels = ext->fileFormat.mChannelsPerFrame;
    ioData->mBuffers[0].mDataByteSize = bytes;
    ioData->mBuffers[0].mData = ext->packets.data();
    if (outDescriptions) *outDescriptions = descriptions;
    *ioPackets = n;
    return noErr;
}

// The first layer of the format list that we decode; the data format when there is none.
AudioStreamBasicDescription LayerToRead(const ddat::StreamInfo& info) {
    for (const AudioFormatListItem& item : info.formatList) {
        const ddat::CodecEntry* codec = ddat::FindCodecEntry(item.mASBD.mFormatID);
        if (codec && codec->decodes) return item.mASBD;
    }
    return info.format;
}

}  // namespace

ddat::ExtFileReader::~ExtFileReader() {
    if (converter) AudioConverterDispose(converter);
    // The file outlives what wraps it: its track may be changed again.
    if (file) --file->wraps;
}

void ddat::ExtFileReader::AttachReader(AudioFileID f) {
    file = f;
    ++file->wraps;
    reader = f->reader.get();
    const ddat::StreamInfo& info = reader->Info();
    fileFormat = LayerToRead(info);
    clientFormat = fileFormat;
    // The index and the packet table count frames of the data format.
    frameScale = info.rateFactor;
    if (info.packetTable && info.packetTable->mPrimingFrames > 0)
        priming = int64_t(info.packetTable->mPrimingFrames) * frameScale;
    discard = priming;
    if (info.prerollPackets >= 0) {
        prerollPackets = info.prerollPackets;
    } else if (const ddat::CodecInfo* codec = ddat::FindCodecInfo(fileFormat.mFormatID)) {
        prerollPackets = codec->prerollPackets;
    }
}

int64_t ddat::ExtFileReader::KnownFrames() const {
    if (!reader->LengthKnown()) return -1;
    return std::max<int64_t>(0, reader->FrameCount()) * frameScale;
}

int64_t ddat::ExtFileReader::FileLengthFrames() const {
    return std::max<int64_t>(0, KnownFrames());
}

OSStatus ddat::ExtFileReader::NewConverter(const AudioStreamBasicDescription& format,
                                           AudioConverterRef* out) const {
    AudioConverterRef fresh = nullptr;
    if (OSStatus st = AudioConverterNew(&fileFormat, &format, &fresh); st != noErr) return st;
    const std::vector<uint8_t>& cookie = reader->Info().magicCookie;
    if (!cookie.empty() && fileFormat.mFormatID != kAudioFormatLinearPCM) {
        OSStatus st = AudioConverterSetProperty(fresh, kAudioConverterDecompressionMagicCookie,
                                                UInt32(cookie.size()), cookie.data());
        if (st != noErr && st != kAudioConverterErr_PropertyNotSupported) {
            AudioConverterDispose(fresh);
            return st;
        }
    }
    // Priming is dropped here, from the seek arithmetic; the converter must not drop it again.
    const AudioConverterPrimeInfo none{0, 0};
    AudioConverterSetProperty(fresh, kAudioConverterPrimeInfo, sizeof none, &none);
    *out = fresh;
    return noErr;
}

OSStatus ddat::ExtFileReader::SetClientFormat(const AudioStreamBasicDescription& format) {
    if (reader->PacketSizeUpperBound() > kMaxPacketBytes) return kAudioFileInvalidChunkError;
    AudioConverterRef fresh = nullptr;
    if (OSStatus st = NewConverter(format, &fresh); st != noErr) return st;
    if (converter) AudioConverterDispose(converter);
    converter = fresh;
    clientFormat = format;
    converterFed = false;
    if (packets.empty()) {
        const uint32_t bound = std::max<uint32_t>(reader->PacketSizeUpperBound(), 1);
        packets.resize(std::max(kReadBufferBytes, bound));
        packetsPerRead = uint32_t(packets.size() / bound);
        descriptions.resize(packetsPerRead);
    }
    // Room to decode and drop frames after a seek, in the client's buffer layout.
    const bool planar = (format.mFormatFlags & kAudioFormatFlagIsNonInterleaved) != 0;
    const UInt32 buffers = planar ? format.mChannelsPerFrame : 1;
    // Whole frames, but not more than about a megabyte however wide the frames are.
    const size_t frameBytes = size_t(format.mBytesPerFrame) * buffers;
    const size_t frames = std::clamp<size_t>(kScratchBytes / frameBytes, 1, kScratchFrames);
    scratch.assign(frames * frameBytes, 0);
    scratchList.assign(offsetof(AudioBufferList, mBuffers) + sizeof(AudioBuffer) * buffers, 0);
    auto* l = reinterpret_cast<AudioBufferList*>(scratchList.data());
    l->mNumberBuffers = buffers;
    for (UInt32 i = 0; i < buffers; ++i)
        l->mBuffers[i].mNumberChannels = planar ? 1 : format.mChannelsPerFrame;
    // The new converter starts empty: pick the stream up again where the client stands.
    const int64_t at = position;
    if (Seek(at) != noErr) position = at;
    return noErr;
}

OSStatus ddat::ExtFileReader::Seek(int64_t frame) {
    if (frame < 0) return kExtAudioFileError_InvalidSeek;
    if (reader->Source().IsSequential()) {
        // A stream read through callbacks cannot go back; forward, frames are decoded and
        // dropped.
        if (frame < position) return kExtAudioFileError_InvalidSeek;
        discard += frame - position;
        position = frame;
        return noErr;
    }
    const ddat::PacketIndex& index = reader->Index();
    const int64_t target = frame + priming;  // in decoded frames
    const int64_t known = KnownFrames();
    const bool pastEnd = known >= 0 && frame >= known;
    int64_t preroll = prerollPackets;
    if (!pastEnd) {
        if (OSStatus st = reader->LocateFrame(target / frameScale, &preroll); st != noErr)
            return st;
    }
    int64_t within = 0;
    int64_t packet = index.PacketForFrame(target / frameScale, &within);
    if (packet < 0 || pastEnd) {
        // At or past the end: nothing more to read.
        nextPacket = std::max<int64_t>(reader->PacketCount(), 0);
        discard = 0;
    } else {
        // Packets before the target rebuild the decoder's state (overlap, bit reservoir).
        const int64_t start = std::max<int64_t>(0, packet - preroll);
        nextPacket = start;
        discard = target - index.At(start).firstFrame * frameScale;
    }
    position = frame;
    if (!converter) return noErr;
    // From the first packet a decoder must start as it did, which a reset one does not quite
    // (AAC keeps its last window shape, noise and dither generators run on): a new one does.
    // Elsewhere the pre-roll rebuilds its state, and a reset is much cheaper.
    AudioConverterRef fresh = nullptr;
    if (nextPacket == 0 && converterFed && NewConverter(clientFormat, &fresh) == noErr) {
        AudioConverterDispose(converter);
        converter = fresh;
        converterFed = false;
    } else {
        AudioConverterReset(converter);
    }
    return noErr;
}

OSStatus ddat::ExtFileReader::Read(UInt32* ioFrames, AudioBufferList* data) {
    const UInt32 asked = *ioFrames;
    *ioFrames = 0;
    if (!converter) return kExtAudioFileError_NonPCMClientFormat;
    if (!data) return kAudio_ParamError;
    if (asked == 0) return noErr;

    // Frames between a packet's start and the seek target, and priming, are decoded and dropped.
    while (discard > 0) {
        auto* l = reinterpret_cast<AudioBufferList*>(scratchList.data());
        const UInt32 perBuffer = UInt32(scratch.size() / l->mNumberBuffers);
        UInt32 got = UInt32(std::min<int64_t>(discard, perBuffer / clientFormat.mBytesPerFrame));
        for (UInt32 i = 0; i < l->mNumberBuffers; ++i) {
            l->mBuffers[i].mDataByteSize = perBuffer;
            l->mBuffers[i].mData = scratch.data() + size_t(i) * perBuffer;
        }
        OSStatus st =
            AudioConverterFillComplexBuffer(converter, ReadFilePackets, this, &got, l, nullptr);
        if (st != noErr) return st;
        if (got == 0) {
            // The stream ended before the target.
            for (UInt32 i = 0; i < data->mNumberBuffers; ++i) data->mBuffers[i].mDataByteSize = 0;
            return noErr;
        }
        discard -= got;
    }

    UInt32 frames = asked;
    const int64_t known = KnownFrames();
    if (known >= 0) frames = UInt32(std::clamp<int64_t>(known - position, 0, frames));
    if (frames == 0) {
        for (UInt32 i = 0; i < data->mNumberBuffers; ++i) data->mBuffers[i].mDataByteSize = 0;
        return noErr;
    }
    OSStatus st =
        AudioConverterFillComplexBuffer(converter, ReadFilePackets, this, &frames, data, nullptr);
    position += frames;
    *ioFrames = frames;
    return st;
}
