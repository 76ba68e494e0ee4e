// AudioConverter: creation, properties and a fill that copies the input's bytes.
#include <algorithm>
#include <cstring>

#include "FakePlatform.h"

using fakeplatform::CodeText;
using fakeplatform::FakeConverter;
using fakeplatform::FakePlatform;

namespace {

// Pulls input packets and copies their bytes, frame for frame, to the output.
OSStatus CopyingFill(FakeConverter& c, AudioConverterComplexInputDataProc proc, void* userData,
                     UInt32* ioOutputPackets, AudioBufferList* output) {
    // A format with no fixed frame size reports 0 here; falling back to 1 keeps the divisions
    // below defined and counts one byte as one packet.
    const UInt32 frameBytes = c.output.mBytesPerFrame ? c.output.mBytesPerFrame : 1;
    AudioBuffer& out = output->mBuffers[0];
    // Limits the request to the whole frames the first buffer can hold: 100 packets of 4 bytes
    // asked of a 256-byte buffer become 64.
    const UInt32 wanted = std::min(*ioOutputPackets, out.mDataByteSize / frameBytes);
    auto* dst = static_cast<UInt8*>(out.mData);
    std::size_t written = 0;
    const std::size_t room = std::size_t{wanted} * frameBytes;
    while (written < room) {
        // Bytes left from an earlier pull are used up first, so the callback runs only when
        // nothing is pending.
        if (c.pending.empty()) {
            // Asks just for what is still missing: with 10 frames of 4 bytes wanted and 16 bytes
            // written, 6 packets. As room is a multiple of frameBytes, this is at least 1 inside
            // the loop.
            UInt32 packets = wanted - UInt32(written / frameBytes);
            // Zeroed, so a callback that succeeds without filling the buffer shows a size of 0 and
            // counts as the end of input below.
            AudioBufferList in{};
            in.mNumberBuffers = 1;
            AudioStreamPacketDescription* descs = nullptr;
            const OSStatus st =
                proc(reinterpret_cast<AudioConverterRef>(&c), &packets, &in, &descs, userData);
            // A callback error ends the fill, but the output still reports what was written before
            // it, so the caller gets both data and status.
            if (st != noErr) {
                *ioOutputPackets = UInt32(written / frameBytes);
                out.mDataByteSize = UInt32(written);
                return st;
            }
            // The end of input is not an error: the loop stops and the fill returns noErr with
            // fewer packets than asked, possibly none.
            if (packets == 0 || in.mBuffers[0].mDataByteSize == 0) break;  // input exhausted
            const auto* src = static_cast<const UInt8*>(in.mBuffers[0].mData);
            // The callback may hand over more than this fill has room for; copying the bytes lets
            // the surplus wait for the next fill without keeping the callback's pointer.
            c.pending.insert(c.pending.end(), src, src + in.mBuffers[0].mDataByteSize);
        }
        // With 40 bytes of room, 32 written and 20 pending, 8 are copied and 12 stay pending.
        const std::size_t n = std::min(room - written, c.pending.size());
        std::copy_n(c.pending.begin(), n, dst + written);
        c.pending.erase(c.pending.begin(), c.pending.begin() + std::ptrdiff_t(n));
        written += n;
    }
    *ioOutputPackets = UInt32(written / frameBytes);
    // Both results count whole frames: 10 bytes written at 4 bytes a frame give 2 packets and 8
    // bytes.
    out.mDataByteSize = UInt32(*ioOutputPackets * frameBytes);
    return noErr;
}

}  // namespace

