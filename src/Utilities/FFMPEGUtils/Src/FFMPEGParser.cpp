#include "Utilities/FFMPEGUtils/Src/FFMPEGParser.h"

#include <algorithm>
#include <iterator>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

#include "Utilities/Trace/TraceSite.h"

namespace {

constexpr std::uint32_t FourBytes(const char (&text)[5]) {
    // The tag's bytes in memory order.
    return std::uint32_t(std::uint8_t(text[0])) | std::uint32_t(std::uint8_t(text[1])) << 8 |
           std::uint32_t(std::uint8_t(text[2])) << 16 | std::uint32_t(std::uint8_t(text[3])) << 24;
}

// Every AVI chunk starts with a four-character id and a 32-bit length; the payload follows.
constexpr std::int64_t kChunkHeaderSize = 8;
constexpr std::int32_t kAdtsHeaderSize = 7;
constexpr std::int32_t kAdtsMaxFrameLength = 8191;  // the header's 13-bit length field
// The sampling frequencies an AudioSpecificConfig's four-bit index stands for.
constexpr std::uint32_t kAacRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                       22050, 16000, 12000, 11025, 8000,  7350};

// Reads bits of an AudioSpecificConfig, most significant first; 0 past its end.
class ConfigBits {
public:
    ConfigBits(const std::uint8_t* data, int size) : mData(data), mBits(size > 0 ? size * 8 : 0) {}
    unsigned Read(int n) {
        unsigned v = 0;
        for (int i = 0; i < n; ++i, ++mPos) {
            const unsigned bit = mPos < mBits ? (mData[mPos >> 3] >> (7 - (mPos & 7))) & 1 : 0;
            v = (v << 1) | bit;
        }
        return v;
    }
    bool Overrun() const { return mPos > mBits; }

private:
    const std::uint8_t* mData;
    int mBits;
    int mPos = 0;
};

}  // namespace

FFMPEGParser::FFMPEGParser(const moxcore::UTF16String& path) : mPath(path) {}

FFMPEGParser::~FFMPEGParser() {
    if (mFormatContext) avformat_close_input(&mFormatContext);
}

void FFMPEGParser::Initialize() {
    OpenInput();
    ReadStreamInfo();
    BuildPacketIndex();
    FindPixelFormat();
    CountCodecFrames();
    SettleSampleRate();
}

