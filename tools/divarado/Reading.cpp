#include "Reading.h"

#include <algorithm>
#include <vector>

namespace divarado {
namespace {

// Frames [first, first + count) of the channel buffers, interleaved into out.
void Interleave(const std::vector<float*>& planes, std::int64_t first, std::uint32_t count,
                float* out) {
    const std::size_t channels = planes.size();
    if (channels == 2) {  // the usual case, in a loop the compiler vectorises
        // (A 64-bit index: 2 * f in 32 bits may wrap, which keeps the loop scalar.)
        const float* l = planes[0] + first;
        const float* r = planes[1] + first;
        for (std::size_t f = 0; f < count; ++f) {
            out[2 * f] = l[f];
            out[2 * f + 1] = r[f];
        }
        return;
    }
    for (std::size_t c = 0; c < channels; ++c) {
        const float* in = planes[c] + first;
        float* o = out + c;
        for (std::uint32_t f = 0; f < count; ++f, o += channels) *o = in[f];
    }
}

}  // namespace

ReadOutcome ReadFrames(OpenedFile& file, std::int64_t start, std::int64_t count,
                       std::uint32_t block, const BlockSink& sink, Progress* progress) {
    ReadOutcome outcome;
    const std::size_t channels = file.channels;
    std::vector<std::vector<float>> planes(channels, std::vector<float>(block));
    std::vector<float*> pointers(channels);
    for (std::size_t c = 0; c < channels; ++c) pointers[c] = planes[c].data();
    std::vector<float> interleaved(channels * block);

    const std::int64_t skip = file.canSeek ? 0 : start;
    const std::int64_t total = skip + count;
    std::int64_t done = 0;
    while (done < total) {
        const std::uint32_t frames =
            static_cast<std::uint32_t>(std::min<std::int64_t>(block, total - done));
        imImportAudioRec7 rec{};
        rec.position = (file.canSeek ? start : 0) + done;
        // The Decoder fills every frame of a read that succeeds (silence where the stream
        // ends early); a read reaching past the length is cleared first all the same, since
        // silence is what the host would keep there.
        if (!file.canSeek || rec.position + frames > file.durationFrames)
            for (std::vector<float>& plane : planes) std::fill_n(plane.begin(), frames, 0.0f);
        rec.size = frames;
        rec.buffer = pointers.data();
        if (const int result = file.decoder->ReadAudio(&rec); result != 0) {
            outcome.result = result;
            return outcome;
        }
        // The frames before start of a stream that cannot seek only move it forward.
        const std::int64_t firstWanted = std::max<std::int64_t>(skip - done, 0);
        if (firstWanted < frames) {
            const std::uint32_t wanted = frames - static_cast<std::uint32_t>(firstWanted);
            Interleave(pointers, firstWanted, wanted, interleaved.data());
            if (!sink(interleaved.data(), wanted)) {
                outcome.stopped = true;
                return outcome;
            }
            outcome.frames += wanted;
        }
        done += frames;
        if (progress) progress->Update(done);
    }
    return outcome;
}

}  // namespace divarado