extern "C" {

// The reference handed out is the address of the FakeConverter itself. Each failure returns before
// outAudioConverter is written, so the caller's variable keeps its old value.
OSStatus AudioConverterNew(const AudioStreamBasicDescription* inSourceFormat,
                           const AudioStreamBasicDescription* inDestinationFormat,
                           AudioConverterRef* outAudioConverter) {
    FakePlatform* fake = FakePlatform::Current();
    // Without a current fake there is neither a log nor a script, so every entry point here checks
    // this before anything else.
    if (!fake) return kAudio_UnimplementedError;
    if (!inSourceFormat || !inDestinationFormat || !outAudioConverter) {
        fake->Log("AudioConverterNew");
        return kAudio_ParamError;
    }
    // A scripted refusal comes after the argument check and before NewConverter, so a refused call
    // creates no object.
    if (fake->converter.newStatus != noErr) {
        fake->Log("AudioConverterNew");
        return fake->converter.newStatus;
    }
    FakeConverter* c = fake->NewConverter();
    // The formats are copied, so the caller's structs need not outlive this call. CopyingFill
    // later takes its frame size from the output copy.
    c->input = *inSourceFormat;
    c->output = *inDestinationFormat;
    // The two stream descriptions are filled in only where the script has no entry, so a scripted
    // value wins over the format passed in.
    if (!c->script.properties.Has(kAudioConverterCurrentInputStreamDescription))
        c->script.properties.Set(kAudioConverterCurrentInputStreamDescription,
                                 fakeplatform::Value(c->input));
    if (!c->script.properties.Has(kAudioConverterCurrentOutputStreamDescription))
        c->script.properties.Set(kAudioConverterCurrentOutputStreamDescription,
                                 fakeplatform::Value(c->output));
    // Logged this late because the index exists only once the converter does; failed calls are
    // logged without a number.
    fake->Log("AudioConverterNew #" + std::to_string(c->index));
    *outAudioConverter = reinterpret_cast<AudioConverterRef>(c);
    return noErr;
}

// Ends the converter's life by clearing a flag; the object is not freed here, and its counters and
// pending bytes are left as they are.
OSStatus AudioConverterDispose(AudioConverterRef inAudioConverter) {
    FakePlatform* fake = FakePlatform::Current();
    if (!fake) return kAudio_UnimplementedError;
    FakeConverter* c = fake->LiveConverter(inAudioConverter);
    // The lookup comes before the log line so that the line can name the converter; an
    // unrecognised reference is logged as "?".
    fake->Log("AudioConverterDispose #" + (c ? std::to_string(c->index) : std::string("?")));
    if (!c) return kAudio_ParamError;
    c->alive = false;
    return noErr;
}

OSStatus AudioConverterReset(AudioConverterRef inAudioConverter) {
    FakePlatform* fake = FakePlatform::Current();
    if (!fake) return kAudio_UnimplementedError;
    fake->Log("AudioConverterReset");
    FakeConverter* c = fake->LiveConverter(inAudioConverter);
    if (!c) return kAudio_ParamError;
    // Drops input pulled but not yet delivered, so the next CopyingFill starts with a fresh call
    // to the callback. Formats, properties and the fill count stay.
    c->pending.clear();
    return noErr;
}

OSStatus AudioConverterGetPropertyInfo(AudioConverterRef inAudioConverter,
                                       AudioConverterPropertyID inPropertyID, UInt32* outSize,
                                       Boolean* outWritable) {
    FakePlatform* fake = FakePlatform::Current();
    if (!fake) return kAudio_UnimplementedError;
    fake->Log("AudioConverterGetPropertyInfo " + CodeText(inPropertyID));
    FakeConverter* c = fake->LiveConverter(inAudioConverter);
    if (!c) return kAudio_ParamError;
    // AnswerInfo reports through a UInt32 while this call hands back a Boolean, so a local
    // variable stands between the two.
    UInt32 writable = 0;
    const OSStatus st = fakeplatform::AnswerInfo(c->script.properties, inPropertyID, nullptr, 0,
                                                 outSize, &writable);
    // outWritable is optional and is left untouched on failure; any nonzero answer becomes 1, so
    // narrowing cannot lose it.
    if (st == noErr && outWritable) *outWritable = writable ? 1 : 0;
    return st;
}

OSStatus AudioConverterGetProperty(AudioConverterRef inAudioConverter,
                                   AudioConverterPropertyID inPropertyID,
                                   UInt32* ioPropertyDataSize, void* outPropertyData) {
    FakePlatform* fake = FakePlatform::Current();
    if (!fake) return kAudio_UnimplementedError;
    fake->Log("AudioConverterGetProperty " + CodeText(inPropertyID));
    FakeConverter* c = fake->LiveConverter(inAudioConverter);
    if (!c) return kAudio_ParamError;
    // Converter properties take no specifier, hence the null pointer and zero size.
    return fakeplatform::AnswerGet(c->script.properties, inPropertyID, nullptr, 0,
                                   ioPropertyDataSize, outPropertyData);
}

OSStatus AudioConverterSetProperty(AudioConverterRef inAudioConverter,
                                   AudioConverterPropertyID inPropertyID, UInt32 inPropertyDataSize,
                                   const void* inPropertyData) {
    FakePlatform* fake = FakePlatform::Current();
    if (!fake) return kAudio_UnimplementedError;
    fake->Log("AudioConverterSetProperty " + CodeText(inPropertyID));
    FakeConverter* c = fake->LiveConverter(inAudioConverter);
    if (!c) return kAudio_ParamError;
    // Changes the property table only: the input and output formats held by the converter, and so
    // CopyingFill's frame size, are not updated here.
    return fakeplatform::AnswerSet(c->script.properties, inPropertyID, inPropertyDataSize,
                                   inPropertyData);
}

// Runs either the script's own fill or CopyingFill, and combines its result with the scripted
// status.
OSStatus AudioConverterFillComplexBuffer(AudioConverterRef inAudioConverter,
                                         AudioConverterComplexInputDataProc inInputDataProc,
                                         void* inInputDataProcUserData,
                                         UInt32* ioOutputDataPacketSize,
                                         AudioBufferList* outOutputData,
                                         AudioStreamPacketDescription*) {
    FakePlatform* fake = FakePlatform::Current();
    if (!fake) return kAudio_UnimplementedError;
    fake->Log("AudioConverterFillComplexBuffer");
    FakeConverter* c = fake->LiveConverter(inAudioConverter);
    if (!c) return kAudio_ParamError;
    if (!inInputDataProc || !ioOutputDataPacketSize || !outOutputData) return kAudio_ParamError;
    // Counts calls with a live converter and complete arguments, including those the script then
    // fails.
    ++c->fills;
    const OSStatus fillStatus = c->script.fillStatus;
    // A scripted error stops the call before the input callback is touched and reports 0 packets.
    // The buffer-full status is let through, because it goes together with delivered data.
    if (fillStatus != noErr && fillStatus != kAudioConverterErr_BufferFull) {
        *ioOutputDataPacketSize = 0;
        return fillStatus;
    }
    const OSStatus st = c->script.fill
                            ? c->script.fill(*c, inInputDataProc, inInputDataProcUserData,
                                             ioOutputDataPacketSize, outOutputData)
                            : CopyingFill(*c, inInputDataProc, inInputDataProcUserData,
                                          ioOutputDataPacketSize, outOutputData);
    // An error from the fill itself wins; otherwise the result is noErr or the scripted
    // buffer-full status, returned after the output was filled.
    return st != noErr ? st : fillStatus;
}

}  // extern "C"