bool FFMPEGParser::OpenInput() {
    if (!mFormatContext) {
        const std::string path = moxcore::string::UTF16toStdString(mPath);
        // libavformat reads through the parser's own open of the file, which refuses what is
        // not a regular file before it can block.
        if (!mInput.Open(mPath)) {
            DD_TRACE("FFMPEGParser", moxcore::debug::kTraceLevel_Info,
                     "not a readable regular file: " + path);
            return false;
        }
        // A fresh context each time: a failed attempt before may have left its position
        // anywhere.
        AVIOContext* io = mInput.NewContext();
        mFormatContext = io ? avformat_alloc_context() : nullptr;
        if (!mFormatContext) return false;
        mFormatContext->pb = io;
        // Packets as the chunks hold them: a parser would cut them into codec frames, and a
        // frame's place in the file is then lost.
        mFormatContext->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_NOPARSE;
        // Only AVI: the payload reads below rely on AVI's chunk layout, so a file of another
        // kind that merely carries the extension must not open.
        const AVInputFormat* avi = av_find_input_format("avi");
        if (avformat_open_input(&mFormatContext, path.c_str(), avi, nullptr) != 0) {
            mFormatContext = nullptr;
            DD_TRACE("FFMPEGParser", moxcore::debug::kTraceLevel_Info,
                     "avformat_open_input failed: " + path);
            return false;
        }
        const int video =
            av_find_best_stream(mFormatContext, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (video >= 0) {
            mVideoStream = mFormatContext->streams[video];
            const std::uint32_t codec = mVideoStream->codecpar->codec_id;
            if (codec == AV_CODEC_ID_H264) mVideoCodecTag = FourBytes("1cva");
            if (codec == AV_CODEC_ID_MJPEG) mVideoCodecTag = FourBytes("gpjm");
        }
        int audio = av_find_best_stream(mFormatContext, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        mAudioStreams.clear();
        for (unsigned i = 0; i < mFormatContext->nb_streams; ++i) {
            if (mFormatContext->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
            if (int(i) == audio) mBestTrack = mAudioStreams.size();
            mAudioStreams.push_back(int(i));
        }
        mServedTrack = mBestTrack;
        if (mTrackChoice >= 0 && std::uint64_t(mTrackChoice) < mAudioStreams.size()) {
            mServedTrack = std::size_t(mTrackChoice);
            audio = mAudioStreams[mServedTrack];
        }
        if (audio >= 0) {
            mAudioStream = mFormatContext->streams[audio];
            mHasAudio = true;
        }
    }
    return mVideoStream && mVideoCodecTag != 0;
}

void FFMPEGParser::ReadStreamInfo() {
    if (mVideoStream) {
        if (mVideoStream->duration > 0)
            mVideoDuration = static_cast<double>(mVideoStream->duration);
        else
            mContainerDuration = static_cast<float>(mFormatContext->duration / 1000000.0);
    }
    if (!mAudioStream) return;
    const AVCodecParameters* par = mAudioStream->codecpar;
    mAudioCodecID = static_cast<std::uint32_t>(par->codec_id);
    mAudioDuration = mAudioStream->duration > 0 ? mAudioStream->duration : 0;
    const AVRational tb = mAudioStream->time_base;
    mAudioTimeBase =
        tb.den > 0 ? boost::rational<long long>(tb.num, tb.den) : boost::rational<long long>(0);
    // The channel layout of this API generation, read without its deprecated fields.
    mChannelCount = par->ch_layout.nb_channels > 0 ? par->ch_layout.nb_channels : 0;
    mRateHz = par->sample_rate > 0 ? par->sample_rate : 0;
    mSampleRate = static_cast<float>(mRateHz);
    mBytesPerSample = par->bits_per_coded_sample > 0 ? par->bits_per_coded_sample / 8 : 0;
    mChannelMasks.clear();
    const std::uint64_t layout =
        par->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? par->ch_layout.u.mask : 0;
    for (int bit = 0; bit < 64 && layout && mChannelMasks.size() < mChannelCount; ++bit)
        if (layout & (std::uint64_t{1} << bit)) mChannelMasks.push_back(std::uint64_t{1} << bit);
    mAdtsHeaderBytes = 0;
    mCoreRateHz = 0;
    if (par->codec_id == AV_CODEC_ID_AAC) PrepareAdtsFraming(par->extradata, par->extradata_size);
}

void FFMPEGParser::PrepareAdtsFraming(const std::uint8_t* config, int size) {
    // An AVI that carries an AudioSpecificConfig in its stream header holds raw access units.
    // Without a configuration the payloads are taken to be ADTS already and served as they are.
    if (!config || size < 2) return;
    ConfigBits bits(config, size);
    unsigned objectType = bits.Read(5);
    if (objectType == 31) objectType = 32 + bits.Read(6);
    const unsigned rateIndex = bits.Read(4);
    if (rateIndex == 15) return;  // an explicit rate has no ADTS form
    if (rateIndex < std::size(kAacRates)) mCoreRateHz = kAacRates[rateIndex];
    const unsigned channelConfig = bits.Read(4);
    if (objectType == 5 || objectType == 29) {
        // Explicit SBR signalling: ADTS carries the core layer; the decoder finds SBR itself.
        if (bits.Read(4) == 15) bits.Read(24);
        objectType = bits.Read(5);
    }
    if (bits.Overrun() || objectType < 1 || objectType > 4) return;
    if (channelConfig < 1 || channelConfig > 7) return;
    mAdtsProfile = static_cast<std::uint8_t>(objectType - 1);
    mAdtsRateIndex = static_cast<std::uint8_t>(rateIndex);
    mAdtsChannelConfig = static_cast<std::uint8_t>(channelConfig);
    mAdtsHeaderBytes = kAdtsHeaderSize;
}

void FFMPEGParser::BuildPacketIndex() {
    // From scratch each time, so a second Initialize does not count the packets twice.
    mVideoPackets.clear();
    mAudioPackets.clear();
    mTotalAudioBytes = 0;
    mConstantPacketSize = false;
    mAudioPacketSize = 0;
    if (mVideoStream) {
        const int n = avformat_index_get_entries_count(mVideoStream);
        for (int i = 0; i < n; ++i) {
            const AVIndexEntry* e = avformat_index_get_entry(mVideoStream, i);
            if (e) mVideoPackets.push_back({e->pos, 0, e->size});
        }
    }
    if (!mAudioStream) return;
    mConstantPacketSize = true;
    const int n = avformat_index_get_entries_count(mAudioStream);
    for (int i = 0; i < n; ++i) {
        const AVIndexEntry* e = avformat_index_get_entry(mAudioStream, i);
        if (e) AppendAudioPacket(e->pos, e->size);
    }
    if (!mAudioPackets.empty() && IndexCutShort()) {
        DD_TRACE("FFMPEGParser", moxcore::debug::kTraceLevel_Info,
                 "the file ends inside its index: the audio is indexed by reading it");
        mAudioPackets.clear();
        mTotalAudioBytes = 0;
        mConstantPacketSize = true;
        mAudioPacketSize = 0;
    }
    if (mAudioPackets.empty()) IndexAudioByReading();
}

bool FFMPEGParser::IndexCutShort() {
    // The index follows the chunks it lists, so a file cut short loses the end of it first:
    // what libavformat read of it then lists only the chunks of the file's start.
    const std::uint64_t size = mInput.Size();
    std::uint8_t head[kChunkHeaderSize];
    std::uint64_t at = 12;  // past "RIFF", its size and "AVI "
    for (int chunks = 0; chunks < 4096 && at + kChunkHeaderSize <= size; ++chunks) {
        if (mInput.ReadAt(static_cast<std::int64_t>(at), head, sizeof head) != sizeof head)
            return false;
        const std::uint64_t length = std::uint64_t(head[4]) | std::uint64_t(head[5]) << 8 |
                                     std::uint64_t(head[6]) << 16 | std::uint64_t(head[7]) << 24;
        const std::uint64_t end = at + kChunkHeaderSize + length;
        if (std::equal(head, head + 4, "idx1")) return end > size;
        at = end + (length & 1);
    }
    return false;
}

void FFMPEGParser::AppendAudioPacket(std::int64_t position, std::int32_t size) {
    if (size < 0) size = 0;
    // A payload too long for an ADTS header's length field cannot be framed; serve it bare.
    const std::int32_t header =
        mAdtsHeaderBytes && size + mAdtsHeaderBytes <= kAdtsMaxFrameLength ? mAdtsHeaderBytes : 0;
    const std::int64_t offset = mAudioPackets.empty() ? 0
                                                      : mAudioPackets.back().streamOffset +
                                                            ServedSize(mAudioPackets.back());
    mAudioPackets.push_back({position, offset, size});
    const std::uint32_t bytes = static_cast<std::uint32_t>(size + header);
    if (mAudioPacketSize == 0)
        mAudioPacketSize = bytes;
    else if (bytes != mAudioPacketSize)
        mConstantPacketSize = false;
    mTotalAudioBytes += bytes;
}

void FFMPEGParser::IndexAudioByReading() {
    // A file without an index (a recording cut short, say): libavformat indexes it only as it
    // reads it, so read it once and note where each audio payload lies.
    AVPacket* packet = av_packet_alloc();
    if (!packet) return;
    mFirstPts.assign(mFormatContext->nb_streams, AV_NOPTS_VALUE);
    while (av_read_frame(mFormatContext, packet) >= 0) {
        if (unsigned(packet->stream_index) < mFirstPts.size() &&
            mFirstPts[std::size_t(packet->stream_index)] == AV_NOPTS_VALUE)
            mFirstPts[std::size_t(packet->stream_index)] = packet->pts;
        if (packet->stream_index == mAudioStream->index && packet->size > 0) {
            if (packet->pos < kChunkHeaderSize) {
                // A payload whose place in the file is unknown cannot be read directly.
                av_packet_unref(packet);
                mAudioPackets.clear();
                mTotalAudioBytes = 0;
                break;
            }
            AppendAudioPacket(packet->pos - kChunkHeaderSize, packet->size);
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
}

void FFMPEGParser::FindPixelFormat() {
    // The audio path needs only the file opened for the payload reads.
    EnsureFileOpen();
}

void FFMPEGParser::EnsureFileOpen() {
    mInput.Open(mPath);
}

std::int64_t FFMPEGParser::FindAudioPacket(std::int64_t position) const {
    if (position < 0 || mAudioPackets.empty()) return -1;
    auto after = std::upper_bound(
        mAudioPackets.begin(), mAudioPackets.end(), position,
        [](std::int64_t p, const PacketIndexEntry& e) { return p < e.streamOffset; });
    if (after == mAudioPackets.begin()) return -1;
    const PacketIndexEntry& e = *std::prev(after);
    if (position - e.streamOffset >= ServedSize(e)) return -1;
    return std::prev(after) - mAudioPackets.begin();
}

std::int32_t FFMPEGParser::ReadAudioPacketBytes(std::int64_t packetIndex, std::int32_t maxBytes,
                                                std::int32_t offset, void* dest) {
    // Payloads are read straight from the file through the index; without one there is no
    // telling where a packet's bytes are.
    if (packetIndex < 0 || packetIndex >= static_cast<std::int64_t>(mAudioPackets.size())) return 0;
    if (maxBytes <= 0 || offset < 0 || !dest) return 0;
    const PacketIndexEntry& e = mAudioPackets[static_cast<std::size_t>(packetIndex)];
    const std::int32_t header = ServedSize(e) - e.size;
    if (ServedSize(e) <= offset) return 0;
    auto* out = static_cast<std::uint8_t*>(dest);
    std::int32_t copied = 0;
    if (offset < header) {
        const std::uint32_t length = static_cast<std::uint32_t>(ServedSize(e));
        const std::uint8_t adts[kAdtsHeaderSize] = {
            0xFF,
            0xF1,  // MPEG-4, layer 0, no CRC
            static_cast<std::uint8_t>(mAdtsProfile << 6 | mAdtsRateIndex << 2 |
                                      mAdtsChannelConfig >> 2),
            static_cast<std::uint8_t>((mAdtsChannelConfig & 3) << 6 | length >> 11),
            static_cast<std::uint8_t>(length >> 3),
            static_cast<std::uint8_t>((length & 7) << 5 | 0x1F),  // buffer fullness 0x7FF
            0xFC,                                                 // one raw data block
        };
        copied = std::min(header - offset, maxBytes);
        std::copy(adts + offset, adts + offset + copied, out);
        if (copied == maxBytes) return copied;
    }
    const std::int32_t payloadOffset = offset + copied - header;
    const std::uint32_t wanted =
        static_cast<std::uint32_t>(std::min(e.size - payloadOffset, maxBytes - copied));
    const std::int64_t got =
        mInput.ReadAt(e.position + payloadOffset + kChunkHeaderSize, out + copied, wanted);
    return got < 0 ? copied : copied + static_cast<std::int32_t>(got);
}

std::int32_t FFMPEGParser::ServedSize(const PacketIndexEntry& e) const {
    const bool framed = mAdtsHeaderBytes && e.size + mAdtsHeaderBytes <= kAdtsMaxFrameLength;
    return e.size + (framed ? mAdtsHeaderBytes : 0);
}
