/*
 * Splits a block of header metadata into KLV packets, keeps each set that names itself as a list
 * of tagged byte ranges, and decodes those ranges only when a caller asks. Parse walks the packets
 * in order and hands them to ParsePrimer, which fills the tag table, or to ParseSet, which
 * consults that table. Item values are views into the one buffer the object owns, so they live as
 * long as it does. Callers then follow references by passing a UID read from one set to
 * MxfMetadata::Find, which goes through an index by UID.
 */
#include "containers/mxf/MxfMetadata.h"

#include <cstdio>
#include <cstring>

namespace ddat {
namespace {

constexpr uint16_t kInstanceUid = 0x3C0A;
// Tags from here on are the file's own, meaningful only through its primer pack.
constexpr uint16_t kFirstDynamicTag = 0x8000;

std::string TagText(uint16_t tag) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", tag);
    return text;
}

// A label of the structural sets: 06.0e.2b.34.02.53.01.01.0d.01.01.01.01.01.kind.00.
bool IsStructural(const MxfUl& k) {
    // Compares bytes 0 to 6 and 8 to 13. Byte 7 is left out, so keys that differ only there still
    // match, and so is the last byte; byte 14 is the kind that Kind() returns.
    static constexpr uint8_t kPrefix[] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01};
    static constexpr uint8_t kGroup[] = {0x0D, 0x01, 0x01, 0x01, 0x01, 0x01};
    return std::memcmp(k.data(), kPrefix, sizeof kPrefix) == 0 &&
           std::memcmp(k.data() + 8, kGroup, sizeof kGroup) == 0;
}

// Expects cp to be at most 0x10FFFF, which Text guarantees. For example, 0x20AC takes the
// three-byte branch and gives E2 82 AC.
void AppendUtf8(uint32_t cp, std::string* out) {
    if (cp < 0x80) {
        *out += char(cp);
    } else if (cp < 0x800) {
        *out += char(0xC0 | cp >> 6);
        *out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out += char(0xE0 | cp >> 12);
        *out += char(0x80 | (cp >> 6 & 0x3F));
        *out += char(0x80 | (cp & 0x3F));
    } else {
        *out += char(0xF0 | cp >> 18);
        *out += char(0x80 | (cp >> 12 & 0x3F));
        *out += char(0x80 | (cp >> 6 & 0x3F));
        *out += char(0x80 | (cp & 0x3F));
    }
}

}  // namespace

uint8_t MxfSet::Kind() const {
    return IsStructural(key) ? key[14] : 0;
}

const char* MxfSet::KindName() const {
    switch (Kind()) {
        case kMxfFiller:
            return "Filler";
        case kMxfSequence:
            return "Sequence";
        case kMxfSourceClip:
            return "Source Clip";
        case kMxfTimecode:
            return "Timecode Component";
        case kMxfContentStorage:
            return "Content Storage";
        case kMxfEssenceData:
            return "Essence Container Data";
        case kMxfPreface:
            return "Preface";
        case kMxfMaterialPackage:
            return "Material Package";
        case kMxfSourcePackage:
            return "Source Package";
        case kMxfEventTrack:
        case kMxfStaticTrack:
        case kMxfTimelineTrack:
            return "Track";
        case kMxfGenericSound:
            return "Generic Sound Essence Descriptor";
        case kMxfMultipleDescriptor:
            return "Multiple Descriptor";
        case kMxfAes3Sound:
            return "AES3 Audio Essence Descriptor";
        case kMxfWaveSound:
            return "Wave Audio Essence Descriptor";
        default:
            return "metadata";
    }
}

// A linear search in file order: when a tag occurs twice in a set, the first one is returned.
const MxfItem* MxfSet::Find(uint16_t tag) const {
    for (const MxfItem& i : items)
        if (i.tag == tag) return &i;
    return nullptr;
}

bool MxfSet::U8(uint16_t tag, uint8_t* v) const {
    const MxfItem* i = Find(tag);
    // An absent tag gives a cursor over nothing, so building it never dereferences null; the test
    // of i below then makes the read fail. The size must match exactly: a longer value is refused,
    // not cut. The other integer reads work the same way.
    ByteCursor c(i ? i->value : std::span<const uint8_t>());
    return i && i->value.size() == 1 && c.U8(v);
}

bool MxfSet::U16(uint16_t tag, uint16_t* v) const {
    const MxfItem* i = Find(tag);
    ByteCursor c(i ? i->value : std::span<const uint8_t>());
    return i && i->value.size() == 2 && c.BE16(v);
}

bool MxfSet::U32(uint16_t tag, uint32_t* v) const {
    const MxfItem* i = Find(tag);
    ByteCursor c(i ? i->value : std::span<const uint8_t>());
    return i && i->value.size() == 4 && c.BE32(v);
}

