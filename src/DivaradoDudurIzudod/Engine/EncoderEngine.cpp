/*
 * Writes one output file through ExtAudioFile, which encodes the host's interleaved PCM on the
 * way. Initialize checks the host's settings against the platform's catalogue and turns them into
 * platform values; CreateOutputFile then makes the file, sets the client format and configures the
 * converter, in that order. WriteInterleaved passes whole frames on, and CloseOutputFile completes
 * the file. The steps share extAudioFile, where null means that no file is open, and clientFormat,
 * whose frame size the writes divide by. Failures travel as an ATError holding the failed step and
 * the platform's status.
 */
#include "DivaradoDudurIzudod/Engine/EncoderEngine.h"

#include <algorithm>

#include <AudioToolbox/AudioConverter.h>
#include <AudioToolbox/AudioFile.h>
#include <CoreAudioUtility/CAStreamBasicDescription.h>

#include "DivaradoDudurIzudod/Results.h"
#include "Utilities/Trace/TraceSite.h"
#include "appleaudiotoolbox/CapabilityQueries.h"
#include "appleaudiotoolbox/ChannelLayout.h"
#include "appleaudiotoolbox/CodecLibrary.h"
#include "appleaudiotoolbox/WritableFormatCatalogue.h"

namespace DivaradoDudurIzudod {

using appleaudiotoolbox::ATError;

namespace {

constexpr char kTraceCategory[] = "appleaudiotoolbox";

void TraceFormat(Utilities::TraceSite& site, const char* label,
                 const AudioStreamBasicDescription& format) {
    // Checked first so that a disabled trace costs no formatting.
    if (!site.Enabled()) return;
    char text[512];
    CAStreamDescriptionText(format, text, sizeof text);
    std::string line(label);
    line.append(text);
    line.push_back('\n');
    site.Write(line);
}

// Returns false in every case, so a caller can record the failed step and leave in one statement.
bool Fail(ATError& err, std::uint32_t kind, OSStatus status) {
    appleaudiotoolbox::TraceIfCodecLibraryMissing(status);
    err.kind = kind;
    err.status = status;
    return false;
}

}  // namespace

// The frame size follows from the sample size: 16 bits in 2 channels give 16 / 8 * 2 = 4 bytes per
// frame, and 24 bits in 6 channels give 18.
AudioStreamBasicDescription MakeInterleavedPCMFormat(std::uint32_t bits, std::uint32_t channels,
                                                     double sampleRate) {
    AudioStreamBasicDescription format{};
    switch (bits) {
        case 8:
            // Without the signed-integer flag, Core Audio reads integer samples as unsigned.
            format.mFormatFlags = kAudioFormatFlagIsPacked;
            format.mBitsPerChannel = 8;
            break;
        case 16:
        case 24:
            format.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
            format.mBitsPerChannel = bits;
            break;
        case 64:
            format.mFormatFlags = kAudioFormatFlagsNativeFloatPacked;
            format.mBitsPerChannel = 32;
            break;
        // Reached with 32 for the host's 4-byte samples, which are floats.
        default:
            format.mFormatFlags = kAudioFormatFlagsNativeFloatPacked;
            format.mBitsPerChannel = bits;
            break;
    }
    format.mSampleRate = sampleRate;
    format.mFormatID = kAudioFormatLinearPCM;
    // In linear PCM a packet is one frame, so the two byte sizes below must be equal.
    format.mFramesPerPacket = 1;
    format.mChannelsPerFrame = channels;
    format.mBytesPerFrame = format.mBitsPerChannel / 8 * channels;
    format.mBytesPerPacket = format.mBytesPerFrame;
    format.mReserved = 0;
    return format;
}

// Disposing of a file that is still open completes it, but its status is lost here; a caller that
// needs the result must call CloseOutputFile first.
EncoderEngine::~EncoderEngine() {
    if (extAudioFile) {
        ExtAudioFileDispose(extAudioFile);
        extAudioFile = nullptr;
    }
    if (url) CFRelease(url);
}

namespace {

// The host result code of a failed file creation: the folder's refusals have codes of their
// own; anything else is the settings.
int CreateResult(OSStatus status) {
    // The status can also come from a step after the creation, such as setting the bit rate; a
    // code not listed here counts as refused settings.
    switch (status) {
        case kAudioFilePermissionsError:
            return kResultPermissionDenied;
        case kAudio_FileNotFoundError:
        case kAudio_BadFilePathError:
            return kResultFileOpenFailed;
        default:
            return kResultUnsupportedFormat;
    }
}

}  // namespace

bool EncoderEngine::Initialize(const moxcore::UTF16String& path, int format, int mode,
                               int channelCount, int sampleRate, int rate, int quality,
                               int bytesPerSample) {
    // Until the file is made, a failure is settings the encoder does not take.
    initializeResult = kResultUnsupportedFormat;
    // Cleared before the first early return: Encoder::Initialize deletes the file at path when
    // this is set, so a value left from an earlier call could cost the host a file this call never
    // made.
    createdFile = false;
    // Samples of 1 to 4 bytes: the client format has no room for others (8 bytes would be
    // described as 4-byte floats and every sample misread).
    if (bytesPerSample < 1 || bytesPerSample > 4) return false;
    const appleaudiotoolbox::EncoderFormatIDs ids = appleaudiotoolbox::MapEncoderFormatCode(format);
    appleaudiotoolbox::FileTypeMap catalogue;
    appleaudiotoolbox::CopyWritableFormatCatalogue(catalogue);
    if (catalogue.count(ids.fileType) == 0) return false;
    const moxcore::Vector<AudioStreamBasicDescription> descriptions =
        appleaudiotoolbox::GetFormatStreamDescriptions(ids.fileType, ids.formatID);
    if (descriptions.empty()) return false;
    const AudioStreamBasicDescription& first = descriptions.front();
    const moxmediatypes::ChannelLayout layout =
        appleaudiotoolbox::GetSupportedChannelLayout(format, channelCount);
    if (layout.empty()) return false;

    // The platform's first description for the format serves as the template; only the sample rate
    // and channel count are the host's.
    AudioStreamBasicDescription output = first;
    output.mSampleRate = static_cast<double>(sampleRate);
    output.mChannelsPerFrame = static_cast<std::uint32_t>(channelCount);

    // The cast turns a negative mode into a large number, so -1 falls to 2 just as 4 does.
    const std::uint32_t modeValue =
        static_cast<std::uint32_t>(mode) < 4 ? static_cast<std::uint32_t>(mode) : 2;
    // The host counts in kbit/s and the converter in bits per second: 128 becomes 128000.
    const std::uint32_t bitsPerSecond = static_cast<std::uint32_t>(rate) * 1000u;
    // Quality indexes 0, 1 and 2 become 0, 64 and 127 on the codec's scale; the value is used in
    // variable mode only.
    std::uint32_t q = 127;  // quality 2, and any other index
    if (quality == 0)
        q = 0;
    else if (quality == 1)
        q = 64;
    ATError err;
    const bool created = CreateOutputFile(moxcore::string::UTF16to8(path), ids.fileType, layout,
                                          static_cast<std::uint32_t>(bytesPerSample), output, err,
                                          modeValue, bitsPerSecond, q);
    // The platform's status says why: a folder that refuses the file, or the settings.
    initializeResult = created ? kResultSuccess : CreateResult(err.status);
    return created;
}

bool EncoderEngine::CreateOutputFile(const moxcore::UTF8String& path, std::uint32_t type,
                                     const moxmediatypes::ChannelLayout& layout,
                                     std::uint32_t bytesPerSample,
                                     AudioStreamBasicDescription format, ATError& err,
                                     std::uint32_t mode, std::uint32_t rate,
                                     std::uint32_t quality) {
    // A file from an earlier call is completed and closed, not abandoned half-written.
    if (extAudioFile) {
        ATError ignored;
        CloseOutputFile(ignored);
    }
    // The settings are kept in members because later steps read them back: the writes need
    // clientFormat, and the property calls below take the addresses of the mode and rate.
    fileType = type;
    fileFormat = format;
    channelLayout = appleaudiotoolbox::ToATChannelLayout(layout);
    bitRateMode = mode;
    bitRate = rate;
    vbrQuality = static_cast<float>(quality);

    // Channel count and sample rate are those of the file, so the converter neither remixes nor
    // resamples. Four bytes per sample become 32 bits, hence float.
    clientFormat = MakeInterleavedPCMFormat(bytesPerSample * 8, fileFormat.mChannelsPerFrame,
                                            fileFormat.mSampleRate);
    static Utilities::TraceSite sClientTrace(kTraceCategory, 6);
    TraceFormat(sClientTrace, "Client Format: ", clientFormat);

    // The engine owns the URL it creates. The one from an earlier call is released here, the last
    // one in the destructor; CFRelease must not be given null, hence the check.
    if (url) CFRelease(url);
    url = CFURLCreateFromFileSystemRepresentation(kCFAllocatorDefault,
                                                  reinterpret_cast<const UInt8*>(path.data()),
                                                  static_cast<CFIndex>(path.size()), false);

    // Erasing replaces a file already at the path. For WAVE, the second flag keeps AudioFile from
    // padding the header to align the audio data to a page.
    const UInt32 flags = fileType == kAudioFileWAVEType
                             ? kAudioFileFlags_EraseFile | kAudioFileFlags_DontPageAlignAudioData
                             : kAudioFileFlags_EraseFile;
    const OSStatus created =
        ExtAudioFileCreateWithURL(url, fileType, &fileFormat, channelLayout, flags, &extAudioFile);
    if (created != noErr) {
        // Null is what the write, the close and the destructor test for, so a failed creation must
        // leave it so.
        extAudioFile = nullptr;
        Fail(err, appleaudiotoolbox::kATError_ExtAudioFileCreateWithURL, created);
    } else {
        createdFile = true;
    }
    static Utilities::TraceSite sOutputTrace(kTraceCategory, 6);
    TraceFormat(sOutputTrace, "Output Format: ", fileFormat);
    // The return waits until here so that the output format is traced for a refused file too, when
    // it is most useful.
    if (created != noErr) return false;

    // Must come before the converter is asked for, since ExtAudioFile sets up its converter from
    // the client and file formats. From here on a failure leaves the file open with createdFile
    // set, and the caller closes and removes it.
    OSStatus st = ExtAudioFileSetProperty(extAudioFile, kExtAudioFileProperty_ClientDataFormat,
                                          sizeof clientFormat, &clientFormat);
    if (st != noErr) return Fail(err, appleaudiotoolbox::kATError_SetClientDataFormat, st);

    if (appleaudiotoolbox::GetSupportedBitRateModes(fileType, fileFormat.mFormatID).empty())
        return true;  // nothing to configure

    AudioConverterRef converter = nullptr;
    UInt32 size = sizeof converter;
    // The converter belongs to the ExtAudioFile and goes with it; it must not be disposed of here.
    st = ExtAudioFileGetProperty(extAudioFile, kExtAudioFileProperty_AudioConverter, &size,
                                 &converter);
    if (st != noErr) return Fail(err, appleaudiotoolbox::kATError_GetAudioConverter, st);
    // The mode is set first because it decides which setting follows: a quality for variable mode,
    // a bit rate for the others.
    st = AudioConverterSetProperty(converter, kAudioCodecPropertyBitRateControlMode,
                                   sizeof bitRateMode, &bitRateMode);
    if (st != noErr) return Fail(err, appleaudiotoolbox::kATError_SetBitRateMode, st);
    if (bitRateMode == appleaudiotoolbox::kBitRateMode_Variable) {
        // The codec takes the quality as a whole number from 0 to 127; the bytes of the float
        // would read as a number far beyond that range.
        const UInt32 qualityValue = static_cast<UInt32>(vbrQuality);
        st = AudioConverterSetProperty(converter, kAudioCodecPropertySoundQualityForVBR,
                                       sizeof qualityValue, &qualityValue);
        if (st != noErr) return Fail(err, appleaudiotoolbox::kATError_SetBitRateMode, st);
    } else {
        st = AudioConverterSetProperty(converter, kAudioConverterEncodeBitRate, sizeof bitRate,
                                       &bitRate);
        if (st != noErr)
            return Fail(err, appleaudiotoolbox::kATError_AudioConverterSetEncodeBitRate, st);
    }
    // Setting the (empty) configuration makes the file apply the converter's new settings.
    CFTypeRef config = nullptr;  // a null property list
    st = ExtAudioFileSetProperty(extAudioFile, kExtAudioFileProperty_ConverterConfig, sizeof config,
                                 &config);
    if (st != noErr) return Fail(err, appleaudiotoolbox::kATError_SetConverterConfig, st);
    return true;
}

bool EncoderEngine::WriteInterleaved(std::uint32_t size, const void* data, ATError& err) {
    // Interleaved samples use a single buffer that carries all the channels.
    bufferList.mBuffers[0].mNumberChannels = clientFormat.mChannelsPerFrame;
    bufferList.mBuffers[0].mDataByteSize = size;
    // The cast only satisfies the buffer's type; ExtAudioFileWrite reads the samples and does not
    // change them.
    bufferList.mBuffers[0].mData = const_cast<void*>(data);
    if (!extAudioFile) return Fail(err, appleaudiotoolbox::kATError_PropertyAccess, 0);
    const std::uint32_t frameBytes = clientFormat.mBytesPerFrame;
    // No frame size, or bytes promised but not given: nothing can be written.
    if (frameBytes == 0 || (size != 0 && !data))
        return Fail(err, appleaudiotoolbox::kATError_ExtAudioFileWrite, kAudio_ParamError);

    // Whole frames only: a trailing partial frame (slack at the end of the host's buffer) is not
    // counted and not kept, so the next write starts on a frame of its own.
    const std::uint32_t frames = size / frameBytes;
    // The frame count limits what is encoded, though the buffer still states the full size. For
    // 16-bit stereo, 1030 bytes are 257 frames of 4 bytes, and the last 2 bytes are dropped. A
    // size of 0 writes 0 frames, even with null data.
    const OSStatus st = ExtAudioFileWrite(extAudioFile, frames, &bufferList);
    if (st != noErr) return Fail(err, appleaudiotoolbox::kATError_ExtAudioFileWrite, st);
    return true;
}

bool EncoderEngine::CloseOutputFile(ATError& err) {
    if (!extAudioFile) return true;
    // Closing can still make the file grow, as the encoder's held-back packets and the final
    // header data are written now. Encoder::FinishWrite marks those bytes as due for that reason.
    const OSStatus st = ExtAudioFileDispose(extAudioFile);
    // Cleared before the status is looked at: the reference is invalid after the dispose even if
    // it failed, and a second close or the destructor must not use it again.
    extAudioFile = nullptr;
    if (st != noErr) return Fail(err, appleaudiotoolbox::kATError_ExtAudioFileDispose, st);
    return true;
}

}  // namespace DivaradoDudurIzudod
