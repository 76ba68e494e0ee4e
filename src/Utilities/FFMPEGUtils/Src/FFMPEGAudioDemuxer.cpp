#include "Utilities/FFMPEGUtils/Src/FFMPEGAudioDemuxer.h"

#include <algorithm>
#include <limits>

#include "host/moxcore/FileSupport.h"

bool FFMPEGAudioDemuxer::Open(const moxcore::UTF16String& path) {
    const moxcore::UTF16String extension = moxcore::filesupport::File(path, 0).GetExtension(true);
    if (extension != moxcore::string::AsciiToUTF16(".avi")) return false;
    // A parser reads the stream it was made for: another choice needs another parser.
    if (!mParser || mParser->GetAudioTrackChoice() != mChoice) {
        mParserOwner = std::make_shared<FFMPEGParser>(path);
        mParser = mParserOwner.get();
        mParser->SetAudioTrack(mChoice);
    }
    mParser->Initialize();
    mTracks = mParser->DescribeAudioTracks();
    return true;
}

void FFMPEGAudioDemuxer::Close() {
    mParser = nullptr;
    mParserOwner.reset();
    mTracks.clear();
}

boost::rational<long long> FFMPEGAudioDemuxer::GetDuration() {
    if (!mParser) return 0;
    const long long rate = static_cast<long long>(mParser->GetSampleRate());
    if (rate <= 0) return 0;
    return boost::rational<long long>(mParser->GetAudioFrameCount(), rate);
}

std::int64_t FFMPEGAudioDemuxer::GetStreamSize() {
    return mParser ? mParser->GetTotalAudioBytes() : 0;
}

std::uint32_t FFMPEGAudioDemuxer::GetStreamType() {
    return mParser ? mParser->GetAudioCodecID() : 0;
}

bool FFMPEGAudioDemuxer::ReadBytes(std::int64_t position, std::uint8_t* buffer, std::uint64_t count,
                                   std::uint64_t* bytesRead) {
    if (bytesRead) *bytesRead = 0;
    if (!mParser || position < 0) return false;
    if (count == 0) return true;
    if (!buffer) return false;

    std::int64_t packet = 0;
    std::int64_t offset = 0;
    const std::uint32_t packetSize = mParser->GetAudioPacketSize();
    if (packetSize != 0 && mParser->IsConstantPacketSize()) {
        packet = position / packetSize;
        offset = position % packetSize;
    } else {
        // Packets of differing sizes: the one whose payload holds the position.
        packet = mParser->FindAudioPacket(position);
        if (packet < 0) return true;  // past the last packet: nothing more
        offset =
            position - mParser->GetAudioPackets()[static_cast<std::size_t>(packet)].streamOffset;
    }

    // One call moves at most what a 32-bit signed count can say; the caller asks again.
    std::uint64_t remaining =
        std::min<std::uint64_t>(count, std::numeric_limits<std::int32_t>::max());
    std::uint64_t done = 0;
    const auto& packets = mParser->GetAudioPackets();
    while (remaining > 0 && packet >= 0 && packet < static_cast<std::int64_t>(packets.size())) {
        const std::int64_t inPacket =
            mParser->ServedSize(packets[static_cast<std::size_t>(packet)]) - offset;
        const std::int64_t wanted = std::min<std::int64_t>(static_cast<std::int64_t>(remaining),
                                                           std::max<std::int64_t>(inPacket, 0));
        const std::int32_t n =
            mParser->ReadAudioPacketBytes(packet, static_cast<std::int32_t>(remaining),
                                          static_cast<std::int32_t>(offset), buffer + done);
        if (n > 0) {
            done += static_cast<std::uint64_t>(n);
            remaining -= static_cast<std::uint64_t>(n);
        }
        if (n < wanted) {
            // The index says these bytes are there and the file no longer holds them (it
            // shrank, or a read failed): a failure, not the end of the stream.
            if (bytesRead) *bytesRead = done;
            return false;
        }
        ++packet;
        offset = 0;
    }
    if (bytesRead) *bytesRead = done;
    return true;
}
