// The set-up shared by both opens: which data format is decoded, the client format, the
// converter and how compressed packets are read.
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <string>

#include <AudioToolbox/AudioFormat.h>

#include "Utilities/Trace/TraceSite.h"
#include "appleaudiotoolbox/ATReader.h"
#include "appleaudiotoolbox/ATReaderInternal.h"
#include "host/moxcore/Allocator.h"

namespace appleaudiotoolbox {

using detail::DescriptionText;
using detail::kTraceCategory;
using detail::ReadProperty;

namespace {

constexpr UInt32 kListItemSize = sizeof(AudioFormatListItem);

// value rounded down into Int's range; NaN and values below the range give lowest.
template <class Int>
Int TruncateInto(double value, Int lowest) {
    // Written as a negated comparison on purpose: NaN fails every ordered comparison, so a plain
    // value < lowest would let it through to the cast, which is undefined for it.
    if (!(value >= static_cast<double>(lowest))) return lowest;
    // The largest 64-bit value has no exact double and rounds up to 2^63. Using >= keeps 2^63
    // itself away from the cast, where it would overflow.
    if (value >= static_cast<double>(std::numeric_limits<Int>::max()))
        return std::numeric_limits<Int>::max();
    return static_cast<Int>(value);
}

void TraceFormat(Utilities::TraceSite& site, const char* label,
                 const AudioStreamBasicDescription& format) {
    // The text is built only while the site is enabled, so a disabled trace costs no formatting.
    if (site.Enabled()) site.Write(label + DescriptionText(format) + "\n");
}

}  // namespace

// Derives the interleaved PCM format handed to the client from the source's bit depth, channels
// and rate. Depths round up to the next of 8, 16 or 24 bits, so a 12-bit source gives 16-bit
// samples and a 20-bit one gives 24. A stereo 20-bit source therefore has 6 bytes per frame.
AudioStreamBasicDescription ATReader::MakeClientFormat(const AudioStreamBasicDescription& source,
                                                       bool floatOutput) {
    const UInt32 ch = source.mChannelsPerFrame;
    const UInt32 bits = source.mBitsPerChannel;
    AudioStreamBasicDescription f{};
    // Compressed formats report 0 bits per channel, so they decode to float, as does anything
    // deeper than 24 bits, for example 32-bit integers.
    if (floatOutput || bits == 0 || bits > 24) {
        f.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked;
        f.mBitsPerChannel = 32;
        f.mBytesPerFrame = 4 * ch;
    } else if (bits <= 8) {
        f.mFormatFlags = kAudioFormatFlagIsPacked;  // 8-bit samples are unsigned
        f.mBitsPerChannel = 8;
        f.mBytesPerFrame = ch;
    } else if (bits <= 16) {
        f.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
        f.mBitsPerChannel = 16;
        f.mBytesPerFrame = 2 * ch;
    } else {
        f.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
        f.mBitsPerChannel = 24;
        f.mBytesPerFrame = 3 * ch;
    }
    // Whole hertz; a rate that is no number at all gives 0.
    f.mSampleRate = TruncateInto<std::uint32_t>(source.mSampleRate + 0.5, 0);
    f.mFormatID = kAudioFormatLinearPCM;
    // Linear PCM has one frame in a packet, so both sizes must agree.
    f.mBytesPerPacket = f.mBytesPerFrame;
    f.mFramesPerPacket = 1;
    f.mChannelsPerFrame = ch;
    f.mReserved = 0;
    return f;
}

// Runs the set-up in a fixed order: input format, client format, converter, cookie, then converter
// settings and read sizes. Each step uses members the earlier ones filled in, so the order can't
// be changed freely. A false result ends the set-up at that step.
bool ATReader::PrepareDecoding(bool floatOutput, ATError& err) {
    // Comes first so that a repeated call starts without the state of the previous decoding
    // set-up.
    ReleaseDecoding();
    if (!audioFile) return false;
    if (!ChooseInputFormat(err)) return false;
    // The client format is interleaved, so a single buffer carries all channels.
    outputBuffers.mBuffers[0].mNumberChannels = inputFormat.mChannelsPerFrame;
    static Utilities::TraceSite sInputTrace(kTraceCategory, 6);
    TraceFormat(sInputTrace, " Input Format: ", inputFormat);

    clientFormat = MakeClientFormat(inputFormat, floatOutput);
    // A local receives the new converter, so the member is assigned only after creation succeeded.
    AudioConverterRef made = nullptr;
    if (OSStatus st = AudioConverterNew(&inputFormat, &clientFormat, &made); st != noErr) {
        err.kind = kATError_AudioConverterNew;
        err.status = st;
        return false;
    }
    // Must be stored before the next two steps, which reach the converter through the member.
    converter = made;
    if (!SetDecompressionCookie(err)) return false;
    if (!ConfigureConverter(err)) return false;
    static Utilities::TraceSite sClientTrace(kTraceCategory, 6);
    TraceFormat(sClientTrace, "Client Format: ", clientFormat);
    return true;
}

// Sets inputFormat from the file's format list. One entry is taken as it is, several are matched
// against the formats the platform can decode, and an empty read falls back to the plain data
// format.
bool ATReader::ChooseInputFormat(ATError& err) {
    UInt32 listSize = 0;
    if (OSStatus st =
            AudioFileGetPropertyInfo(audioFile, kAudioFilePropertyFormatList, &listSize, nullptr);
        st != noErr) {
        err.kind = kATError_AudioFileGetFormatList;
        err.status = st;
        return false;
    }
    if (listSize < kListItemSize) {
        err.kind = kATError_PropertyAccess;
        return false;
    }
    // The division drops a trailing partial item. With 48-byte items, a reported 100 bytes gives
    // two items and an offer of 96 bytes, which is why offered is computed from the vector and not
    // from listSize.
    moxcore::Vector<AudioFormatListItem> items(listSize / kListItemSize);
    const UInt32 offered = static_cast<UInt32>(items.size()) * kListItemSize;
    UInt32 n = offered;
    if (OSStatus st =
            AudioFileGetProperty(audioFile, kAudioFilePropertyFormatList, &n, items.data());
        st != noErr) {
        err.kind = kATError_AudioFileGetFormatList;
        err.status = st;
        return false;
    }
    n = std::min(n, offered);  // never look past what was offered

    // Points into items, so the vector must not be resized once this is set.
    const AudioFormatListItem* chosen = nullptr;
    if (n == 0) {
        // No list after all: the file's one data format.
        items.resize(1);
        if (!ReadProperty(audioFile, kAudioFilePropertyDataFormat, &items[0].mASBD,
                          sizeof items[0].mASBD)
                 .Report(err, kATError_PropertyAccess))
            return false;
        chosen = &items[0];
    } else if (n >= kListItemSize && n < 2 * kListItemSize) {
        // A single entry is not checked against the decodable formats; if it can't be decoded,
        // that shows up when the converter is created.
        chosen = &items[0];
    } else {
        // Layers, or a size that is not a whole item: the first layer the platform decodes.
        const UInt32 layers = n / kListItemSize;
        static Utilities::TraceSite sLayerTrace(kTraceCategory, 6);
        if (sLayerTrace.Enabled()) {
            moxcore::UTF16String message = moxcore::string::ReplaceInString(
                u"File has a @0 layered data format:",
                moxcore::string::AsciiToUTF16(std::to_string(layers)));
            for (UInt32 i = 0; i < layers; ++i) {
                message += u'\n';
                message += moxcore::string::AsciiToUTF16(DescriptionText(items[i].mASBD));
            }
            sLayerTrace.Write(message);
        }

        UInt32 idsSize = 0;
        if (OSStatus st = AudioFormatGetPropertyInfo(kAudioFormatProperty_DecodeFormatIDs, 0,
                                                     nullptr, &idsSize);
            st != noErr) {
            err.kind = kATError_AudioFormatGetDecodeFormatIDs;
            err.status = st;
            return false;
        }
        moxcore::Vector<AudioFormatID> decodable(idsSize / sizeof(AudioFormatID));
        if (decodable.empty()) {
            err.kind = kATError_PropertyAccess;
            return false;
        }
        // Byte size of whole identifiers only, so the read can't run past the vector when idsSize
        // is not a multiple of the identifier size.
        const UInt32 idsOffered = static_cast<UInt32>(decodable.size() * sizeof(AudioFormatID));
        UInt32 idsRead = idsOffered;
        if (OSStatus st = AudioFormatGetProperty(kAudioFormatProperty_DecodeFormatIDs, 0, nullptr,
                                                 &idsRead, decodable.data());
            st != noErr) {
            err.kind = kATError_AudioFormatGetDecodeFormatIDs;
            err.status = st;
            return false;
        }
        // Cuts the list to what was really read. Leftover zero entries would otherwise take part
        // in the search below.
        decodable.resize(std::min(idsRead, idsOffered) / sizeof(AudioFormatID));
        // Only the platform's list order decides which layer wins.
        for (UInt32 i = 0; i < layers && !chosen; ++i)
            if (std::find(decodable.begin(), decodable.end(), items[i].mASBD.mFormatID) !=
                decodable.end())
                chosen = &items[i];
        // Reached when none of the layers has a decodable identifier. With layers A and B and only
        // B decodable, the loop has already picked B; with both decodable it has picked A.
        if (!chosen) {
            err.kind = kATError_UnsupportedDataFormatError;
            err.status = 0;
            return false;
        }
    }
    inputFormat = chosen->mASBD;  // the item's layout tag is not used
    return true;
}

// Passes the file's magic cookie, the decoder's set-up data, to the converter. It needs audioFile,
// inputFormat and converter to be set. A file without a cookie counts as success, but a cookie
// that is announced and then can't be read is an error.
bool ATReader::SetDecompressionCookie(ATError& err) {
    UInt32 size = 0;
    if (AudioFileGetPropertyInfo(audioFile, kAudioFilePropertyMagicCookieData, &size, nullptr) !=
            noErr ||
        size == 0)
        return true;
    // The size comes from the file; a block that cannot be had fails the step.
    moxcore::allocator::SharedRecycledMemory cookie;
    // An allocation failure leaves cookie empty, so an exception and an empty result meet in the
    // one check below.
    try {
        cookie = moxcore::allocator::RecycledMemory::Create(size);
    } catch (const std::bad_alloc&) {
    }
    if (!cookie) {
        err.kind = kATError_PropertyAccess;
        return false;
    }
    UInt32 cookieSize = size;
    if (OSStatus st = AudioFileGetProperty(audioFile, kAudioFilePropertyMagicCookieData,
                                           &cookieSize, cookie->Data());
        st != noErr) {
        err.kind = kATError_AudioFileGetMagicCookieData;
        err.status = st;
        return false;
    }
    // The read may report a different size; the smaller one never exceeds the allocated block.
    cookieSize = std::min(cookieSize, size);

    // Linear PCM needs no decoder set-up, so its cookie is dropped. Formats without a case of
    // their own always pass theirs on.
    switch (inputFormat.mFormatID) {
        case kAudioFormatLinearPCM:
            return true;
        case kAudioFormatALaw:
        case kAudioFormatULaw: {
            // These decoders rarely want a cookie: hand it over only when the converter asks
            // for a writable one larger than the file's.
            UInt32 converterSize = 0;
            Boolean writable = 0;
            const OSStatus st = AudioConverterGetPropertyInfo(
                converter, kAudioConverterDecompressionMagicCookie, &converterSize, &writable);
            // With an 8-byte cookie, a converter reporting 8 writable bytes is left alone, while
            // one reporting 16 gets the cookie. A failed query also means leaving it alone, not an
            // error.
            if (st != noErr || converterSize == 0 || !writable || cookieSize >= converterSize)
                return true;
            break;
        }
        default:
            break;
    }
    if (OSStatus st = AudioConverterSetProperty(converter, kAudioConverterDecompressionMagicCookie,
                                                cookieSize, cookie->Data());
        st != noErr) {
        err.kind = kATError_AudioConverterSetDecompressionMagicCookie;
        err.status = st;
        return false;
    }
    return true;
}

// Reads back what the converter settled on, works out the rate ratios and then fixes packet
// trimming and read sizes. It must follow the cookie step, because the cookie can change the
// stream descriptions the converter reports.
bool ATReader::ConfigureConverter(ATError& err) {
    if (!converter) {
        err.kind = kATError_PropertyAccess;
        return false;
    }
    // Overwrites the format chosen earlier, so everything from here on uses the converter's own
    // view of input and output.
    if (!ReadProperty(converter, kAudioConverterCurrentInputStreamDescription, &inputFormat,
                      sizeof inputFormat)
             .Report(err, kATError_PropertyAccess))
        return false;
    if (!ReadProperty(converter, kAudioConverterCurrentOutputStreamDescription, &clientFormat,
                      sizeof clientFormat)
             .Report(err, kATError_PropertyAccess))
        return false;
    if (!audioFile) {
        err.kind = kATError_PropertyAccess;
        return false;
    }
    // The file's data format can have another rate than the chosen layer, and the packet table is
    // scaled by that difference.
    AudioStreamBasicDescription fileFormat{};
    if (!ReadProperty(audioFile, kAudioFilePropertyDataFormat, &fileFormat, sizeof fileFormat)
             .Report(err, kATError_PropertyAccess))
        return false;

    const double in = inputFormat.mSampleRate;
    const double file = fileFormat.mSampleRate;
    const double out = clientFormat.mSampleRate;
    // rFile turns file frames into input frames, and rOut turns input frames into client frames. A
    // layer at 44100 Hz in a file described at 22050 Hz gives rFile 2.0. An unknown rate of 0
    // gives 1.0, which avoids a division by zero.
    const double rFile = (in == 0 || file == 0 || in == file) ? 1.0 : in / file;
    const double rOut = (in == 0 || out == 0) ? 1.0 : out / in;
    // Only formats with 0 bits per channel, the compressed ones, go through the packet table; PCM
    // has no encoder priming to trim.
    if (inputFormat.mBitsPerChannel == 0 && !ApplyPacketTable(rOut, rFile, err)) return false;
    return SizePacketReads(err);
}

// Takes the valid length and the encoder's leading frames from the packet table and sets the
// latter on the converter. Since err can be filled while the result is true, callers must go by
// the return value.
bool ATReader::ApplyPacketTable(double rOut, double rFile, ATError& err) {
    // Without a table the stream is decoded whole: err notes why, the set-up goes on.
    if (!audioFile) {
        err.kind = kATError_PropertyAccess;
        return true;
    }
    AudioFilePacketTableInfo table{};
    if (!ReadProperty(audioFile, kAudioFilePropertyPacketTableInfo, &table, sizeof table)
             .Report(err, kATError_PropertyAccess))
        return true;

    // A damaged table must not turn into a huge or negative count: 0 means unknown.
    validFrames = TruncateInto<std::int64_t>(
        static_cast<double>(table.mNumberValidFrames) * (rOut * rFile) + 0.5, 0);
    // Priming is dropped on the converter's input side, so only rFile applies. With rFile 2.0,
    // 1024 priming frames become 2048.
    AudioConverterPrimeInfo prime{};
    prime.leadingFrames = static_cast<UInt32>(
        TruncateInto<std::int32_t>(static_cast<double>(table.mPrimingFrames) * rFile + 0.5, 0));
    prime.trailingFrames = 0;

    if (!converter) {
        err.kind = kATError_PropertyAccess;
        return false;
    }
    UInt32 size = 0;
    Boolean writable = 0;
    if (OSStatus st =
            AudioConverterGetPropertyInfo(converter, kAudioConverterPrimeInfo, &size, &writable);
        st != noErr) {
        err.kind = kATError_PropertyAccess;
        err.status = st;
        return false;
    }
    // The reported size is used for the write below, so it must not exceed the local structure.
    if (!writable || size > sizeof prime) return false;
    if (OSStatus st = AudioConverterSetProperty(converter, kAudioConverterPrimeInfo, size, &prime);
        st != noErr) {
        err.kind = kATError_PropertyAccess;
        err.status = st;
        return false;
    }
    return true;
}

// Works out how many packets fit one read and whether each needs a description. It relies on
// inputFormat as read back from the converter and on readBufferSize.
bool ATReader::SizePacketReads(ATError& err) {
    // A fixed packet size means packet positions follow from arithmetic, so no descriptions are
    // needed.
    if (inputFormat.mBytesPerPacket != 0) {
        maxPacketSize = inputFormat.mBytesPerPacket;
        packetsPerRead = readBufferSize / inputFormat.mBytesPerPacket;
        packetDescriptions = nullptr;
        return true;
    }
    // With variable packet sizes the upper bound is the only size to plan with; a bound of 0 is
    // rejected because it would be a divisor below.
    UInt32 bound = 0;
    if (!audioFile ||
        !ReadProperty(audioFile, kAudioFilePropertyPacketSizeUpperBound, &bound, sizeof bound)
             .Ok() ||
        bound == 0) {
        err.kind = kATError_AudioFileGetPacketSizeUpperBound;
        err.status = 0;
        return false;
    }
    maxPacketSize = bound;
    // With a 32768-byte buffer and a bound of 1536, 21 packets are read at once. A bound above the
    // buffer size still gives 1, so the array below has an entry.
    packetsPerRead = bound <= readBufferSize ? readBufferSize / bound : 1;
    // One zeroed entry for each packet of a read; the array form of new calls for delete[] on
    // release.
    packetDescriptions = new AudioStreamPacketDescription[packetsPerRead]();
    return true;
}

}  // namespace appleaudiotoolbox
