#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "containers/es/EsReader.h"
#include "containers/es/EsReaders.h"
#include "core/Bytes.h"
#include "formats/Flac.h"
#include "formats/FrameRun.h"
#include "formats/Recognise.h"
#include "formats/Tags.h"

namespace ddat {
namespace {

// File types, and the data-format codes the demuxers pass as type hints for such streams.
constexpr AudioFileTypeID kEsTypes[] = {
    kAudioFileMP1Type,      kAudioFileMP2Type,      kAudioFileMP3Type,
    kAudioFileAAC_ADTSType, kAudioFileAC3Type,      kAudioFileAMRType,
    kAudioFileFLACType,     kAudioFormatMPEGLayer1, kAudioFormatMPEGLayer2,
    kAudioFormatMPEGLayer3, kAudioFormatMPEG4AAC,   kAudioFormatEnhancedAC3,
    kAudioFormatAMR,        kAudioFormatAMR_WB,     kAudioFileLATMInLOASType,
};

// "fLaC" and a STREAMINFO block: FLAC, whatever metadata follows (pictures can take more
// than the prefix before the first frame).
bool IsFlacStart(std::span<const uint8_t> p) {
    if (p.size() < 8 + kFlacStreamInfoSize || std::memcmp(p.data(), "fLaC", 4) != 0) return false;
    FlacStreamInfo info;
    return (p[4] & 0x7F) == 0 && ParseFlacStreamInfo(p.data() + 8, kFlacStreamInfoSize, info);
}

// What the bytes after the leading tags are, or kNone.
EsKind Recognise(std::span<const uint8_t> p, bool whole) {
    const uint64_t tags = LeadingTagBytes(p.data(), p.size());
    if (tags < p.size() && IsFlacStart(p.subspan(size_t(tags)))) return EsKind::kFlac;
    return RecogniseElementaryStream(p.data(), p.size(), whole).kind;
}

// The elementary-stream kind a type hint (a file type, a demuxer's data format, or the
// file type of the file's name) says, or kNone.
EsKind HintedKind(AudioFileTypeID hint) {
    switch (hint) {
        case kAudioFileMP1Type:
        case kAudioFileMP2Type:
        case kAudioFileMP3Type:
        case kAudioFormatMPEGLayer1:
        case kAudioFormatMPEGLayer2:
        case kAudioFormatMPEGLayer3:
            return EsKind::kMpegAudio;
        case kAudioFileAAC_ADTSType:
        case kAudioFormatMPEG4AAC:
            return EsKind::kAdts;
        case kAudioFileAC3Type:
        case kAudioFormatEnhancedAC3:
            return EsKind::kAc3;
        default:
            return EsKind::kNone;
    }
}

bool ProbeEs(std::span<const uint8_t> prefix, AudioFileTypeID hint) {
    if (prefix.empty() || LooksLikeContainer(prefix.data(), prefix.size())) return false;
    const bool whole = prefix.size() < kOpenPrefixBytes;
    // A tag larger than the prefix: what follows it is looked at in the open.
    const uint64_t tags = LeadingTagBytes(prefix.data(), prefix.size());
    if (tags >= prefix.size()) return !whole;
    if (Recognise(prefix, whole) != EsKind::kNone) return true;
    // MPEG audio behind junk is searched for further in; a short stream is taken by its name.
    return !whole || HintedKind(hint) != EsKind::kNone;
}

// The first run of frames behind junk (or, for a stream the hint names, a frame or two):
// MPEG audio always, ADTS and AC-3 only when the hint names them, so that multiplexes are
// never taken for elementary streams.
EsKind FindRun(std::span<const uint8_t> bytes, bool whole, AudioFileTypeID hint, size_t* start) {
    const EsKind hinted = HintedKind(hint);
    for (EsKind kind : {EsKind::kMpegAudio, EsKind::kAdts, EsKind::kAc3}) {
        const bool named = kind == hinted;
        if (!named && kind != EsKind::kMpegAudio) continue;
        // A long run wins over a stray pair before it; a named stream may be as short as two.
        uint32_t need = kRunAfterJunk;
        FrameRun run = FindFrameRun(kind, bytes.data(), bytes.size(), whole, need);
        if (!run.found && named)
            run = FindFrameRun(kind, bytes.data(), bytes.size(), whole, need = 2);
        if (!run.found) continue;
        // A single frame counts only as the whole of a named stream.
        if (run.frames < need && !(named && run.toEnd && run.offset == 0)) continue;
        if (HasSystemStartCode(bytes.data(), std::min(bytes.size(), run.offset + 3))) continue;
        *start = run.offset;
        return kind;
    }
    return EsKind::kNone;
}

// MPEG audio starts where frames first chain four in a row: a pair of stray frames before
// it (whose parameters the scan would otherwise lock on to) is junk.
int64_t MpegStart(std::span<const uint8_t> p, uint64_t tags, bool whole, EsKind kind) {
    if (kind != EsKind::kMpegAudio || tags >= p.size()) return int64_t(tags);
    const FrameRun run = FindFrameRun(kind, p.data() + tags, p.size() - size_t(tags), whole, 4);
    return int64_t(tags + (run.found ? run.offset : 0));
}

std::unique_ptr<Container> OpenEs(ByteSource& source, std::span<const uint8_t> prefix,
                                  AudioFileTypeID hint, Refusal* refusal) {
    refusal->status = kAudioFileUnsupportedFileTypeError;
    const bool whole = prefix.size() < kOpenPrefixBytes;
    const uint64_t tags = LeadingTagBytes(prefix.data(), prefix.size());
    EsKind kind = tags < prefix.size() ? Recognise(prefix, whole) : EsKind::kNone;
    if (kind == EsKind::kLoas && source.IsSequential()) {
        refusal->Set(kAudioFileUnsupportedDataFormatError, "a stream read in order is not unpacked",
                     "LOAS");
        return nullptr;
    }
    if (kind != EsKind::kNone) {
        if (source.IsSequential()) return OpenEsStream(source, prefix, kind, whole, refusal);
        return OpenEsFile(source, kind, EsRange{MpegStart(prefix, tags, whole, kind)}, refusal);
    }
    // The stream begins somewhere after the tags: looked for in the first megabyte (a
    // sequential stream is not read beyond its prefix at open).
    std::vector<uint8_t> after;
    bool afterWhole = whole;
    if (!source.IsSequential()) {
        after.resize(kFrameRunSearchBytes);
        uint32_t got = 0;
        if (OSStatus st = source.Read(int64_t(tags), uint32_t(after.size()), after.data(), &got);
            st != noErr) {
            refusal->status = st;
            return nullptr;
        }
        after.resize(got);
        afterWhole = got < kFrameRunSearchBytes;
        kind = Recognise(after, afterWhole);
    } else if (tags < prefix.size()) {
        after.assign(prefix.begin() + long(tags), prefix.end());
    }
    size_t start = 0;
    if (kind == EsKind::kMpegAudio) start = size_t(MpegStart(after, 0, afterWhole, kind));
    if (kind == EsKind::kNone) kind = FindRun(after, afterWhole, hint, &start);
    if (kind == EsKind::kNone) {
        // The recognition's own words, which name no kind.
        refusal->Set(kAudioFileUnsupportedFileTypeError,
                     tags < prefix.size()
                         ? UnrecognisedReason(prefix.data() + tags, prefix.size() - tags, whole)
                         : "recognition: tags of " + std::to_string(tags) +
                               " bytes, then no stream this platform reads",
                     "");
        return nullptr;
    }
    if (source.IsSequential()) return OpenEsStream(source, prefix, kind, whole, refusal);
    return OpenEsFile(source, kind, EsRange{int64_t(tags + start)}, refusal);
}

}  // namespace

const ContainerKind kElementaryStreamKind{"elementary stream", kEsTypes, ProbeEs, OpenEs};

}  // namespace ddat
