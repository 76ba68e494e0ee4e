/*
 * Reads the descriptive boxes of an MP4 or QuickTime file from bytes already in memory. Mp4BoxList
 * splits one level into sibling boxes, Mp4Child and Mp4Find descend through such lists by type,
 * and OpenFullBox takes off the version and flags, leaving a cursor on the fields that the
 * individual parsers read in order. Box bodies are views of the caller's bytes, not copies, so
 * those bytes must outlive any box taken from them. Input that is too short or malformed comes
 * back as a failure value, such as false, 0, -1 or an empty result.
 */
#include "containers/mp4/Mp4Boxes.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <string>

#include "core/ChunkWalker.h"

namespace ddat {
namespace {

// Printable text, up to its first NUL.
std::string Text(std::span<const uint8_t> bytes) {
    std::string s(bytes.begin(), std::find(bytes.begin(), bytes.end(), uint8_t(0)));
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    return s;
}

}  // namespace

Mp4BoxList::Mp4BoxList(std::span<const uint8_t> data) {
    ByteCursor c(data);
    // Fewer bytes than a header at the end are padding (some writers end a list with four
    // zero bytes), not a box.
    while (c.Remaining() >= 8) {
        const size_t left = c.Remaining();  // the box's header included
        ChunkHeader h;
        uint32_t length = 0;
        ByteCursor at = c;
        if (!kIsoBoxes.read(at, &h, &length) || h.damaged || length > left) {
            cut_ = true;
            break;
        }
        // A box of unknown size takes all that is left. One that claims more than that keeps the
        // bytes present and is marked cut: with 100 bytes left, an 8-byte header and a declared
        // body of 200, the body holds 92. Nothing can be located after it, so the list ends there.
        const uint64_t body = h.sizeUnknown ? left - length : h.size;
        const bool cut = body > left - length;
        std::span<const uint8_t> bytes;
        if (!c.Skip(length) || !c.Bytes(cut ? left - length : size_t(body), &bytes)) break;
        boxes_.push_back(Mp4Box{h.id, bytes, cut});
        if (cut) {
            cut_ = true;
            break;
        }
    }
}

// The first box of the type wins. The pointer is into this list and dies with it.
const Mp4Box* Mp4BoxList::Find(uint32_t type) const {
    for (const Mp4Box& b : boxes_)
        if (b.type == type) return &b;
    return nullptr;
}

std::optional<Mp4Box> Mp4Child(std::span<const uint8_t> data, uint32_t type) {
    const Mp4BoxList list(data);
    // The box is returned by value because the list goes away on return.
    if (const Mp4Box* b = list.Find(type)) return *b;
    return std::nullopt;
}

// Each type in the path is looked up in the body of the box before it. One missing step fails the
// whole lookup, and an empty path finds nothing.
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
    // If the path ends in 'meta', the returned body still begins with the version and flags: only
    // data was moved past them.
    return box;
}

std::optional<Mp4FullBox> OpenFullBox(std::span<const uint8_t> body) {
    Mp4FullBox box{0, 0, ByteCursor(body)};
    uint32_t versionAndFlags = 0;
    if (!box.fields.BE32(&versionAndFlags)) return std::nullopt;
    // The version is the top byte, the flags the lower 24 bits: 0x01000001 is version 1 with flags
    // 1.
    box.version = uint8_t(versionAndFlags >> 24);
    box.flags = versionAndFlags & 0xFFFFFF;
    return box;
}

bool ParseMp4EditList(std::span<const uint8_t> elst, std::vector<Mp4Edit>* edits) {
    edits->clear();
    auto box = OpenFullBox(elst);
    uint32_t n = 0;
    if (!box || !box->fields.BE32(&n)) return false;
    ByteCursor& c = box->fields;
    const bool wide = box->version == 1;
    // Each entry ends with the media rate (16.16), which is not needed.
    if (n > c.Remaining() / (wide ? 20 : 12)) return false;
    for (uint32_t i = 0; i < n; ++i) {
        Mp4Edit e;
        if (wide) {
            uint64_t time = 0;
            if (!c.BE64(&e.duration) || !c.BE64(&time) || !c.Skip(4)) return false;
            e.mediaTime = int64_t(time);
        } else {
            uint32_t duration = 0, time = 0;
            if (!c.BE32(&duration) || !c.BE32(&time) || !c.Skip(4)) return false;
            e.duration = duration;
            // The signed cast matters: 0xFFFFFFFF must become -1, since a negative media time
            // marks an empty edit.
            e.mediaTime = int32_t(time);
        }
        edits->push_back(e);
    }
    return true;
}

// Adds up the empty edits at the head of the list and stops at the first that plays media. Edits
// of 500 ticks at -1 and 1000 ticks at 0 give 500 here and 1000 from Mp4EditedDuration. No list,
// an unreadable one or a sum that overflows gives 0.
int64_t Mp4EmptyEditsBefore(std::span<const uint8_t> elst) {
    std::vector<Mp4Edit> edits;
    if (elst.empty() || !ParseMp4EditList(elst, &edits)) return 0;
    int64_t ticks = 0;
    for (const Mp4Edit& e : edits) {
        if (e.mediaTime >= 0) break;
        if (e.duration > uint64_t(INT64_MAX - ticks)) return 0;
        ticks += int64_t(e.duration);
    }
    return ticks;
}