bool MxfSet::I64(uint16_t tag, int64_t* v) const {
    const MxfItem* i = Find(tag);
    ByteCursor c(i ? i->value : std::span<const uint8_t>());
    uint64_t u = 0;
    if (!i || i->value.size() != 8 || !c.BE64(&u)) return false;
    *v = int64_t(u);
    return true;
}

// Two signed 32-bit halves, numerator first. A zero or negative denominator is still returned as
// read, so callers need MxfRational::Valid() before dividing.
bool MxfSet::Rational(uint16_t tag, MxfRational* v) const {
    const MxfItem* i = Find(tag);
    ByteCursor c(i ? i->value : std::span<const uint8_t>());
    uint32_t num = 0, den = 0;
    if (!i || i->value.size() != 8 || !c.BE32(&num) || !c.BE32(&den)) return false;
    *v = MxfRational{int32_t(num), int32_t(den)};
    return true;
}

bool MxfSet::Label(uint16_t tag, MxfUl* v) const {
    const MxfItem* i = Find(tag);
    if (!i || i->value.size() != 16) return false;
    std::memcpy(v->data(), i->value.data(), 16);
    return true;
}

bool MxfSet::Uid(uint16_t tag, MxfUid* v) const {
    return Label(tag, v);
}

bool MxfSet::Umid(uint16_t tag, MxfUmid* v) const {
    const MxfItem* i = Find(tag);
    if (!i || i->value.size() != 32) return false;
    std::memcpy(v->data(), i->value.data(), 32);
    return true;
}

std::vector<MxfUid> MxfSet::Uids(uint16_t tag) const {
    std::vector<MxfUid> out;
    const MxfItem* i = Find(tag);
    if (!i) return out;
    ByteCursor c(i->value);
    uint32_t count = 0, size = 0;
    // Elements of another size are no UIDs, and stepping through them by 16 would mix neighbours
    // together.
    if (!ReadBatchHeader(c, &count, &size) || size != 16) return out;
    for (uint32_t n = 0; n < count; ++n) {
        std::span<const uint8_t> b;
        // The count comes from the file and may exceed the bytes there. The loop then stops at the
        // first reference that does not fit and keeps those before it.
        if (!c.Bytes(16, &b)) break;
        MxfUid u;
        std::memcpy(u.data(), b.data(), 16);
        out.push_back(u);
    }
    return out;
}

std::string MxfSet::Text(uint16_t tag) const {
    std::string out;
    const MxfItem* i = Find(tag);
    if (!i) return out;
    ByteCursor c(i->value);
    uint16_t unit = 0;
    // Ends at a zero unit or when fewer than two bytes remain, so an odd last byte is dropped.
    while (c.BE16(&unit) && unit != 0) {
        uint32_t cp = unit;
        // A high surrogate needs a low one right after it; without one the text ends here and what
        // was decoded so far is returned. The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
        // = 0x1F600.
        if (unit >= 0xD800 && unit < 0xDC00) {
            uint16_t low = 0;
            if (!c.BE16(&low) || low < 0xDC00 || low >= 0xE000) break;
            cp = 0x10000 + ((uint32_t(unit) - 0xD800) << 10) + (low - 0xDC00);
        } else if (unit >= 0xDC00 && unit < 0xE000) {
            // A low surrogate with no high one before it becomes the replacement character, and
            // decoding goes on.
            cp = 0xFFFD;
        }
        AppendUtf8(cp, &out);
    }
    return out;
}

OSStatus MxfMetadata::Parse(std::vector<uint8_t> bytes, int64_t at, std::string* why) {
    // The buffer is taken over before anything is parsed because the items' spans point into it.
    // It must not be changed or resized while sets are held. Copying the object is disabled for
    // the same reason, while moving a vector keeps its storage and so the spans.
    bytes_ = std::move(bytes);
    ByteCursor c(bytes_);
    // 17 bytes are a 16-byte key and the shortest length field, one byte. A shorter tail is
    // ignored.
    while (c.Remaining() >= 17) {
        const size_t pos = c.Position();
        ChunkHeader h;
        uint32_t length = 0;
        if (!chunk_policies::ReadKlv(c, &h, &length)) break;
        const std::string where = " at byte " + std::to_string(at + int64_t(pos));
        if (h.damaged) {
            *why = "header metadata: a key" + where + " without a BER length";
            return kAudioFileInvalidChunkError;
        }
        MxfUl key;
        std::memcpy(key.data(), h.key.data(), 16);
        const MxfKeyKind kind = ClassifyKey(key);
        // What is no metadata ends it (an index segment, essence).
        if (kind != MxfKeyKind::kPrimer && kind != MxfKeyKind::kMetadataSet &&
            kind != MxfKeyKind::kFill)
            break;
        ByteCursor value;
        // The 64-bit size is clamped, not just cast: where size_t has 32 bits, a cast could turn a
        // huge claim into a small one that seems to fit. Taking the value also moves c to the next
        // packet, which is all that fill needs.
        if (!c.Sub(size_t(std::min<uint64_t>(h.size, SIZE_MAX)), &value)) {
            *why = "header metadata: the " +
                   std::string(kind == MxfKeyKind::kPrimer ? "primer pack" : "set") + where +
                   " claims " + std::to_string(h.size) + " bytes, past the header metadata";
            return kAudioFileInvalidChunkError;
        }
        OSStatus st = noErr;
        // The primer has to come before the sets in the bytes. ParseSet looks tags up as it goes,
        // so a set met earlier would lose its dynamic tags.
        if (kind == MxfKeyKind::kPrimer) st = ParsePrimer(value, why);
        if (kind == MxfKeyKind::kMetadataSet) st = ParseSet(key, value, at + int64_t(pos), why);
        if (st != noErr) return st;
    }
    return noErr;
}

