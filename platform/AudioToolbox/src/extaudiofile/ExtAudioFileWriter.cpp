/*
 * Takes interleaved PCM from the client and turns it into a finished audio file, compressed or
 * not. Create checks the request, settles the file's format and opens the sink; SetClientFormat
 * then builds the converter and sizes the staging buffer it fills. Write sends each block through
 * WritePcm or WriteEncoded, both of which pull input through ServeClient and pass the result to
 * the container writer. A compressed file needs a client format before its first Write, and the
 * format is fixed once frames are written. The first write error is kept in failure_, which stops
 * further writes and is returned again by Finish.
 */
#include "extaudiofile/ExtAudioFileWriter.h"

#include <algorithm>
#include <cstring>

#include "audioformat/ChannelLayoutNames.h"
#include "decoders/CodecRegistry.h"
#include "encoders/ChannelPlacement.h"
#include "encoders/EncoderRegistry.h"
#include "core/FileTypes.h"
#include "core/PcmFormat.h"
#include "extaudiofile/ExtAudioFileObject.h"

namespace ddat {
namespace {

// An input procedure's "nothing more for now": the converter keeps what it gathered.
constexpr OSStatus kInputExhausted = 0x21696E70;  // '!inp'
// The least staging room for PCM conversion; SetClientFormat raises it when a single file frame is
// larger.
constexpr size_t kStagingBytes = 256 * 1024;
// Sizes the packet buffers and also ends the loop in WriteEncoded: a fill that returns fewer
// packets than this has nothing more to give.
constexpr UInt32 kPacketsPerFill = 64;

// A cursor over the caller's block, moved on by ServeClient as the converter asks for frames. It
// borrows the memory and lasts for one WritePcm or WriteEncoded call.
struct ClientInput {
    const uint8_t* data;
    UInt32 frames;
    UInt32 bytesPerFrame;
    UInt32 channels;
    bool end;  // the stream is over: report no data and no error
};

// Lends the converter a stretch of the caller's own memory instead of a copy, then moves the
// cursor past it. One fill may call this several times.
OSStatus ServeClient(AudioConverterRef, UInt32* ioPackets, AudioBufferList* ioData,
                     AudioStreamPacketDescription**, void* user) {
    auto* in = static_cast<ClientInput*>(user);
    // An empty cursor has two meanings. With end set, zero packets and noErr tell the converter
    // the stream is over, so it flushes; otherwise kInputExhausted stops the fill while the stream
    // stays open, and the callers accept that code as normal.
    if (in->frames == 0) {
        *ioPackets = 0;
        ioData->mBuffers[0].mDataByteSize = 0;
        return in->end ? noErr : kInputExhausted;
    }
    // A request for 0 packets is served as 1, so a call with frames left makes progress.
    const UInt32 n = std::min(*ioPackets ? *ioPackets : 1, in->frames);
    // AudioBuffer's mData is not const, hence the cast.
    ioData->mBuffers[0] =
        AudioBuffer{in->channels, n * in->bytesPerFrame, const_cast<uint8_t*>(in->data)};
    in->data += size_t(n) * in->bytesPerFrame;
    in->frames -= n;
    *ioPackets = n;
    return noErr;
}

// The labels of a layout record, in channel order; empty when the record gives no order.
std::vector<AudioChannelLabel> LabelsOf(const AudioChannelLayout& layout) {
    std::vector<AudioChannelLabel> labels;
    const AudioChannelLayoutTag tag = layout.mChannelLayoutTag;
    if (tag == kAudioChannelLayoutTag_UseChannelDescriptions) {
        for (UInt32 i = 0; i < layout.mNumberChannelDescriptions; ++i)
            labels.push_back(layout.mChannelDescriptions[i].mChannelLabel);
    } else if (tag == kAudioChannelLayoutTag_UseChannelBitmap) {
        // For these 18 positions the label is the bit's number plus one: a bitmap of 0x3F gives
        // labels 1 to 6. Higher bits are ignored.
        for (unsigned b = 0; b < 18; ++b)
            if (layout.mChannelBitmap & (1u << b)) labels.push_back(b + 1);
    } else if (!LabelsOfLayoutTag(tag, &labels)) {
        // Callers read an empty list as "no order known", so nothing a failed lookup may have
        // added is kept.
        labels.clear();
    }
    return labels;
}

// Whether a complete linear PCM description is one of the type's writable ones.
bool WritablePcm(AudioFileTypeID type, const AudioStreamBasicDescription& f) {
    PcmSampleLayout l;
    // Only packed interleaved samples pass: 24 bits in 3 bytes do, 24 bits in 4 bytes do not.
    if (!DescribePcm(f, &l) || l.nonInterleaved || l.validBits != 8 * l.containerBytes)
        return false;
    for (const AudioStreamBasicDescription& d : WritableDescriptions(type, kAudioFormatLinearPCM)) {
        const bool isFloat = (d.mFormatFlags & kAudioFormatFlagIsFloat) != 0;
        // Float entries count as signed whether or not they carry the signed flag.
        const bool isSigned = isFloat || (d.mFormatFlags & kAudioFormatFlagIsSignedInteger) != 0;
        const bool big = (d.mFormatFlags & kAudioFormatFlagIsBigEndian) != 0;
        // Byte order is compared only for samples wider than one byte, where it has a meaning.
        if (d.mBitsPerChannel == l.validBits && isFloat == l.isFloat && isSigned == l.isSigned &&
            (l.containerBytes == 1 || big == l.bigEndian))
            return true;
    }
    return false;
}

}  // namespace

OSStatus ExtFileWriter::Create(const char* path, AudioFileTypeID type,
                               const AudioStreamBasicDescription& format,
                               const AudioChannelLayout* layout, UInt32 flags,
                               std::unique_ptr<ExtFileWriter>* out) {
    const FileTypeInfo* info = FindFileType(type);
    // A type that cannot be written at all gets a different error from a writable type that cannot
    // hold this format.
    if (!info || info->writable.size() == 0) return kAudioFileUnsupportedFileTypeError;
    if (WritableDescriptions(type, format.mFormatID).empty())
        return kAudioFileUnsupportedDataFormatError;
    // Held locally until the end, so an early return frees it and *out is set only on success.
    std::unique_ptr<ExtFileWriter> w(new ExtFileWriter);
    w->type_ = type;
    w->fileFormat_ = format;
    if (format.mFormatID == kAudioFormatLinearPCM) {
        // A description that leaves sizes at 0 is completed as 'fmti' would.
        const CodecEntry* pcm = FindCodecEntry(kAudioFormatLinearPCM);
        if (!pcm || !pcm->complete(w->fileFormat_) || !WritablePcm(type, w->fileFormat_))
            return kAudioFileUnsupportedDataFormatError;
        // A PCM file starts with the client format equal to its own, so Write works without
        // SetClientFormat and without a converter. A compressed file leaves clientSet_ false, and
        // Write refuses until a client format is given.
        w->clientFormat_ = w->fileFormat_;
        w->clientSet_ = true;
    } else {
        const EncoderEntry* e = FindEncoderEntry(format.mFormatID);
        OSStatus st = noErr;
        // This encoder is made only to learn whether the format can be encoded and what it comes
        // out as; it is dropped at the end of the block. SetClientFormat makes the converter that
        // does the work.
        std::unique_ptr<AudioEncoder> probe = e ? e->make(format, &st) : nullptr;
        if (!probe)
            return st == kAudio_DD_CodecLibraryMissingError
                       ? st
                       : OSStatus(kAudioFileUnsupportedDataFormatError);
        w->fileFormat_ = probe->OutputFormat();
        w->encoded_ = true;
    }
    if (layout) {
        // The description count has a meaning only under this tag; for tag and bitmap layouts it
        // is taken as 0.
        const UInt32 n = layout->mChannelLayoutTag == kAudioChannelLayoutTag_UseChannelDescriptions
                             ? layout->mNumberChannelDescriptions
                             : 0;
        // The record's size is only known from its count: a count that is not the file's is
        // refused before anything past the header is read.
        if (n != 0 && n != w->fileFormat_.mChannelsPerFrame)
            return kExtAudioFileError_InvalidChannelMap;
        const auto* bytes = reinterpret_cast<const uint8_t*>(layout);
        // The record varies in length, so it is copied as bytes, with n descriptions.
        w->layoutRecord_.assign(bytes, bytes + DD_AudioChannelLayoutSize(n));
        w->labels_ = LabelsOf(*layout);
        // A layout names every channel or none.
        const UInt32 tagChannels = layout->mChannelLayoutTag & 0xFFFF;
        // A layout tag keeps its channel count in the low 16 bits, so a tag whose labels are
        // unknown can still be checked: a tag ending in 6 is refused for a stereo file. A record
        // with neither labels nor a count passes.
        const bool counted = !w->labels_.empty() || tagChannels != 0;
        const size_t count = w->labels_.empty() ? tagChannels : w->labels_.size();
        if (counted && count != w->fileFormat_.mChannelsPerFrame)
            return kExtAudioFileError_InvalidChannelMap;
    }
    // Channels whose labels the encoder has no place for (a quad into AAC's 4.0, an LFE where
    // its layouts have none) are refused rather than moved into other speakers.
    if (w->encoded_ && !w->labels_.empty()) {
        Placement placement;
        // Only the placement matters here; SetClientFormat asks for the map again when it has a
        // converter to give it to.
        w->EncoderChannelMap(&placement);
        if (placement == Placement::kNoPlace) return kExtAudioFileError_InvalidChannelMap;
    }
    // Everything that can be refused is refused before the path is touched.
    w->container_ = MakeContainerWriter(type, w->fileFormat_, w->labels_, w->layoutRecord_);
    if (!w->container_) return kAudioFileUnsupportedDataFormatError;
    if (OSStatus st = FileSink::Create(path, (flags & kAudioFileFlags_EraseFile) != 0, &w->sink_);
        st != noErr)
        return st;
    // The file exists from here on, so a container that cannot begin has to discard it.
    OSStatus st = w->container_->Begin(*w->sink_);
    if (st != noErr) {
        w->sink_->Discard();
        return st;
    }
    *out = std::move(w);
    return noErr;
}

// The converter is a plain handle and has to be disposed of by hand, unlike the members held by
// unique_ptr. Completing the file is left to Finish, which is not called here.
ExtFileWriter::~ExtFileWriter() {
    if (converter_) AudioConverterDispose(converter_);
}

// Tries the encoder's layouts in their listed order and takes the first that has a place for the
// client's labels. For a client order of L R C and an encoder order of C L R the map is {2, 0, 1}:
// encoder channel 0 takes client channel 2. The in-order map is returned when there is nothing to
// match or nothing matches, and *placement tells the two apart.
std::vector<SInt32> ExtFileWriter::EncoderChannelMap(Placement* placement) const {
    const uint32_t ch = fileFormat_.mChannelsPerFrame;
    std::vector<SInt32> map(ch);
    for (uint32_t i = 0; i < ch; ++i) map[i] = SInt32(i);
    *placement = Placement::kUnplaced;
    const EncoderEntry* e = FindEncoderEntry(fileFormat_.mFormatID);
    if (!e || labels_.size() != ch) return map;
    *placement = Placement::kNoPlace;
    for (AudioChannelLayoutTag tag : e->layoutTags) {
        std::vector<AudioChannelLabel> order;
        // The low 16 bits of the tag are its channel count, so layouts of another size are skipped
        // before any lookup.
        if ((tag & 0xFFFF) != ch || !LabelsOfLayoutTag(tag, &order)) continue;
        std::vector<SInt32> m;
        const Placement p = PlaceChannels(labels_, order, &m);
        if (p == Placement::kNoPlace) continue;
        *placement = p;
        return m;
    }
    return map;
}

// Builds the new converter completely before it replaces the old one, so a refused format leaves
// the previous setup working. Channel count and sample rate must match the file's; only the sample
// format may differ.
OSStatus ExtFileWriter::SetClientFormat(const AudioStreamBasicDescription& format) {
    if (format.mFormatID != kAudioFormatLinearPCM) return kExtAudioFileError_NonPCMClientFormat;
    if (framesWritten_ > 0) return kExtAudioFileError_InvalidOperationOrder;
    PcmSampleLayout l;
    if (!DescribePcm(format, &l) || l.nonInterleaved ||
        format.mChannelsPerFrame != fileFormat_.mChannelsPerFrame ||
        !SameWholeRate(format.mSampleRate, fileFormat_.mSampleRate))
        return kAudioFileUnsupportedDataFormatError;
    AudioConverterRef fresh = nullptr;
    // The comparison is byte for byte. Identical PCM leaves fresh null, which WritePcm takes as
    // the sign to write the client's bytes directly.
    if (encoded_ || std::memcmp(&format, &fileFormat_, sizeof format) != 0) {
        if (OSStatus st = AudioConverterNew(&format, &fileFormat_, &fresh); st != noErr) return st;
    }
    if (encoded_) {
        Placement placement;
        const std::vector<SInt32> map = EncoderChannelMap(&placement);
        AudioConverterSetProperty(fresh, kAudioConverterChannelMap,
                                  UInt32(map.size() * sizeof(SInt32)), map.data());
        // Settings made on the previous converter carry over.
        if (converter_) {
            // A setting the old converter does not report is skipped, leaving the new converter's
            // own value.
            for (AudioConverterPropertyID id :
                 {kAudioCodecPropertyBitRateControlMode, kAudioConverterEncodeBitRate,
                  kAudioCodecPropertySoundQualityForVBR}) {
                UInt32 v = 0, size = sizeof v;
                if (AudioConverterGetProperty(converter_, id, &size, &v) == noErr)
                    AudioConverterSetProperty(fresh, id, sizeof v, &v);
            }
        }
        UInt32 maxPacket = 0, size = sizeof maxPacket;
        AudioConverterGetProperty(fresh, kAudioConverterPropertyMaximumOutputPacketSize, &size,
                                  &maxPacket);
        // Room for 64 packets of the largest size: a maximum of 1536 bytes gives 98304. If the
        // size is not reported it stays 0, and the 1 keeps the buffer from being empty.
        staging_.resize(size_t(kPacketsPerFill) * std::max<UInt32>(maxPacket, 1));
        descriptions_.resize(kPacketsPerFill);
    } else {
        // At least one whole file frame fits, so the room computed in WritePcm cannot come out as
        // 0.
        staging_.resize(std::max<size_t>(kStagingBytes, fileFormat_.mBytesPerFrame));
    }
    // The old converter goes only now, since its settings were read above.
    if (converter_) AudioConverterDispose(converter_);
    converter_ = fresh;
    clientFormat_ = format;
    clientSet_ = true;
    return noErr;
}

OSStatus ExtFileWriter::Write(UInt32 frames, const AudioBufferList* data) {
    if (finished_) return kExtAudioFileError_InvalidOperationOrder;
    // After one failure the file may hold part of a block, so later blocks are refused with the
    // same error.
    if (failure_ != noErr) return failure_;
    if (!clientSet_) return kExtAudioFileError_NonPCMClientFormat;
    if (frames == 0) return noErr;
    const UInt32 bpf = clientFormat_.mBytesPerFrame;
    // Dividing the byte size avoids a 32-bit overflow: 0x40000000 frames of 4 bytes would multiply
    // to 0 and pass. It also bounds the byte counts computed from frames further on.
    if (!data || data->mNumberBuffers != 1 || !data->mBuffers[0].mData ||
        data->mBuffers[0].mDataByteSize / bpf < frames)
        return kAudio_ParamError;
    const auto* p = static_cast<const uint8_t*>(data->mBuffers[0].mData);
    const OSStatus st = encoded_ ? WriteEncoded(p, frames, false) : WritePcm(p, frames);
    // The frame count is not advanced for a failed block, even if some of it was written.
    if (st != noErr) return failure_ = st;
    framesWritten_ += frames;
    return noErr;
}

OSStatus ExtFileWriter::WritePcm(const uint8_t* data, UInt32 frames) {
    if (!converter_)
        return container_->WritePackets(*sink_, data, frames * clientFormat_.mBytesPerFrame,
                                        nullptr, frames);
    ClientInput in{data, frames, clientFormat_.mBytesPerFrame, clientFormat_.mChannelsPerFrame,
                   false};
    // Whole file frames that fit in staging: 262144 bytes hold 65536 frames of 4 bytes.
    const UInt32 room = UInt32(staging_.size() / fileFormat_.mBytesPerFrame);
    while (in.frames > 0) {
        // n goes in as the frames wanted and comes back as the frames produced; the buffer list is
        // rebuilt each round because its byte size is overwritten too.
        UInt32 n = std::min(room, in.frames);
        AudioBufferList out{
            1, {{fileFormat_.mChannelsPerFrame, n * fileFormat_.mBytesPerFrame, staging_.data()}}};
        OSStatus st =
            AudioConverterFillComplexBuffer(converter_, ServeClient, &in, &n, &out, nullptr);
        if (st != noErr && st != kInputExhausted) return st;
        // No output while input remains would make the loop spin or lose frames, so it is an
        // error.
        if (n == 0) return kAudioConverterErr_UnspecifiedError;
        if ((st = container_->WritePackets(*sink_, staging_.data(), out.mBuffers[0].mDataByteSize,
                                           nullptr, n)) != noErr)
            return st;
    }
    return noErr;
}

OSStatus ExtFileWriter::WriteEncoded(const uint8_t* data, UInt32 frames, bool end) {
    // Done once, before the first packets are written, and the bit rate is read only if the mode
    // is constant.
    if (!rateTold_) {
        // The settings are the converter's from the first block on: a constant rate, for
        // containers that describe it.
        rateTold_ = true;
        UInt32 mode = 0, rate = 0, size = sizeof mode;
        if (AudioConverterGetProperty(converter_, kAudioCodecPropertyBitRateControlMode, &size,
                                      &mode) == noErr &&
            mode == kAudioCodecBitRateControlMode_Constant &&
            AudioConverterGetProperty(converter_, kAudioConverterEncodeBitRate, &size, &rate) ==
                noErr)
            container_->SetConstantBitRate(rate);
    }
    ClientInput in{data, frames, clientFormat_.mBytesPerFrame, clientFormat_.mChannelsPerFrame,
                   end};
    while (true) {
        // A drain that yields exactly 64 packets goes round again, and the short fill after it
        // ends the loop.
        UInt32 n = kPacketsPerFill;
        AudioBufferList out{
            1, {{fileFormat_.mChannelsPerFrame, UInt32(staging_.size()), staging_.data()}}};
        const OSStatus st = AudioConverterFillComplexBuffer(converter_, ServeClient, &in, &n, &out,
                                                            descriptions_.data());
        if (st != noErr && st != kInputExhausted) return st;
        // A block too small to complete a packet gives none; its frames wait in the converter for
        // the next call.
        if (n > 0) {
            if (OSStatus w =
                    container_->WritePackets(*sink_, staging_.data(), out.mBuffers[0].mDataByteSize,
                                             descriptions_.data(), n);
                w != noErr)
                return w;
        }
        // Every frame taken and every whole block's packets written; or the stream is done.
        if (st == kInputExhausted || n < kPacketsPerFill) return noErr;
    }
}

OSStatus ExtFileWriter::Finish() {
    if (finished_) return noErr;
    // Set before the work, so a second call returns noErr without touching the file, even if the
    // first one failed.
    finished_ = true;
    OSStatus st = failure_;
    // Draining is skipped after a failed write, and when no client format was ever set there is no
    // converter to drain.
    if (st == noErr && encoded_ && converter_) st = WriteEncoded(nullptr, 0, true);
    // What reached the file is completed whatever happened before.
    const OSStatus done = container_->Finish(*sink_);
    const OSStatus closed = sink_->Close();
    // The earliest error wins: writing or draining, then completing the container, then closing.
    if (st == noErr) st = done;
    if (st == noErr) st = closed;
    return st;
}

}  // namespace ddat
