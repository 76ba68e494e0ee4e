#include "containers/mp4/Mp4Boxes.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <string>

#include "core/ByteCursor.h"

namespace ddat {
namespace {

// Samples a fixed-size table may claim when the source's size is unknown (a day of AAC).
constexpr uint64_t kMaxSamplesOfUnknownSource = uint64_t(1) << 22;

// A table box (version and flags, header - 8 other bytes, the count): a cursor on its entries
// and their count, if `entryBytes` times the count fits.
bool OpenTable(std::span<const uint8_t> body, size_t header, size_t entryBytes, ByteCursor* c,
               uint32_t* n) {
    *c = ByteCursor(body);
    uint32_t count = 0;
    if (!c->Skip(header - 4) || !c->BE32(&count) || count > c->Remaining() / entryBytes)
        return false;
    *n = count;
    return true;
}

// Looks for the codec boxes among `children`, also inside QuickTime's 'wave' box.
void TakeCodecBoxes(std::span<const uint8_t> children, Mp4SampleEntry* e, int depth) {
    for (const Mp4Box& b : Mp4Children(children)) {
        if (b.body.size() < 4) continue;
        switch (b.type) {
            case Fcc("esds"):
                if (e->esds.empty()) e->esds = b.body.subspan(4);
                break;
            case Fcc("alac"):
                if (e->alac.empty() && b.body.size() >= 28) e->alac = b.body.subspan(4);
                break;
            case Fcc("dfLa"):
                if (e->dfla.empty()) e->dfla = b.body;
                break;
            case Fcc("chan"):
                if (e->chan.empty()) e->chan = b.body.subspan(4);
                break;
            case Fcc("wave"):
                if (depth < 2) TakeCodecBoxes(b.body, e, depth + 1);
                break;
            default:
                break;
        }
    }
}

}  // namespace

bool ReadMp4BoxHeader(ByteCursor& c, Mp4BoxHeader* h) {
    ByteCursor at = c;
    uint32_t size32 = 0;
    Mp4BoxHeader read;
    if (!at.BE32(&size32) || !at.FourCC(&read.type)) return false;
    read.size = size32;
    if (size32 == 1) {
        if (!at.BE64(&read.size)) return false;
        read.bytes = 16;
    }
    *h = read;
    c = at;
    return true;
}

std::vector<Mp4Box> Mp4Children(std::span<const uint8_t> data) {
    std::vector<Mp4Box> boxes;
    ByteCursor c(data);
    while (true) {
        const size_t left = c.Remaining();  // the box's header included
        Mp4BoxHeader h;
        if (!ReadMp4BoxHeader(c, &h)) break;
        const uint32_t type = h.type;
        const size_t header = h.bytes;
        uint64_t size = h.size == 0 ? left : h.size;
        if (size < header) break;
        const bool cut = size > left;
        if (cut) size = left;
        std::span<const uint8_t> body;
        if (!c.Bytes(size_t(size) - header, &body)) break;
        boxes.push_back(Mp4Box{type, body});
        if (cut) break;
    }
    return boxes;
}

std::optional<Mp4Box> Mp4Child(std::span<const uint8_t> data, uint32_t type) {
    for (const Mp4Box& b : Mp4Children(data))
        if (b.type == type) return b;
    return std::nullopt;
}

std::optional<Mp4Box> Mp4Find(std::span<const uint8_t> data, std::span<const uint32_t> path) {
    std::optional<Mp4Box> box;
    for (uint32_t type : path) {
        box = Mp4Child(data, type);
        if (!box) return std::nullopt;
        data = box->body;
        // 'meta' is a full box in ISO files (version and flags first), a plain one in QuickTime.
        if (type == Fcc("meta") && data.size() >= 12 && LoadBE32(data.data()) == 0)
            data = data.subspan(4);
    }
    return box;
}

bool ParseMp4SampleEntry(std::span<const uint8_t> stsd, Mp4SampleEntry* e) {
    ByteCursor c(stsd);
    uint32_t count = 0;
    if (!c.Skip(4) || !c.BE32(&count) || count == 0) return false;
    const std::vector<Mp4Box> entries = Mp4Children(stsd.subspan(8));
    if (entries.empty()) return false;
    const Mp4Box& entry = entries.front();
    // Reserved and data reference (8), version (2), revision and vendor (6), channels (2),
    // sample size, compression id and packet size (6), rate as 16.16 (4): 28 bytes.
    ByteCursor b(entry.body);
    uint16_t version = 0, channels = 0;
    uint32_t rate1616 = 0;
    if (!b.Skip(8) || !b.BE16(&version) || !b.Skip(6) || !b.BE16(&channels) || !b.Skip(6) ||
        !b.BE32(&rate1616))
        return false;
    *e = Mp4SampleEntry{};
    e->type = entry.type;
    e->channels = channels;
    e->sampleRate = rate1616 / 65536.0;
    if (version == 1) {
        // Samples per packet, bytes per packet, per frame and per sample.
        if (!b.Skip(16)) return false;
    } else if (version == 2) {
        // Size of the struct (4), rate as f64, channels, then 20 bytes of sample layout.
        double rate = 0;
        uint32_t channels32 = 0;
        if (!b.Skip(4) || !b.BEFloat64(&rate) || !b.BE32(&channels32) || !b.Skip(20)) return false;
        e->sampleRate = rate;
        e->channels = channels32;
    }
    TakeCodecBoxes(b.Rest(), e, 0);
    return true;
}

bool ParseMp4SampleTable(std::span<const uint8_t> stbl, int64_t sourceSize, Mp4SampleTable* t) {
    *t = Mp4SampleTable{};
    uint32_t n = 0;
    if (auto stts = Mp4Child(stbl, Fcc("stts"))) {
        ByteCursor c;
        if (!OpenTable(stts->body, 8, 8, &c, &n)) return false;
        for (uint32_t i = 0; i < n; ++i) {
            Mp4SampleTable::Delta d{};
            if (!c.BE32(&d.count) || !c.BE32(&d.delta)) return false;
            t->durations.push_back(d);
        }
    }
    if (auto stsc = Mp4Child(stbl, Fcc("stsc"))) {
        ByteCursor c;
        if (!OpenTable(stsc->body, 8, 12, &c, &n)) return false;
        for (uint32_t i = 0; i < n; ++i) {
            Mp4SampleTable::Run r{};
            // The sample description index is not needed.
            if (!c.BE32(&r.firstChunk) || !c.BE32(&r.samplesPerChunk) || !c.Skip(4)) return false;
            t->chunkRuns.push_back(r);
        }
    }
    if (auto stsz = Mp4Child(stbl, Fcc("stsz"))) {
        ByteCursor c(stsz->body);
        uint32_t fixed = 0, count = 0;
        if (!c.Skip(4) || !c.BE32(&fixed) || !c.BE32(&count)) return false;
        if (fixed != 0) {
            // Every sample the same size: only the count is given (at most what stts says, and
            // no more than the source holds: a damaged count must not become gigabytes).
            uint64_t timed = 0;
            for (const auto& d : t->durations) timed += d.count;
            const uint64_t room =
                sourceSize >= 0 ? uint64_t(sourceSize) / fixed : kMaxSamplesOfUnknownSource;
            t->sizes.assign(size_t(std::min<uint64_t>({count, timed, room})), fixed);
        } else {
            if (!OpenTable(stsz->body, 12, 4, &c, &n)) return false;
            // The table fits (OpenTable checked): read straight from it.
            const uint8_t* p = c.Rest().data();
            t->sizes.resize(n);
            for (uint32_t i = 0; i < n; ++i) t->sizes[i] = LoadBE32(p + 4 * size_t(i));
        }
    } else if (auto stz2 = Mp4Child(stbl, Fcc("stz2"))) {
        ByteCursor c(stz2->body);
        uint8_t bits = 0;
        uint32_t count = 0;
        if (!c.Skip(7) || !c.U8(&bits) || !c.BE32(&count)) return false;
        if (bits != 4 && bits != 8 && bits != 16) return false;
        if (count > c.Remaining() * 8 / bits) return false;
        t->sizes.resize(count);
        const std::span<const uint8_t> p = c.Rest();
        for (uint32_t i = 0; i < count; ++i) {
            if (bits == 16)
                t->sizes[i] = LoadBE16(p.data() + 2 * size_t(i));
            else if (bits == 8)
                t->sizes[i] = p[i];
            else
                t->sizes[i] = (i % 2 == 0) ? p[i / 2] >> 4 : p[i / 2] & 0x0F;
        }
    }
    // Chunk offsets of 32 bits ('stco') or 64 ('co64').
    const auto stco = Mp4Child(stbl, Fcc("stco"));
    const auto co64 = stco ? std::nullopt : Mp4Child(stbl, Fcc("co64"));
    if (stco || co64) {
        const bool wide = !stco;
        ByteCursor c;
        if (!OpenTable((wide ? co64 : stco)->body, 8, wide ? 8 : 4, &c, &n)) return false;
        for (uint32_t i = 0; i < n; ++i) {
            uint64_t offset = 0;
            uint32_t narrow = 0;
            if (wide ? !c.BE64(&offset) : !c.BE32(&narrow)) return false;
            t->chunkOffsets.push_back(wide ? offset : narrow);
        }
    }
    return true;
}

bool ParseMp4EditList(std::span<const uint8_t> elst, std::vector<Mp4Edit>* edits) {
    edits->clear();
    if (elst.size() < 8) return false;
    const bool wide = elst[0] == 1;
    const size_t entry = wide ? 20 : 12;
    uint32_t n = 0;
    ByteCursor c;
    if (!OpenTable(elst, 8, entry, &c, &n)) return false;
    for (uint32_t i = 0; i < n; ++i) {
        Mp4Edit e;
        // Each entry ends with the media rate (16.16), which is not needed.
        if (wide) {
            uint64_t time = 0;
            if (!c.BE64(&e.duration) || !c.BE64(&time) || !c.Skip(4)) return false;
            e.mediaTime = int64_t(time);
        } else {
            uint32_t duration = 0, time = 0;
            if (!c.BE32(&duration) || !c.BE32(&time) || !c.Skip(4)) return false;
            e.duration = duration;
            e.mediaTime = int32_t(time);
        }
        edits->push_back(e);
    }
    return true;
}

bool ParseMp4Header(std::span<const uint8_t> box, uint32_t* timescale, uint64_t* duration) {
    // Version and flags, creation and modification times (64 or 32 bits each), the timescale
    // and the duration.
    ByteCursor c(box);
    uint8_t version = 0;
    if (!c.U8(&version) || !c.Skip(3)) return false;
    if (version == 1) {
        if (!c.Skip(16) || !c.BE32(timescale) || !c.BE64(duration)) return false;
    } else {
        uint32_t d = 0;
        if (!c.Skip(8) || !c.BE32(timescale) || !c.BE32(&d)) return false;
        *duration = d;
    }
    return *timescale != 0;
}

uint32_t Mp4HandlerType(std::span<const uint8_t> hdlr) {
    // Version and flags, the predefined field, the handler type.
    ByteCursor c(hdlr);
    uint32_t type = 0;
    return c.Skip(8) && c.FourCC(&type) ? type : 0;
}

Mp4TrackHeader ParseMp4TrackHeader(std::span<const uint8_t> trak) {
    Mp4TrackHeader h;
    const auto tkhd = Mp4Child(trak, Fcc("tkhd"));
    if (!tkhd) return h;
    ByteCursor c(tkhd->body);
    uint32_t versionAndFlags = 0;
    if (c.BE32(&versionAndFlags)) h.enabled = (versionAndFlags & 1) != 0;
    return h;
}

namespace {

// QuickTime's Macintosh language codes (below 0x400), as ISO 639-2/T.
constexpr const char* kMacLanguages[] = {
    "eng", "fra", "deu", "ita", "nld", "swe", "spa", "dan", "por", "nor", "heb", "jpn",
    "ara", "fin", "ell", "isl", "mlt", "tur", "hrv", "zho", "urd", "hin", "tha", "kor",
    "lit", "pol", "hun", "est", "lav", "sme", "fao", "fas", "rus", "zho", "nld", "gle",
    "sqi", "ron", "ces", "slk", "slv", "yid", "srp", "mkd", "bul", "ukr", "bel", "uzb",
    "kaz", "aze", "aze", "hye", "kat", "ron", "kir", "tgk", "tuk", "mon", "mon", "pus",
    "kur", "kas", "snd", "bod", "nep", "san", "mar", "ben", "asm", "guj", "pan", "ori",
    "mal", "kan", "tam", "tel", "sin", "mya", "khm", "lao", "vie", "ind", "tgl", "msa",
    "msa", "amh", "tir", "orm", "som", "swa", "kin", "run", "nya", "mlg", "epo"};
constexpr uint16_t kMacLanguagesFrom128 = 128;
constexpr const char* kMacLanguages128[] = {"cym", "eus", "cat", "lat", "que", "grn", "aym", "tat",
                                            "uig", "dzo", "jav", "sun", "glg", "afr", "bre", "iku",
                                            "gla", "glv", "gle", "ton", "ell", "kal", "aze"};

}  // namespace

std::string Mp4Language(std::span<const uint8_t> mdhd) {
    // Version and flags, the times, timescale and duration (32 or 64 bits), then the language:
    // a Macintosh code below 0x400 (QuickTime), else three letters of five bits each, offset
    // from 0x60; 0x7FFF is none.
    ByteCursor c(mdhd);
    uint8_t version = 0;
    uint16_t packed = 0;
    if (!c.U8(&version) || !c.Skip(version == 1 ? 3 + 28 : 3 + 16) || !c.BE16(&packed)) return {};
    if (packed < 0x400) {
        if (packed < std::size(kMacLanguages)) return kMacLanguages[packed];
        const size_t late = size_t(packed) - kMacLanguagesFrom128;
        if (packed >= kMacLanguagesFrom128 && late < std::size(kMacLanguages128))
            return kMacLanguages128[late];
        return {};
    }
    if (packed == 0x7FFF) return {};
    std::string text;
    for (int shift = 10; shift >= 0; shift -= 5) {
        const int letter = (packed >> shift) & 0x1F;
        if (letter == 0 || letter > 26) return {};
        text.push_back(char(0x60 + letter));
    }
    return text == "und" ? std::string() : text;
}

int64_t Mp4EmptyEditsBefore(std::span<const uint8_t> trak) {
    static constexpr uint32_t kPath[] = {Fcc("edts"), Fcc("elst")};
    const auto elst = Mp4Find(trak, kPath);
    std::vector<Mp4Edit> edits;
    if (!elst || !ParseMp4EditList(elst->body, &edits)) return 0;
    int64_t ticks = 0;
    for (const Mp4Edit& e : edits) {
        if (e.mediaTime >= 0) break;
        if (e.duration > uint64_t(INT64_MAX - ticks)) return 0;
        ticks += int64_t(e.duration);
    }
    return ticks;
}

int64_t Mp4EditedDuration(std::span<const uint8_t> trak) {
    static constexpr uint32_t kPath[] = {Fcc("edts"), Fcc("elst")};
    const auto elst = Mp4Find(trak, kPath);
    std::vector<Mp4Edit> edits;
    if (!elst || !ParseMp4EditList(elst->body, &edits)) return -1;
    int64_t ticks = 0;
    for (const Mp4Edit& e : edits) {
        if (e.mediaTime < 0) continue;
        if (e.duration > uint64_t(INT64_MAX - ticks)) return -1;
        ticks += int64_t(e.duration);
    }
    return ticks;
}

std::optional<ITunesGapless> FindITunesGapless(std::span<const uint8_t> moov) {
    static constexpr uint32_t kPath[] = {Fcc("udta"), Fcc("meta"), Fcc("ilst")};
    const auto ilst = Mp4Find(moov, kPath);
    if (!ilst) return std::nullopt;
    for (const Mp4Box& item : Mp4Children(ilst->body)) {
        if (item.type != Fcc("----")) continue;
        bool named = false;
        std::span<const uint8_t> text;
        for (const Mp4Box& part : Mp4Children(item.body)) {
            if (part.type == Fcc("name") && part.body.size() >= 4) {
                const auto n = part.body.subspan(4);
                named = n.size() == 8 && std::memcmp(n.data(), "iTunSMPB", 8) == 0;
            } else if (part.type == Fcc("data") && part.body.size() >= 8) {
                text = part.body.subspan(8);
            }
        }
        if (!named || text.empty()) continue;
        // " 00000000 PPPPPPPP RRRRRRRR VVVVVVVVVVVVVVVV ..." in hexadecimal.
        const std::string s(reinterpret_cast<const char*>(text.data()), text.size());
        uint64_t v[4] = {};
        size_t at = 0;
        for (int i = 0; i < 4; ++i) {
            while (at < s.size() && s[at] == ' ') ++at;
            size_t end = at;
            while (end < s.size() && std::isxdigit(static_cast<unsigned char>(s[end]))) ++end;
            if (end == at || end - at > 16) return std::nullopt;
            v[i] = std::stoull(s.substr(at, end - at), nullptr, 16);
            at = end;
        }
        if (v[1] > UINT32_MAX || v[2] > UINT32_MAX) return std::nullopt;
        return ITunesGapless{uint32_t(v[1]), uint32_t(v[2]), v[3]};
    }
    return std::nullopt;
}

}  // namespace ddat
