/*
 * Builds source and encoded files for the codec tests and carries them through to decoded samples.
 * SourceWav makes a WAV, and Encoded runs a tool over it. The result is cut into packets either by
 * the scanner in ScanPackets or by libavformat in DemuxWithLibav, and both give the same Packet
 * type, which DecodeAll feeds to a decoder in order. FirstDifference then finds where two decodes
 * part.
 */
#include "CodecTestSupport.h"

#include <cstring>

#include "TestSupport.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace codecfiles {

// The name holds every parameter, so different sources don't share a fixture: 0.5 s of tonal
// stereo at 44100 is tone_44100_2_500.wav. Lengths are cut to whole milliseconds, so two that
// differ by less can get the same name.
std::string SourceWav(int rate, int channels, double seconds, bool tonal) {
    const std::string name = std::string(tonal ? "tone_" : "src_") + std::to_string(rate) + "_" +
                             std::to_string(channels) + "_" +
                             std::to_string(static_cast<int>(seconds * 1000)) + ".wav";
    // Each channel gets its own signal: sweeps and noise keep every codec tool busy.
    std::string synth;
    static const char* const kSignals[] = {"sine 100-8000", "pinknoise",  "square 300",
                                           "sine 2000-200", "whitenoise", "sine 60",
                                           "sawtooth 500",  "sine 5000"};
    // The same list with the two noise entries, second and fifth, replaced by a sine and a
    // triangle.
    static const char* const kTones[] = {"sine 100-8000", "sine 440",     "square 300",
                                         "sine 2000-200", "triangle 700", "sine 60",
                                         "sawtooth 500",  "sine 5000"};
    // Adds one signal per channel in channel order; a ninth channel starts the list again.
    for (int c = 0; c < channels; ++c)
        synth += std::string(" ") + (tonal ? kTones[c % 8] : kSignals[c % 8]);
    return ddtest::Fixture(name, "sox -R -n -r " + std::to_string(rate) + " -c " +
                                     std::to_string(channels) + " -b 16 {out} synth " +
                                     std::to_string(seconds) + synth + " vol 0.4");
}

int64_t WavFrames(const std::string& path) {
    // The duration is in time base ticks, which for a WAV stream are single frames. An empty
    // answer becomes -1, which can't be mistaken for a length.
    const std::string s = ddtest::FfprobeStream(path, "duration_ts");
    return s.empty() ? -1 : std::stoll(s);
}

std::string Encoded(const std::string& name, const std::string& source, const std::string& tool) {
    std::string cmd = tool;
    // Only the first {in} is replaced, with the path quoted for the shell. {out} is left for the
    // fixture, and a command without {in} passes through unchanged.
    const size_t at = cmd.find("{in}");
    if (at != std::string::npos) cmd.replace(at, 4, ddtest::Quote(source));
    return ddtest::Fixture(name, cmd);
}

std::vector<Packet> ScanPackets(ddat::EsKind kind, const std::vector<uint8_t>& file,
                                ddat::EsScanner* scanner) {
    std::vector<Packet> out;
    for (const ddat::EsPacket& p :
         ddat::ScanElementaryStream(kind, file.data(), file.size(), scanner)) {
        Packet q;
        // Copies the bytes, so the packets stay valid after the file's buffer is gone.
        q.data.assign(file.begin() + p.offset, file.begin() + p.offset + p.size);
        q.frames = p.frames;
        out.push_back(std::move(q));
    }
    return out;
}

// There is no error result: a file that can't be opened or has no audio stream gives an empty
// Demuxed, so a caller should check that there are packets.
Demuxed DemuxWithLibav(const std::string& path) {
    Demuxed d;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return d;
    if (avformat_find_stream_info(fmt, nullptr) >= 0) {
        const int index = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (index >= 0) {
            const AVCodecParameters* par = fmt->streams[index]->codecpar;
            // Copied here because closing the input frees the codec parameters.
            d.extradata.assign(par->extradata, par->extradata + par->extradata_size);
            d.sampleRate = par->sample_rate;
            d.channels = par->ch_layout.nb_channels;
            AVPacket* pkt = av_packet_alloc();
            while (av_read_frame(fmt, pkt) >= 0) {
                if (pkt->stream_index == index) {
                    Packet p;
                    p.data.assign(pkt->data, pkt->data + pkt->size);
                    // The duration is in the stream's time base, so it equals a frame count only
                    // where one tick is one sample.
                    p.frames = static_cast<uint32_t>(pkt->duration);
                    d.packets.push_back(std::move(p));
                }
                // Done for packets of other streams too, since each successful read hands over a
                // reference that must be released before the next.
                av_packet_unref(pkt);
            }
            av_packet_free(&pkt);
        }
    }
    avformat_close_input(&fmt);
    return d;
}

Decoded DecodeAll(ddat::PacketDecoder& decoder, const std::vector<Packet>& packets) {
    Decoded d;
    for (const Packet& p : packets) {
        // Taken before decoding, so it is the number of frames output so far: packets of 1024
        // frames start at 0, 1024, 2048. A packet that yields nothing shares its start with the
        // next one. The lower bound of 1 avoids dividing by zero if the decoder reports no
        // channels yet.
        d.packetStart.push_back(d.samples.size() / std::max<uint32_t>(decoder.Channels(), 1));
        const uint32_t n = decoder.Decode(p.data.data(), p.data.size(), p.frames);
        d.samples.insert(d.samples.end(), decoder.Output(),
                         decoder.Output() + static_cast<size_t>(n) * decoder.Channels());
    }
    // Read after the last packet, so these are the decoder's final values, not those it began
    // with.
    d.channels = decoder.Channels();
    d.sampleRate = decoder.SampleRate();
    return d;
}

AudioStreamBasicDescription DescriptionOf(const ddat::EsStreamInfo& info) {
    AudioStreamBasicDescription f{};
    f.mSampleRate = info.sampleRate;
    f.mFormatID = info.formatID;
    f.mChannelsPerFrame = info.channels;
    f.mFramesPerPacket = info.framesPerPacket;
    return f;
}

int64_t FirstDifference(const float* a, const float* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return static_cast<int64_t>(i);
    return -1;
}

}  // namespace codecfiles