OSStatus MxfMetadata::ParsePrimer(ByteCursor c, std::string* why) {
    uint32_t count = 0, size = 0;
    // An entry is a 2-byte tag and a 16-byte label. The product is taken in 64 bits, since in 32 a
    // count of 238609295 would wrap round to 14 and pass.
    if (!ReadBatchHeader(c, &count, &size) || size != 18 || uint64_t(count) * 18 > c.Remaining()) {
        *why = "header metadata: a primer pack whose entries are not 18 bytes each";
        return kAudioFileInvalidChunkError;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t tag = 0;
        std::span<const uint8_t> ul;
        if (!c.BE16(&tag) || !c.Bytes(16, &ul)) break;
        MxfUl label;
        std::memcpy(label.data(), ul.data(), 16);
        // A tag listed twice keeps its last label.
        primer_[tag] = label;
    }
    return noErr;
}

// Collects the items of one set and files it under its InstanceUID. The cursor is a copy, so the
// caller's position does not depend on how far this gets; `at` serves the messages only.
OSStatus MxfMetadata::ParseSet(const MxfUl& key, ByteCursor c, int64_t at, std::string* why) {
    MxfSet set;
    set.key = key;
    bool haveUid = false;
    // Each item starts with a 2-byte tag and a 2-byte size; one to three bytes left over are
    // ignored.
    while (c.Remaining() >= 4) {
        uint16_t tag = 0, size = 0;
        std::span<const uint8_t> value;
        if (!c.BE16(&tag) || !c.BE16(&size)) break;
        if (!c.Bytes(size, &value)) {
            *why = "header metadata: local tag " + TagText(tag) + " of the set at byte " +
                   std::to_string(at) + " claims " + std::to_string(size) + " bytes past its set";
            return kAudioFileInvalidChunkError;
        }
        // Only the first unlisted tag is noted, to keep the note to one line. A static tag is
        // still kept below, while a dynamic one is skipped.
        if (!primer_.count(tag)) {
            if (note_.empty())
                note_ = "local tag " + TagText(tag) + " of the " + set.KindName() +
                        " set is not in the primer pack";
            if (tag >= kFirstDynamicTag) continue;
        }
        if (tag == kInstanceUid && size == 16) {
            std::memcpy(set.uid.data(), value.data(), 16);
            haveUid = true;
        }
        set.items.push_back(MxfItem{tag, value});
    }
    // Without a UID nothing can refer to the set, so it is dropped without an error and does not
    // appear in Sets().
    if (!haveUid) return noErr;
    // A strong reference to the set itself (alone, or in a batch) would make the structure a
    // loop.
    for (const MxfItem& i : set.items) {
        // This item holds the set's own UID and would always match.
        if (i.tag == kInstanceUid) continue;
        // The item's type is not known here, so each value is tried both as a single UID and as a
        // batch. The test covers this one set; a loop through several sets is not looked for.
        const bool self =
            (i.value.size() == 16 && std::memcmp(i.value.data(), set.uid.data(), 16) == 0) || [&] {
                for (const MxfUid& u : set.Uids(i.tag))
                    if (u == set.uid) return true;
                return false;
            }();
        if (self) {
            *why = "header metadata: the " + std::string(set.KindName()) + " set at byte " +
                   std::to_string(at) + " refers to itself";
            return kAudioFileInvalidChunkError;
        }
    }
    // The size before the push is the index the set is about to get, so this line must stay ahead
    // of push_back. Indexes stay right when the vector grows, where pointers would not. If two
    // sets share a UID, both stay in Sets(), but Find returns the later one.
    byUid_[set.uid] = sets_.size();
    sets_.push_back(std::move(set));
    return noErr;
}

// The pointer leads into sets_, so it should be taken only after Parse is done adding sets. Null
// means no set has that UID.
const MxfSet* MxfMetadata::Find(const MxfUid& uid) const {
    const auto it = byUid_.find(uid);
    return it == byUid_.end() ? nullptr : &sets_[it->second];
}

}  // namespace ddat
