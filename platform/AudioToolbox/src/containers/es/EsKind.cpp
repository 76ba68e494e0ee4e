#include <cstring>
#include <string>
#include <vector>

#include "containers/es/EsReader.h"
#include "containers/es/EsReaders.h"
#include "core/Bytes.h"
#include "formats/Flac.h"
#include "formats/Recognise.h"
#include "formats/Tags.h"

namespace ddat {
namespace {

// File types, and the data-format codes the demuxers pass as type hints for such streams.
constexpr AudioFileTypeID kEsTypes[] = {
    kAudioFileMP1Type,      kAudioFileMP2Type,      kAudioFileMP3Type,    kAudioFileAAC_ADTSType,
    kAudioFileAC3Type,      kAudioFileAMRType,      kAudioFileFLACType,   kAudioFormatMPEGLayer1,
    kAudioFormatMPEGLayer2, kAudioFormatMPEGLayer3, kAudioFormatMPEG4AAC, kAudioFormatEnhancedAC3,
    kAudioFormatAMR,        kAudioFormatAMR_WB,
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

bool ProbeEs(std::span<const uint8_t> prefix, AudioFileTypeID) {
    if (prefix.empty() || LooksLikeContainer(prefix.data(), prefix.size())) return false;
    const bool whole = prefix.size() < kOpenPrefixBytes;
    // A tag larger than the prefix: what follows it is looked at in the open.
    const uint64_t tags = LeadingTagBytes(prefix.data(), prefix.size());
    if (tags >= prefix.size()) return !whole;
    return Recognise(prefix, whole) != EsKind::kNone;
}

std::unique_ptr<ContainerReader> OpenEs(ByteSource& source, std::span<const uint8_t> prefix,
                                        OSStatus* status, std::string* reason) {
    *status = kAudioFileUnsupportedFileTypeError;
    const bool whole = prefix.size() < kOpenPrefixBytes;
    const uint64_t tags = LeadingTagBytes(prefix.data(), prefix.size());
    EsKind kind = EsKind::kNone;
    if (tags < prefix.size()) {
        kind = Recognise(prefix, whole);
    } else if (!source.IsSequential()) {
        // The stream begins after the tags (a stream is not read beyond its prefix at open).
        std::vector<uint8_t> after(kOpenPrefixBytes);
        uint32_t got = 0;
        if (OSStatus st = source.Read(int64_t(tags), kOpenPrefixBytes, after.data(), &got);
            st != noErr) {
            *status = st;
            return nullptr;
        }
        after.resize(got);
        kind = Recognise(after, got < kOpenPrefixBytes);
    }
    if (kind == EsKind::kNone) {
        *reason = tags < prefix.size()
                      ? UnrecognisedReason(prefix.data() + tags, prefix.size() - tags, whole)
                      : "recognition: tags of " + std::to_string(tags) +
                            " bytes, then no stream this platform reads";
        return nullptr;
    }
    if (source.IsSequential()) return OpenEsStream(source, prefix, kind, whole, status, reason);
    return OpenEsFile(source, kind, status, reason);
}

}  // namespace

const ContainerKind kElementaryStreamKind{"elementary stream", kEsTypes, ProbeEs, OpenEs};

}  // namespace ddat
