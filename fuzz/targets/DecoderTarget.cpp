/*
 * Writes the fuzz bytes to a scratch file with the given extension, opens it with Decoder and
 * reads blocks of float samples from several places. Input that Open refuses ends the run quietly,
 * as does a failed read in the first range. A channel count of zero, or one that differs from what
 * Open reported, traps.
 */
#include <algorithm>
#include <vector>

#include "DivaradoDudurIzudod/Decoder.h"
#include "FuzzTargets.h"

namespace ddfuzz {

namespace {

using DivaradoDudurIzudod::Decoder;

// Reads frames [start, start + count) in blocks; false when a read fails.
bool ReadRange(Decoder& decoder, std::vector<std::vector<float>>& planes, std::int64_t start,
               std::int64_t count) {
    std::vector<float*> pointers;
    for (auto& p : planes) pointers.push_back(p.data());
    const std::int64_t block = std::int64_t(planes[0].size());
    // The last block is cut to what is left: 10000 frames in blocks of 4096 are asked for as 4096,
    // 4096 and 1808.
    for (std::int64_t done = 0; done < count;) {
        imImportAudioRec7 rec{};
        rec.position = start + done;
        rec.size = std::uint32_t(std::min(block, count - done));
        rec.buffer = pointers.data();
        if (decoder.ReadAudio(&rec) != DivaradoDudurIzudod::kResultSuccess) return false;
        done += rec.size;
    }
    return true;
}

}  // namespace

int DecoderOnFile(const std::uint8_t* data, std::size_t size, const char* extension) {
    const std::string path = WriteScratchFile(std::string("fuzz") + extension, data, size);
    Decoder decoder;
    imFileInfoRec8 info{};
    if (decoder.Open(moxcore::string::UTF8to16(path), &info) != DivaradoDudurIzudod::kResultSuccess)
        return 0;
    imGetAudioChannelLayoutRec layout{};
    decoder.OnGetAudioChannelLayout(&layout);
    char text[16];
    imAnalysisRec analysis{};
    analysis.buffersize = sizeof text;
    analysis.buffer = text;
    decoder.OnAnalysis(&analysis);
    moxmediatypes::AudioFormat format;
    decoder.GetAudioFormat(format);
    const std::size_t channels = format.GetChannelLayout().size();
    if (channels == 0 || channels != info.numChannels) __builtin_trap();

    // Blocks of at most a few megabytes, however many channels the file claims.
    const std::int64_t block =
        std::clamp<std::int64_t>((1 << 20) / std::int64_t(channels), 1, 4096);
    // Two channels get the full 4096 frames each; 1024 channels get 1024 frames each, 4 MiB of
    // floats in all.
    std::vector<std::vector<float>> planes(channels, std::vector<float>(std::size_t(block)));
    const std::int64_t duration = decoder.GetDuration();
    // The start, a little near the end and past it, and the start again.
    if (!ReadRange(decoder, planes, 0, std::min<std::int64_t>(duration + 100, 3 * block))) return 0;
    // With a block of 4096 and a duration of 20000 this asks for frames 15904 to 24095, across the
    // end. A shorter stream was already read to its end above.
    if (duration > 3 * block) ReadRange(decoder, planes, duration - block, 2 * block);
    ReadRange(decoder, planes, block / 2, block);
    return 0;
}

}  // namespace ddfuzz