bool ParseMp4Header(std::span<const uint8_t> box, uint32_t* timescale, uint64_t* duration) {
    // Creation and modification times (64 or 32 bits each), the timescale and the duration.
    auto full = OpenFullBox(box);
    if (!full) return false;
    ByteCursor& c = full->fields;
    if (full->version == 1) {
        if (!c.Skip(16) || !c.BE32(timescale) || !c.BE64(duration)) return false;
    } else {
        uint32_t d = 0;
        if (!c.Skip(8) || !c.BE32(timescale) || !c.BE32(&d)) return false;
        *duration = d;
    }
    // A timescale of 0 is refused, as no tick count can be turned into time with it. The outputs
    // have been written by then, so they mean something only on true.
    return *timescale != 0;
}

uint32_t Mp4HandlerType(std::span<const uint8_t> hdlr) {
    // The predefined field (QuickTime's component type), the handler type.
    auto full = OpenFullBox(hdlr);
    uint32_t type = 0;
    return full && full->fields.Skip(4) && full->fields.FourCC(&type) ? type : 0;
}

Mp4TrackHeader ParseMp4TrackHeader(std::span<const uint8_t> tkhd) {
    Mp4TrackHeader h;
    auto full = OpenFullBox(tkhd);
    if (!full) return h;
    h.enabled = (full->flags & 1) != 0;
    // Creation and modification times (64-bit in version 1), then the ID.
    if (!full->fields.Skip(full->version == 1 ? 16 : 8) || !full->fields.BE32(&h.id)) h.id = 0;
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
// Indexed by the code less 128, so 130 is entry 2, "cat". Codes between the two tables have no
// language.
constexpr const char* kMacLanguages128[] = {"cym", "eus", "cat", "lat", "que", "grn", "aym", "tat",
                                            "uig", "dzo", "jav", "sun", "glg", "afr", "bre", "iku",
                                            "gla", "glv", "gle", "ton", "ell", "kal", "aze"};

}  // namespace

std::string Mp4Language(std::span<const uint8_t> mdhd) {
    // The times, timescale and duration (32 or 64 bits), then the language: a Macintosh code
    // below 0x400 (QuickTime), else three letters of five bits each, offset from 0x60; 0x7FFF
    // is none.
    auto full = OpenFullBox(mdhd);
    uint16_t packed = 0;
    // Version 1 has 8 + 8 + 4 + 8 = 28 bytes before the language, the others 4 + 4 + 4 + 4 = 16.
    if (!full || !full->fields.Skip(full->version == 1 ? 28 : 16) || !full->fields.BE16(&packed))
        return {};
    if (packed < 0x400) {
        if (packed < std::size(kMacLanguages)) return kMacLanguages[packed];
        // For a code below 128 this wraps to a huge value, which is not used because the next
        // condition tests the code first.
        const size_t late = size_t(packed) - kMacLanguagesFrom128;
        if (packed >= kMacLanguagesFrom128 && late < std::size(kMacLanguages128))
            return kMacLanguages128[late];
        return {};
    }
    std::string text;
    // The first letter lies in the highest bits: 0x15C7 splits into 5, 14 and 7, which is "eng".
    // 0x7FFF splits into 31s and fails the range check.
    for (int shift = 10; shift >= 0; shift -= 5) {
        const int letter = (packed >> shift) & 0x1F;
        if (letter == 0 || letter > 26) return {};
        text.push_back(char(0x60 + letter));
    }
    return text == "und" ? std::string() : text;
}

std::string Mp4TrackName(std::span<const uint8_t> udta) {
    const Mp4BoxList items(udta);
    if (const Mp4Box* name = items.Find(Fcc("name"))) return Text(name->body);
    if (const Mp4Box* nam = items.Find(Fcc("\xA9nam"))) {
        // QuickTime's text item: its length and language, then the text; or an 'ilst'-style
        // 'data' box (its type and locale first).
        if (const Mp4Box* data = Mp4BoxList(nam->body).Find(Fcc("data")))
            return data->body.size() > 8 ? Text(data->body.subspan(8)) : std::string();
        ByteCursor c(nam->body);
        uint16_t length = 0;
        std::span<const uint8_t> text;
        // A length beyond the end of the item is cut to what is there, so the text is shortened
        // rather than lost.
        if (c.BE16(&length) && c.Skip(2) && c.Bytes(std::min<size_t>(length, c.Remaining()), &text))
            return Text(text);
    }
    return {};
}

// Adds up the edits that play media, passing over empty ones wherever they stand. -1 means no
// usable total, which keeps it apart from a list that really plays 0 ticks.
int64_t Mp4EditedDuration(std::span<const uint8_t> elst) {
    std::vector<Mp4Edit> edits;
    if (elst.empty() || !ParseMp4EditList(elst, &edits)) return -1;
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
    for (const Mp4Box& item : Mp4BoxList(ilst->body)) {
        if (item.type != Fcc("----")) continue;
        bool named = false;
        std::span<const uint8_t> text;
        for (const Mp4Box& part : Mp4BoxList(item.body)) {
            // The name's text follows 4 bytes of version and flags. Name and data are both
            // collected before either is judged, so their order in the item does not matter.
            if (auto full = OpenFullBox(part.body); part.type == Fcc("name") && full) {
                const auto n = full->fields.Rest();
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
            // std::stoull throws on an empty string and on a value too large for 64 bits; one to
            // 16 hexadecimal digits rule out both.
            if (end == at || end - at > 16) return std::nullopt;
            v[i] = std::stoull(s.substr(at, end - at), nullptr, 16);
            at = end;
        }
        if (v[1] > UINT32_MAX || v[2] > UINT32_MAX) return std::nullopt;
        // The first number is read only to get past it. " 00000000 00000840 000001CA
        // 00000000003F31F6" gives 2112, 458 and 4141558.
        return ITunesGapless{uint32_t(v[1]), uint32_t(v[2]), v[3]};
    }
    return std::nullopt;
}

}  // namespace ddat
