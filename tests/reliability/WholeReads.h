// Reading an open Decoder from its first frame to its last, as the host does when it imports
// a clip whole: the threaded tests compare what each thread read with one thread's read.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "DivaradoDudurIzudod/Decoder.h"

namespace reliability {

// The interleaved samples of an open Decoder, read in blocks of `block` frames; empty when a
// read fails or nothing is open.
inline std::vector<float> ReadWhole(DivaradoDudurIzudod::Decoder& decoder, std::uint32_t block) {
    imFileInfoRec8 info{};
    // Already open: the record is filled again, the path not looked at.
    if (decoder.Open(moxcore::UTF16String(), &info) != 0 || info.numChannels == 0) return {};
    const std::uint32_t channels = info.numChannels;
    std::vector<std::vector<float>> planes(channels, std::vector<float>(block));
    std::vector<float*> pointers;
    for (auto& p : planes) pointers.push_back(p.data());
    std::vector<float> out;
    for (std::int64_t at = 0; at < info.audDuration; at += block) {
        imImportAudioRec7 rec{};
        rec.position = at;
        rec.size = std::uint32_t(std::min<std::int64_t>(block, info.audDuration - at));
        rec.buffer = pointers.data();
        if (decoder.ReadAudio(&rec) != 0) return {};
        for (std::uint32_t f = 0; f < rec.size; ++f)
            for (std::uint32_t c = 0; c < channels; ++c) out.push_back(planes[c][f]);
    }
    return out;
}

}  // namespace reliability
