#include <vector>

#include "FuzzTargets.h"
#include "Utilities/FFMPEGUtils/Src/FFMPEGAudioDemuxer.h"

namespace ddfuzz {

int Avi(const std::uint8_t* data, std::size_t size) {
    const std::string path = WriteScratchFile("fuzz.avi", data, size);
    FFMPEGAudioDemuxer demuxer;
    if (!demuxer.Open(moxcore::string::UTF8to16(path))) __builtin_trap();  // every ".avi" opens
    demuxer.GetDuration();
    demuxer.GetStreamType();
    const std::int64_t total = demuxer.GetStreamSize();
    // The served stream from its start, in reads of a size the input chooses, then a read that
    // straddles its end and one far past it.
    const std::uint64_t block = 1 + (size ? data[0] : 0) * 97;
    std::vector<std::uint8_t> buffer(block);
    std::int64_t position = 0;
    for (int reads = 0; reads < 1 << 16; ++reads) {
        std::uint64_t got = 0;
        if (!demuxer.ReadBytes(position, buffer.data(), block, &got) || got == 0) break;
        if (got > block) __builtin_trap();
        position += std::int64_t(got);
    }
    std::uint64_t got = 0;
    demuxer.ReadBytes(total > 4 ? total - 4 : 0, buffer.data(), block, &got);
    demuxer.ReadBytes(std::int64_t(1) << 40, buffer.data(), block, &got);
    demuxer.Close();
    return 0;
}

}  // namespace ddfuzz
