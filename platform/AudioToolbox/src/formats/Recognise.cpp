/*
 * Decides which elementary stream some bytes hold, or words the reason why none was found.
 * RecogniseElementaryStream turns known containers away first, then runs a fresh EsScanner for
 * each kind in a fixed order and takes the first that passes. Kinds that find frames but too short
 * a run leave a trace in the nearest fields, which UnrecognisedReason puts into its message. No
 * state is shared between calls.
 */
#include "formats/Recognise.h"

#include <algorithm>
#include <cstring>
#include <string>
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

}  // namespace

// Matches 00 00 01 followed by B3 (a video sequence header) or by B9 and above (system and stream
// codes). Fewer than four bytes never match.
bool HasSystemStartCode(const uint8_t* p, size_t n) {
    for (size_t i = 0; i + 3 < n; ++i) {
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1 && (p[i + 3] >= 0xB9 || p[i + 3] == 0xB3))
            return true;
    }
    return false;
}

namespace {

bool Tag4(const uint8_t* p, size_t size, size_t at, const char* tag) {
    return size >= at + 4 && std::memcmp(p + at, tag, 4) == 0;
}

}  // namespace

const char* ContainerSignature(const uint8_t* p, size_t size) {
    static const struct {
        const char* tag;
        const char* name;
    } kAtStart[] = {
        {"RIFF", "a RIFF file"}, {"RF64", "an RF64 file"},   {"BW64", "a BW64 file"},
        {"FORM", "an IFF file"}, {"caff", "a CAF file"},     {"OggS", "an Ogg stream"},
        {"MThd", "a MIDI file"}, {"wvpk", "a WavPack file"}, {"MAC ", "an APE file"},
        {".snd", "an AU file"},  {"FLV\x01", "an FLV file"}, {"\x30\x26\xB2\x75", "an ASF file"}};
    for (const auto& t : kAtStart)
        if (Tag4(p, size, 0, t.tag)) return t.name;
    if (size >= 4 && p[0] == 0x1A && p[1] == 0x45 && p[2] == 0xDF && p[3] == 0xA3)
        return "a Matroska file";
    // An MPEG-4 box starts with a 4-byte size, so its type is compared at offset 4.
    static const char* const kBoxes[] = {"ftyp", "moov", "mdat", "wide", "free", "skip", "pnot"};
    for (const char* t : kBoxes)
        if (Tag4(p, size, 4, t)) return "an MPEG-4 file";
    // Transport streams: 188-byte packets, or 192 with a 4-byte prefix.
    if (size > 188 && p[0] == 0x47 && p[188] == 0x47) return "an MPEG-2 transport stream";
    if (size > 196 && p[4] == 0x47 && p[196] == 0x47) return "an MPEG-2 transport stream";
    // Program streams and other MPEG system/video streams.
    if (size >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 1 && (p[3] >= 0xB9 || p[3] == 0xB3))
        return "an MPEG program or video stream";
    return nullptr;
}

bool LooksLikeContainer(const uint8_t* p, size_t size) {
    return ContainerSignature(p, size) != nullptr;
}

const char* EsKindName(EsKind kind) {
    switch (kind) {
        case EsKind::kMpegAudio:
            return "MPEG audio";
        case EsKind::kAdts:
            return "ADTS";
        case EsKind::kAc3:
            return "AC-3";
        case EsKind::kAmr:
            return "AMR";
        case EsKind::kFlac:
            return "FLAC";
        case EsKind::kLoas:
            return "LOAS";
        case EsKind::kNone:
            break;
    }
    return "no stream";
}

std::string UnrecognisedReason(const uint8_t* data, size_t size, bool whole) {
    if (size == 0) return "recognition: the file is empty";
    // The container test comes first because recognition returns an empty result for a container,
    // and its name would be lost.
    if (const char* name = ContainerSignature(data, size))
        return std::string("recognition: ") + name + ", which no reader here opens";
    // This repeats the whole scan. It is meant for bytes that were not recognised: a recognised
    // stream has no nearest kind and would get the last message.
    const EsRecognition r = RecogniseElementaryStream(data, size, whole);
    if (r.nearest != EsKind::kNone)
        return std::string("recognition: ") + EsKindName(r.nearest) + " frames, but " +
               std::to_string(r.nearestRun) + " in a row where " + std::to_string(r.nearestNeeded) +
               " are needed";
    return "recognition: the first " + std::to_string(size) +
           " bytes are no container or stream this platform reads";
}

EsRecognition RecogniseElementaryStream(const uint8_t* data, size_t size, bool whole) {
    EsRecognition result;
    if (size == 0 || LooksLikeContainer(data, size)) return result;
    if (size > kRecognitionPrefix) {
        // After the cut the data ends mid-stream, so the allowances for short whole streams below
        // must not apply.
        size = kRecognitionPrefix;
        whole = false;
    }
    // The order matters: when bytes would pass for two kinds, the earlier one wins and later ones
    // are not scanned.
    static constexpr EsKind kKinds[] = {EsKind::kFlac, EsKind::kAmr, EsKind::kMpegAudio,
                                        EsKind::kAdts, EsKind::kAc3, EsKind::kLoas};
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
            uint32_t needed = RequiredRun(kind);
            // Leading zeros are treated as no junk at all, with no limit on their length here.
            if (junk == 0 || s.LeadingJunkIsZero()) {
                // A short but complete stream passes with two frames, provided its run was not
                // broken.
                ok = run >= needed || (whole && run >= 2 && !s.InitialRunBroken());
            } else {
                const bool cutStream = kind == EsKind::kMpegAudio || kind == EsKind::kAdts;
                needed = kRunAfterJunk;
                // Other junk is accepted only for MPEG audio and ADTS. The three extra bytes let a
                // start code that begins on the last junk byte be seen: with 10 bytes of junk, 13
                // are searched and the last start tried is offset 9.
                ok = cutStream && junk <= kMaxLeadingJunk &&
                     !HasSystemStartCode(data, static_cast<size_t>(junk) + 3) &&
                     (run >= kRunAfterJunk || (whole && run >= 4 && !s.InitialRunBroken()));
            }
            if (!ok) {
                // The first kind to fail this way is kept, even if a later one has a longer run.
                if (result.nearest == EsKind::kNone) {
                    result.nearest = kind;
                    result.nearestRun = run;
                    result.nearestNeeded = needed;
                }
                continue;
            }
        }
        // Starting afresh drops the nearest fields left by a kind that failed earlier.
        result = EsRecognition{};
        result.kind = kind;
        result.info = s.Info();
        result.framesSeen = s.InitialRunFrames();
        return result;
    }
    return result;
}

}  // namespace ddat
