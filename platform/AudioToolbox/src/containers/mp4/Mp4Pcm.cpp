/*
 * Turns the sample entry of a constant-packet coding into a stream description.
 * DescribeMp4ConstantFormat first settles the channel count, then takes one of three ways: G.711,
 * IMA ADPCM or linear PCM, where SampleOf works out the form of one sample. Each way passes the
 * packet its coding implies to SizesAgree before *f is filled, so an entry that contradicts itself
 * is refused with a reason in *why and *f is left untouched.
 */
#include "containers/mp4/Mp4Pcm.h"

#include "containers/shared/ChanChunk.h"
#include "core/ByteCursor.h"
#include "core/PcmFormat.h"
#include "core/TrackReader.h"

namespace ddat {
namespace {

constexpr uint32_t kMaxChannels = 64;
// QuickTime's IMA ADPCM: per channel, a 2-byte header and 32 bytes of 64 4-bit samples.
constexpr uint32_t kIma4BlockBytes = 34;
constexpr uint32_t kIma4BlockFrames = 64;
// 'pcmC' format flags.
constexpr uint8_t kPcmLittleEndian = 1;

// One channel's sample: `bits` are the valid bits, `container` the bytes they occupy. 24 bits may
// sit in 3 bytes or, in 'lpcm', in 4.
struct Sample {
    uint32_t bits = 0;
    uint32_t container = 0;  // bytes
    bool isFloat = false;
    bool isSigned = true;
    bool bigEndian = true;
};

std::string Of(const Mp4SampleEntry& e) {
    return "sample entry " + FccText(e.type);
}

// A sample whose container is its bits rounded up to bytes.
Sample Sized(uint32_t bits, bool isFloat, bool isSigned, bool bigEndian) {
    // Rounding up puts 20 bits in (20 + 7) / 8 = 3 bytes.
    return Sample{bits, (bits + 7) / 8, isFloat, isSigned, bigEndian};
}

// The sample of a linear PCM coding; false with *why when the entry does not say one.
bool SampleOf(const Mp4SampleEntry& e, Sample* s, std::string* why) {
    // Big-endian unless the entry says otherwise. Only the 'in24', 'in32', 'fl32' and 'fl64' cases
    // use this; the others fix their byte order or carry their own flag.
    const bool big = !e.littleEndian.value_or(false);
    // The version-1 size of a sample, where a writer gives one, says more than the
    // version-0 field (which is 16 for every compressed or wide entry).
    const uint32_t bits = e.version == 1 && e.bytesPerPacket   ? 8 * e.bytesPerPacket
                          : e.version == 2 && e.bitsPerChannel ? e.bitsPerChannel
                                                               : e.sampleSize;
    // `bits` matters only to the first four codes. A version 1 'twos' entry with 3 bytes per
    // packet and a sample size of 16 becomes 24 bits in 3 bytes.
    switch (e.type) {
        case Fcc("raw "):
            *s = Sized(bits, false, false, true);  // offset binary
            break;
        // Samples of up to 8 bits are unsigned, as in 'raw '; wider ones are signed.
        case Fcc("NONE"):
            *s = Sized(bits, false, bits > 8, true);
            break;
        case Fcc("twos"):
            *s = Sized(bits, false, true, true);
            break;
        case Fcc("sowt"):
            *s = Sized(bits, false, true, false);
            break;
        case Fcc("in24"):
            *s = Sized(24, false, true, big);
            break;
        case Fcc("in32"):
            *s = Sized(32, false, true, big);
            break;
        case Fcc("fl32"):
            *s = Sized(32, true, true, big);
            break;
        case Fcc("fl64"):
            *s = Sized(64, true, true, big);
            break;
        case Fcc("ipcm"):
        case Fcc("fpcm"): {
            uint8_t flags = 0, size = 0;
            // The flags and the size are read from the very start of e.pcmC, so nothing may stand
            // before them there. An empty e.pcmC fails here.
            ByteCursor c(e.pcmC);
            if (!c.U8(&flags) || !c.U8(&size)) {
                *why = Of(e) + " without a readable 'pcmC' box";
                return false;
            }
            const bool isFloat = e.type == Fcc("fpcm");
            *s = Sized(size, isFloat, true, !(flags & kPcmLittleEndian));
            if (isFloat && size != 32 && size != 64) {
                *why = Of(e) + " of " + std::to_string(size) + "-bit floats";
                return false;
            }
            break;
        }
        case Fcc("lpcm"): {
            if (e.version != 2) {
                *why = Of(e) + " in a version " + std::to_string(e.version) +
                       " entry, which cannot describe it";
                return false;
            }
            // A float counts as signed even when the signed-integer flag is clear.
            const uint32_t f = e.lpcmFlags;
            // Keeps the division below from dividing by zero. A remainder is caught later: 7 bytes
            // for 2 channels give a container of 3, and SizesAgree then wants 6.
            const uint32_t ch = e.channels ? e.channels : 1;
            *s = Sample{e.bitsPerChannel, e.constBytesPerPacket / ch,
                        (f & kAudioFormatFlagIsFloat) != 0,
                        (f & (kAudioFormatFlagIsFloat | kAudioFormatFlagIsSignedInteger)) != 0,
                        (f & kAudioFormatFlagIsBigEndian) != 0};
            // With a single channel the flag changes nothing, so it is let through.
            if (f & kAudioFormatFlagIsNonInterleaved && e.channels > 1) {
                *why = Of(e) + " of non-interleaved channels";
                return false;
            }
            break;
        }
        default:
            *why = Of(e) + " is no linear PCM";
            return false;
    }
    if (s->bits == 0 || s->bits > 64) {
        *why = Of(e) + " of " + std::to_string(s->bits) + " bits per channel";
        return false;
    }
    // This mostly concerns 'lpcm', whose container is not derived from its bits: 24 bits in a
    // 4-byte stereo packet leave 2 bytes a sample and are refused. The upper bound on the
    // container is tested before it is multiplied.
    if (s->container == 0 || s->container > 8 || s->bits > 8 * s->container) {
        *why = Of(e) + " of " + std::to_string(s->bits) + " bits in " +
               std::to_string(s->container) + "-byte samples";
        return false;
    }
    return true;
}

// The version 1 and 2 sizes agree with the packet the coding gives (0: not given).
bool SizesAgree(const Mp4SampleEntry& e, uint32_t channels, uint32_t frames, uint32_t perChannel,
                std::string* why) {
    auto differs = [](uint32_t given, uint32_t want) { return given != 0 && given != want; };
    // In version 1 bytesPerPacket is for one channel and bytesPerFrame for all of them: stereo
    // 'ima4' has 64 frames, 34 and 68 bytes. Version 2 gives only the size for all channels, 68. A
    // version 0 entry has nothing to compare and passes.
    const bool v1 = e.version == 1 &&
                    (differs(e.framesPerPacket, frames) || differs(e.bytesPerPacket, perChannel) ||
                     differs(e.bytesPerFrame, perChannel * channels));
    const bool v2 = e.version == 2 && (differs(e.constFramesPerPacket, frames) ||
                                       differs(e.constBytesPerPacket, perChannel * channels));
    if (!v1 && !v2) return true;
    const uint32_t bytes = e.version == 1 ? e.bytesPerFrame : e.constBytesPerPacket;
    const uint32_t perPacket = e.version == 1 ? e.framesPerPacket : e.constFramesPerPacket;
    *why = "version " + std::to_string(e.version) + " " + Of(e) + " gives packets of " +
           std::to_string(perPacket) + " frames in " + std::to_string(bytes) + " bytes for " +
           std::to_string(channels) + " channels, where its coding has " + std::to_string(frames) +
           " in " + std::to_string(perChannel * channels);
    return false;
}

}  // namespace

// Keep this list in step with SampleOf and the branches of DescribeMp4ConstantFormat: a code added
// only here would be refused there as no linear PCM.
bool IsMp4ConstantCoding(uint32_t type) {
    switch (type) {
        case Fcc("raw "):
        case Fcc("NONE"):
        case Fcc("twos"):
        case Fcc("sowt"):
        case Fcc("in24"):
        case Fcc("in32"):
        case Fcc("fl32"):
        case Fcc("fl64"):
        case Fcc("lpcm"):
        case Fcc("ipcm"):
        case Fcc("fpcm"):
        case Fcc("ulaw"):
        case Fcc("alaw"):
        case Fcc("ima4"):
            return true;
        default:
            return false;
    }
}

OSStatus DescribeMp4ConstantFormat(const Mp4SampleEntry& e, AudioStreamBasicDescription* f,
                                   std::string* why) {
    // The layout may back a channel count the fields cannot give, or that looks damaged.
    const int64_t laidOut = e.chan.empty() ? -1 : LayoutChannelCount(NativeChannelLayout(e.chan));
    uint32_t channels = e.channels;
    // The layout only fills in for a missing count: 0 channels with a layout of 6 become 6, while
    // a stated count is kept.
    if (channels == 0 && laidOut > 0 && laidOut <= kMaxChannels) channels = uint32_t(laidOut);
    // Without a layout laidOut is -1, which equals no channel count, so more than 64 channels are
    // then refused.
    if (channels == 0 || (channels > kMaxChannels && laidOut != channels)) {
        *why = Of(e) + " of " + std::to_string(e.channels) + " channels";
        return kAudioFileUnsupportedDataFormatError;
    }
    const double rate = e.sampleRate;
    if (e.type == Fcc("ulaw") || e.type == Fcc("alaw")) {
        // G.711 has one frame in one byte per channel.
        if (!SizesAgree(e, channels, 1, 1, why)) return kAudioFileUnsupportedDataFormatError;
        *f = MakeCompandedDescription(e.type == Fcc("ulaw") ? kAudioFormatULaw : kAudioFormatALaw,
                                      rate, channels);
        return noErr;
    }
    if (e.type == Fcc("ima4")) {
        if (!SizesAgree(e, channels, kIma4BlockFrames, kIma4BlockBytes, why))
            return kAudioFileUnsupportedDataFormatError;
        *f = AudioStreamBasicDescription{};
        f->mSampleRate = rate;
        f->mFormatID = kAudioFormatAppleIMA4;
        f->mChannelsPerFrame = channels;
        f->mFramesPerPacket = kIma4BlockFrames;
        // Stereo gives 68 bytes a packet. The fields not set here, such as the bits per channel,
        // stay 0.
        f->mBytesPerPacket = kIma4BlockBytes * channels;
        return noErr;
    }
    Sample s;
    // SampleOf must run first, since SizesAgree needs its container; when it fails, its reason in
    // *why is not overwritten.
    if (!SampleOf(e, &s, why) || !SizesAgree(e, channels, 1, s.container, why))
        return kAudioFileUnsupportedDataFormatError;
    *f =
        MakePcmDescription(rate, channels, s.bits, s.container, s.isFloat, s.bigEndian, s.isSigned);
    // Only 'lpcm' has a flag of its own for where the valid bits lie in a wider container, so for
    // the other codings the flags stay as MakePcmDescription set them.
    if (e.type == Fcc("lpcm") && s.bits < 8 * s.container &&
        !(e.lpcmFlags & kAudioFormatFlagIsAlignedHigh))
        f->mFormatFlags &= ~kAudioFormatFlagIsAlignedHigh;  // the valid bits at the bottom
    return noErr;
}

}  // namespace ddat
