/*
 * Makes the audio files the reader tests decode and gives the helpers that compare the results.
 * Each file function hands a sox or ffmpeg command to ddtest::Fixture and returns the path it
 * gives back. ReadFloat turns one planar read into interleaved samples, and Slice cuts the same
 * frames out of a reference decode, so the two can be compared directly. MemorySource serves a
 * byte vector through static callbacks that get the object back as their client pointer.
 */
#include "ReaderFiles.h"

#include <algorithm>
#include <cstring>

namespace readerfiles {

namespace {

// The fixed seed makes the generated noise repeatable from one run to the next.
const char kNoise[] = "anoisesrc=d=1:c=pink:a=0.8:seed=11";

// The arguments go after the input, so ffmpeg applies them to the output file. {out} stays in the
// text as a placeholder for the fixture's path.
std::string Ffmpeg(const std::string& args) {
    std::string command = "ffmpeg -nostdin -v error -f lavfi -i ";
    command.append(kNoise).append(" ").append(args).append(" -y {out}");
    return command;
}

}  // namespace

std::string Stereo16Wav() {
    return ddtest::Fixture("readers-s16.wav",
                           "sox -R -V1 -n -r 44100 -c 2 -b 16 -e signed-integer {out} synth 1 "
                           "whitenoise vol 0.7");
}

std::string Mono16Wav() {
    return ddtest::Fixture("readers-mono.wav",
                           "sox -R -V1 -n -r 22050 -c 1 -b 16 -e signed-integer {out} synth 0.5 "
                           "sine 440");
}

// Each channel is the same noise at its own gain, the last one inverted, so swapped or misrouted
// channels show up in a comparison.
std::string Ext51Wav() {
    return ddtest::Fixture(
        "readers-ext51.wav",
        Ffmpeg("-af 'pan=5.1|c0=c0|c1=0.5*c0|c2=0.3*c0|c3=0.2*c0|c4=0.7*c0|c5=-1*c0' -ar 48000 "
               "-c:a pcm_s16le"));
}

std::string Ext51SideWav() {
    return ddtest::Fixture(
        "readers-ext51side.wav",
        Ffmpeg("-af 'pan=5.1(side)|c0=c0|c1=0.5*c0|c2=0.3*c0|c3=0.2*c0|c4=0.7*c0|c5=-1*c0' "
               "-ar 48000 -c:a pcm_s24le"));
}

std::string Stereo24Aiff() {
    return ddtest::Fixture("readers-s24.aiff", Ffmpeg("-ac 2 -ar 48000 -c:a pcm_s24be"));
}

std::string Float32Caf() {
    return ddtest::Fixture("readers-f32.caf", Ffmpeg("-ac 1 -ar 32000 -c:a pcm_f32le"));
}

std::string ALawWav() {
    return ddtest::Fixture("readers-alaw.wav", Ffmpeg("-ac 1 -ar 8000 -c:a pcm_alaw"));
}

OSStatus MemorySource::Read(void* client, SInt64 position, UInt32 count, void* buffer,
                            UInt32* actual) {
    auto* s = static_cast<MemorySource*>(client);
    ++s->reads;
    const int64_t size = int64_t(s->bytes.size());
    // Limits the read to what is left: with 1000 bytes, position 900 and count 4096 it gives 100.
    // A position past the end makes the difference negative, which becomes 0 and is reported as an
    // empty read without error.
    const int64_t n = std::clamp<int64_t>(size - position, 0, count);
    if (n > 0) std::memcpy(buffer, s->bytes.data() + position, size_t(n));
    *actual = UInt32(n);
    return noErr;
}

SInt64 MemorySource::Size(void* client) {
    return SInt64(static_cast<MemorySource*>(client)->bytes.size());
}

FloatRead ReadFloat(appleaudiotoolbox::ATReader& reader, int64_t start, uint32_t frames) {
    FloatRead r;
    const uint32_t channels = reader.GetChannelCount();
    // The planes are filled with -9, far outside the usual range of -1 to 1, so a frame counted as
    // read but never written stands out.
    std::vector<std::vector<float>> planes(channels, std::vector<float>(frames, -9.0f));
    std::vector<void*> pointers;
    for (auto& p : planes) pointers.push_back(p.data());
    r.frames = frames;
    r.ok = reader.ReadDeinterleaved(start, r.frames, pointers.data(),
                                    reader.GetClientBytesPerSample(), r.err);
    // After a failure the count is whatever the reader left, and no samples are returned.
    if (!r.ok) return r;
    r.interleaved.resize(size_t(r.frames) * channels);
    for (uint32_t f = 0; f < r.frames; ++f)
        for (uint32_t c = 0; c < channels; ++c)
            r.interleaved[size_t(f) * channels + c] = planes[c][f];
    return r;
}

std::vector<float> Slice(const std::vector<float>& all, uint32_t channels, int64_t first,
                         int64_t count) {
    // Both ends are clamped to the decode, so a range running past it gives fewer samples and one
    // wholly beyond it gives none. For 88200 stereo samples, first 43100 and count 4096 yield
    // samples 86200 to 88200. The first frame must not be negative, as it is converted to an
    // unsigned size.
    const size_t begin = std::min(all.size(), size_t(first) * channels);
    const size_t end = std::min(all.size(), size_t(first + count) * channels);
    return std::vector<float>(all.begin() + std::ptrdiff_t(begin),
                              all.begin() + std::ptrdiff_t(end));
}

}  // namespace readerfiles
