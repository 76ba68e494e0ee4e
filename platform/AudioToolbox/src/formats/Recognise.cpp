#include "formats/Recognise.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace ddat {
namespace {

// Frames that must follow one another for a stream to be taken.
uint32_t RequiredRun(EsKind kind) {
    switch (kind) {
        case EsKind::kMpegAudio:
        case EsKind::kAdts:
            return 4;
        default:
            return 3;
    }
}

// Junk before the first frame that is tolerated (a stream cut out of a longer one), for the
// formats whose streams are commonly cut that way.
constexpr uint64_t kMaxLeadingJunk = 4096;
constexpr uint32_t kRunAfterJunk = 8;

bool HasSystemStartCode(const uint8_t* p, size_t n) {
    for (size_t i = 0; i + 3 < n; ++i) {
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1 && (p[i + 3] >= 0xB9 || p[i + 3] == 0xB3))
            return true;
    }
    return false;
}

bool Tag4(const uint8_t* p, size_t size, size_t at, const char* tag) {
    return size >= at + 4 && std::memcmp(p + at, tag, 4) == 0;
}

}  // namespace

bool LooksLikeContainer(const uint8_t* p, size_t size) {
    static const char* const kAtStart[] = {"RIFF", "RF64", "BW64", "FORM", "caff",   "OggS",
                                           "MThd", "wvpk", "MAC ", ".snd", "FLV\x01"};
    for (const char* t : kAtStart)
        if (Tag4(p, size, 0, t)) return true;
    if (size >= 4 && p[0] == 0x1A && p[1] == 0x45 && p[2] == 0xDF && p[3] == 0xA3) return true;
    static const char* const kBoxes[] = {"ftyp", "moov", "mdat", "wide", "free", "skip", "pnot"};
    for (const char* t : kBoxes)
        if (Tag4(p, size, 4, t)) return true;
    // Transport streams: 188-byte packets, or 192 with a 4-byte prefix.
    if (size > 188 && p[0] == 0x47 && p[188] == 0x47) return true;
    if (size > 196 && p[4] == 0x47 && p[196] == 0x47) return true;
    // Program streams and other MPEG system/video streams.
    if (size >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 1 && (p[3] >= 0xB9 || p[3] == 0xB3))
        return true;
    return false;
}

EsRecognition RecogniseElementaryStream(const uint8_t* data, size_t size, bool whole) {
    EsRecognition result;
    if (size == 0 || LooksLikeContainer(data, size)) return result;
    if (size > kRecognitionPrefix) {
        size = kRecognitionPrefix;
        whole = false;
    }
    static constexpr EsKind kKinds[] = {EsKind::kFlac, EsKind::kAmr, EsKind::kMpegAudio,
                                        EsKind::kAdts, EsKind::kAc3};
    std::vector<EsPacket> packets;
    for (EsKind kind : kKinds) {
        EsScanner s(kind);
        packets.clear();
        s.Scan(data, size, whole, packets);
        if (!s.HasInfo()) continue;
        if (kind == EsKind::kFlac) {
            // The magic and a valid STREAMINFO decide; a first frame must follow it.
            if (s.LeadingJunkBytes() != 0 || packets.empty()) continue;
        } else {
            const uint32_t run = s.InitialRunFrames();
            const uint64_t junk = s.LeadingJunkBytes();
            bool ok;
            if (junk == 0 || s.LeadingJunkIsZero()) {
                ok = run >= RequiredRun(kind) || (whole && run >= 2 && !s.InitialRunBroken());
            } else {
                const bool cutStream = kind == EsKind::kMpegAudio || kind == EsKind::kAdts;
                ok = cutStream && junk <= kMaxLeadingJunk &&
                     !HasSystemStartCode(data, static_cast<size_t>(junk) + 3) &&
                     (run >= kRunAfterJunk || (whole && run >= 4 && !s.InitialRunBroken()));
            }
            if (!ok) continue;
        }
        result.kind = kind;
        result.info = s.Info();
        result.framesSeen = s.InitialRunFrames();
        return result;
    }
    return result;
}

}  // namespace ddat
