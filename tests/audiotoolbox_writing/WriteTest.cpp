/*
 * Synthesizes repeatable audio, writes it through ExtAudioFile and turns finished files back into
 * float samples with ffmpeg and faad. A writing test creates the file, sets the client format,
 * configures the encoder if it needs to, and then writes; the configuring step works on the
 * converter inside the file object, so that converter has to exist first. Tone signals and their
 * detector share one frequency formula, which lets a test see which source channel ended up in
 * which decoded channel. Failures on the writing side come back as status codes, while decoder
 * failures are recorded as test failures on the spot.
 */
#include "WriteTest.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

namespace writefiles {

std::string StatusText(OSStatus status) {
    // Going through an unsigned value keeps the shifts free of sign extension. 0x666D743F gives
    // 'fmt?', while -50 is 0xFFFFFFCE, whose bytes are not printable, so it comes out as "-50".
    const uint32_t v = uint32_t(status);
    char c[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    bool printable = true;
    for (char ch : c) printable = printable && ch >= 0x20 && ch < 0x7F;
    if (printable) return "'" + std::string(c, 4) + "'";
    return std::to_string(status);
}

double ToneHz(uint32_t c) {
    // Low enough for every rate down to 8 kHz, apart enough to tell at a glance.
    return 300.0 + 250.0 * c;
}

std::vector<float> Tones(double rate, uint32_t channels, uint32_t frames) {
    // The fixed seed makes every call with the same arguments return the same samples. Tone and
    // noise together stay within about 0.42, well clear of clipping.
    std::mt19937 noise(7);
    std::uniform_real_distribution<float> u(-0.02f, 0.02f);
    std::vector<float> s(size_t(frames) * channels);
    for (uint32_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < channels; ++c)
            s[size_t(i) * channels + c] =
                0.4f * float(std::sin(2 * M_PI * ToneHz(c) * i / rate)) + u(noise);
    return s;
}

std::vector<float> PinkNoise(double /*rate*/, uint32_t channels, uint32_t frames) {
    // White noise through a three-pole filter that falls 3 dB an octave (Kellet's economy
    // version), one generator and filter a channel.
    std::vector<float> s(size_t(frames) * channels);
    for (uint32_t c = 0; c < channels; ++c) {
        // Seeding by channel number keeps the channels independent yet repeatable; one shared seed
        // would make them identical.
        std::mt19937 noise(100 + c);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        float b0 = 0, b1 = 0, b2 = 0;
        for (uint32_t i = 0; i < frames; ++i) {
            const float w = u(noise);
            b0 = 0.99765f * b0 + w * 0.0990460f;
            b1 = 0.96300f * b1 + w * 0.2965164f;
            b2 = 0.57000f * b2 + w * 1.0526913f;
            s[size_t(i) * channels + c] = 0.12f * (b0 + b1 + b2 + w * 0.1848f);
        }
    }
    return s;
}

int DominantTone(const std::vector<float>& samples, uint32_t channels, uint32_t c, double rate,
                 uint32_t toneChannels) {
    const size_t frames = samples.size() / channels;
    // Starting a third of the way in keeps clear of the silence and transients a codec leaves at
    // the start. The window is at most 8192 frames and shrinks for short input.
    const size_t start = frames / 3, n = std::min<size_t>(8192, frames - start);
    int best = -1;
    double bestPower = 0, total = 0;
    for (uint32_t k = 0; k < toneChannels; ++k) {
        // Correlates the channel with a cosine and a sine at the candidate frequency. The sum of
        // their squares does not depend on phase, so codec delay and the shifted start do not
        // matter.
        const double w = 2 * M_PI * ToneHz(k) / rate;
        double re = 0, im = 0;
        for (size_t i = 0; i < n; ++i) {
            const double v = samples[(start + i) * channels + c];
            re += v * std::cos(w * double(i));
            im += v * std::sin(w * double(i));
        }
        const double p = re * re + im * im;
        total += p;
        if (p > bestPower) bestPower = p, best = int(k);
    }
    // The tone must stand out: most of the power at the candidate frequencies.
    return bestPower > 0.8 * total && bestPower > 1e3 ? best : -1;
}

AudioStreamBasicDescription PcmFormat(double rate, uint32_t channels, uint32_t bits, bool isFloat,
                                      bool bigEndian, bool isSigned) {
    AudioStreamBasicDescription d{};
    d.mSampleRate = rate;
    d.mFormatID = kAudioFormatLinearPCM;
    d.mFormatFlags =
        (isFloat ? kAudioFormatFlagIsFloat : (isSigned ? kAudioFormatFlagIsSignedInteger : 0u)) |
        kAudioFormatFlagIsPacked | (bigEndian ? kAudioFormatFlagIsBigEndian : 0u);
    d.mBitsPerChannel = bits;
    d.mChannelsPerFrame = channels;
    // Samples are packed, so 24-bit stereo takes 24 / 8 * 2 = 6 bytes a frame. PCM has one frame
    // in a packet, which makes the packet size the same.
    d.mBytesPerFrame = bits / 8 * channels;
    d.mBytesPerPacket = d.mBytesPerFrame;
    d.mFramesPerPacket = 1;
    return d;
}

AudioStreamBasicDescription FloatFormat(double rate, uint32_t channels) {
    return PcmFormat(rate, channels, 32, true, false);
}

std::vector<uint8_t> TagLayout(AudioChannelLayoutTag tag) {
    // The zero fill leaves the channel bitmap and the description count at 0, so the tag alone
    // defines the layout.
    std::vector<uint8_t> r(DD_AudioChannelLayoutSize(0), 0);
    std::memcpy(r.data(), &tag, sizeof tag);
    return r;
}

std::vector<uint8_t> LabelLayout(const std::vector<AudioChannelLabel>& labels) {
    // The tag stays 0, which is the value that tells readers to use the channel descriptions.
    std::vector<uint8_t> r(DD_AudioChannelLayoutSize(labels.size()), 0);
    const UInt32 n = UInt32(labels.size());
    // The count follows the 4-byte tag and the 4-byte bitmap. Description i begins where a layout
    // of i descriptions would end, and its label is its first field; the flags and coordinates
    // stay zero.
    std::memcpy(r.data() + 8, &n, 4);
    for (size_t i = 0; i < labels.size(); ++i)
        std::memcpy(r.data() + DD_AudioChannelLayoutSize(i), &labels[i], 4);
    return r;
}

std::vector<AudioChannelLabel> TagLabels(AudioChannelLayoutTag tag) {
    // The order within each list matters as much as its members: the AAC tags put the centre first
    // and LFE last, while the MPEG tags used here begin with left and right. A tag not listed
    // gives an empty vector.
    constexpr AudioChannelLabel L = 1, R = 2, C = 3, LFE = 4, Ls = 5, Rs = 6, Lc = 7, Rc = 8,
                                Cs = 9, Rls = 33, Rrs = 34;
    switch (tag) {
        case kAudioChannelLayoutTag_Mono:
            return {kAudioChannelLabel_Mono};
        case kAudioChannelLayoutTag_Stereo:
            return {L, R};
        case kAudioChannelLayoutTag_AAC_3_0:
            return {C, L, R};
        case kAudioChannelLayoutTag_AAC_4_0:
            return {C, L, R, Cs};
        case kAudioChannelLayoutTag_AAC_5_0:
            return {C, L, R, Ls, Rs};
        case kAudioChannelLayoutTag_AAC_5_1:
            return {C, L, R, Ls, Rs, LFE};
        case kAudioChannelLayoutTag_AAC_7_1:
            return {C, Lc, Rc, L, R, Ls, Rs, LFE};
        case kAudioChannelLayoutTag_AAC_7_1_B:
            return {C, L, R, Ls, Rs, Rls, Rrs, LFE};
        case kAudioChannelLayoutTag_MPEG_5_1_A:
            return {L, R, C, LFE, Ls, Rs};
        case kAudioChannelLayoutTag_MPEG_7_1_C:
            return {L, R, C, LFE, Ls, Rs, Rls, Rrs};
        default:
            return {};
    }
}

OSStatus Create(const std::string& path, AudioFileTypeID type,
                const AudioStreamBasicDescription& format, const std::vector<uint8_t>& layout,
                ExtAudioFileRef* ext, UInt32 flags) {
    // The path is passed as raw file-system bytes with an explicit length, and the last argument
    // says it is not a directory. The URL is released whether or not creation succeeds; on success
    // the caller owns the file object and must dispose of it.
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(
        kCFAllocatorDefault, reinterpret_cast<const UInt8*>(path.data()), CFIndex(path.size()),
        false);
    const auto* l =
        layout.empty() ? nullptr : reinterpret_cast<const AudioChannelLayout*>(layout.data());
    OSStatus st = ExtAudioFileCreateWithURL(url, type, &format, l, flags, ext);
    CFRelease(url);
    return st;
}

OSStatus SetClient(ExtAudioFileRef ext, const AudioStreamBasicDescription& client) {
    return ExtAudioFileSetProperty(ext, kExtAudioFileProperty_ClientDataFormat, sizeof client,
                                   &client);
}

OSStatus WriteAll(ExtAudioFileRef ext, const void* data, uint32_t bytesPerFrame, uint32_t channels,
                  uint32_t frames, uint32_t chunk) {
    const auto* p = static_cast<const uint8_t*>(data);
    // The last write is cut to what is left: 10000 frames in chunks of 4096 go out as 4096, 4096
    // and 1808. The chunk must not be zero, or the position would never advance. The first error
    // ends the loop, with the earlier chunks already handed over.
    for (uint32_t pos = 0; pos < frames; pos += chunk) {
        const uint32_t n = std::min(chunk, frames - pos);
        AudioBufferList list{
            1,
            {{channels, n * bytesPerFrame, const_cast<uint8_t*>(p + size_t(pos) * bytesPerFrame)}}};
        if (OSStatus st = ExtAudioFileWrite(ext, n, &list); st != noErr) return st;
    }
    return noErr;
}

OSStatus Configure(ExtAudioFileRef ext, const Settings& s) {
    AudioConverterRef conv = nullptr;
    UInt32 size = sizeof conv;
    OSStatus st = ExtAudioFileGetProperty(ext, kExtAudioFileProperty_AudioConverter, &size, &conv);
    if (st != noErr) return st;
    // The property can be read successfully and still hold no converter, when the file needs no
    // conversion; there is then nothing to configure.
    if (!conv) return kAudio_ParamError;
    if ((st = AudioConverterSetProperty(conv, kAudioCodecPropertyBitRateControlMode, 4, &s.mode)))
        return st;
    // Variable mode takes only the quality and ignores the bit rate; the other modes do the
    // reverse.
    if (s.mode == kAudioCodecBitRateControlMode_Variable)
        st = AudioConverterSetProperty(conv, kAudioCodecPropertySoundQualityForVBR, 4, &s.quality);
    else if (s.bitRate)
        st = AudioConverterSetProperty(conv, kAudioConverterEncodeBitRate, 4, &s.bitRate);
    if (st != noErr) return st;
    // Setting a null configuration makes ExtAudioFile take up the changes made directly on its
    // converter. Without it the file's own idea of the encoded format could lag behind the
    // encoder.
    CFTypeRef none = nullptr;
    return ExtAudioFileSetProperty(ext, kExtAudioFileProperty_ConverterConfig, sizeof none, &none);
}

bool ParseAdts(const std::vector<uint8_t>& f, AdtsSummary* out) {
    *out = {};
    size_t pos = 0;
    while (pos < f.size()) {
        if (f.size() - pos < 7) return false;
        const uint8_t* h = f.data() + pos;
        // The mask checks the last four sync bits and the two layer bits, which must be zero, and
        // ignores the MPEG version and the CRC flag.
        if (h[0] != 0xFF || (h[1] & 0xF6) != 0xF0) return false;
        // A cleared protection bit means that a two-byte CRC follows the seven-byte header.
        const uint32_t header = (h[1] & 1) ? 7 : 9;
        // The 13-bit length includes the header and is spread over three bytes: 0x80, 0x2E, 0x7F
        // give 0 + 368 + 3 = 371, or 364 payload bytes after a 7-byte header.
        const uint32_t length = ((h[3] & 3u) << 11) | (uint32_t(h[4]) << 3) | (h[5] >> 5);
        // Rejecting a length shorter than the header also guarantees that the loop moves forward.
        // After a failure the summary keeps the counts of the frames before it.
        if (length < header || pos + length > f.size()) return false;
        // The rate index and channel configuration are overwritten by each frame, so the last
        // one's values remain.
        out->rateIndex = (h[2] >> 2) & 15;
        out->channelConfig = ((h[2] & 1u) << 2) | (h[3] >> 6);
        ++out->frames;
        out->payloadBytes += length - header;
        pos += length;
    }
    return out->frames > 0;
}

std::string RunErrors(const std::string& command, int* status) {
    // The braces make the redirections cover the whole command. Their order matters: standard
    // error first takes over the captured output, and only then is standard output discarded.
    return ddtest::RunOutput("{ " + command + "; } 2>&1 >/dev/null", status);
}

namespace {

std::vector<float> FloatFile(const std::string& path) {
    const std::vector<uint8_t> bytes = ddtest::ReadFile(path);
    std::vector<float> out(bytes.size() / 4);
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

}  // namespace

std::vector<float> FfmpegFloats(const std::string& path, const std::string& args) {
    const std::string raw = path + ".f32";
    int status = 0;
    const std::string err = RunErrors("ffmpeg -nostdin -v error -i " + ddtest::Quote(path) + " " +
                                          args + " -f f32le -y " + ddtest::Quote(raw),
                                      &status);
    // ffmpeg can report decoding errors and still exit with 0, so its error output has to be empty
    // as well.
    EXPECT_EQ(err, "") << path;
    EXPECT_EQ(status, 0) << path;
    return FloatFile(raw);
}

std::vector<float> FaadFloats(const std::string& path) {
    const std::string raw = path + ".faad";
    int status = 0;
    const std::string err = RunErrors(
        "faad -q -b 4 -f 2 -o " + ddtest::Quote(raw) + " " + ddtest::Quote(path), &status);
    EXPECT_EQ(status, 0) << path << ": " << err;
    // The missing first letter matches both "Error" and "error". Other text is tolerated here,
    // unlike with ffmpeg.
    EXPECT_EQ(err.find("rror"), std::string::npos) << path << ": " << err;
    return FloatFile(raw);
}

}  // namespace writefiles
