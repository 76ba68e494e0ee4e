// The header metadata of one partition: the primer pack (local tag to label) and the local
// sets, each named by its InstanceUID, with typed reads of their properties. Properties are
// looked up by their local tag; a tag the primer does not list is read as the standard assigns
// it when it is one of the static tags (below 0x8000), and is otherwise meaningless.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include <AudioToolbox/AudioFile.h>

#include "containers/mxf/MxfKlv.h"

namespace ddat {

// The sets this reader takes apart, by the 15th byte of their key.
enum MxfSetKind : uint8_t {
    kMxfFiller = 0x09,
    kMxfSequence = 0x0F,
    kMxfSourceClip = 0x11,
    kMxfTimecode = 0x14,
    kMxfContentStorage = 0x18,
    kMxfEssenceData = 0x23,
    kMxfPreface = 0x2F,
    kMxfMaterialPackage = 0x36,
    kMxfSourcePackage = 0x37,
    kMxfEventTrack = 0x39,
    kMxfStaticTrack = 0x3A,
    kMxfTimelineTrack = 0x3B,
    kMxfGenericSound = 0x42,
    kMxfMultipleDescriptor = 0x44,
    kMxfAes3Sound = 0x47,
    kMxfWaveSound = 0x48,
};

struct MxfRational {
    int32_t num = 0;
    int32_t den = 0;
    bool Valid() const { return num > 0 && den > 0; }
    double Value() const { return Valid() ? double(num) / den : 0.0; }
};

struct MxfItem {
    uint16_t tag = 0;
    std::span<const uint8_t> value;
};

struct MxfSet {
    MxfUl key{};
    MxfUid uid{};
    std::vector<MxfItem> items;

    // The kind of a structural set (MxfSetKind); 0 for any other key.
    uint8_t Kind() const;
    const char* KindName() const;
    const MxfItem* Find(uint16_t tag) const;

    // Typed properties: false when the set lacks the tag or its value has another size.
    bool U8(uint16_t tag, uint8_t* v) const;
    bool U16(uint16_t tag, uint16_t* v) const;
    bool U32(uint16_t tag, uint32_t* v) const;
    bool I64(uint16_t tag, int64_t* v) const;
    bool Rational(uint16_t tag, MxfRational* v) const;
    bool Label(uint16_t tag, MxfUl* v) const;
    bool Uid(uint16_t tag, MxfUid* v) const;
    bool Umid(uint16_t tag, MxfUmid* v) const;
    // A batch of references (or labels): empty when absent or damaged.
    std::vector<MxfUid> Uids(uint16_t tag) const;
    // A UTF-16 string (big-endian, maybe ended by a zero) as UTF-8; empty when absent.
    std::string Text(uint16_t tag) const;
};

class MxfMetadata {
public:
    MxfMetadata() = default;
    MxfMetadata(const MxfMetadata&) = delete;
    MxfMetadata& operator=(const MxfMetadata&) = delete;
    MxfMetadata(MxfMetadata&&) = default;
    MxfMetadata& operator=(MxfMetadata&&) = default;

    // Parses the primer pack and the sets of bytes, the header metadata of one partition read
    // whole (`at`: its first byte in the file, for messages). 'chk?' with the reason for a set
    // that runs past the metadata, a primer that is no primer, or a set that refers to itself.
    OSStatus Parse(std::vector<uint8_t> bytes, int64_t at, std::string* why);

    const MxfSet* Find(const MxfUid& uid) const;
    const std::vector<MxfSet>& Sets() const { return sets_; }
    // What was passed over (a tag the primer does not list), one line; empty: nothing.
    const std::string& Note() const { return note_; }

private:
    OSStatus ParsePrimer(ByteCursor c, std::string* why);
    OSStatus ParseSet(const MxfUl& key, ByteCursor c, int64_t at, std::string* why);

    std::vector<uint8_t> bytes_;
    std::map<uint16_t, MxfUl> primer_;
    std::vector<MxfSet> sets_;
    std::map<MxfUid, size_t> byUid_;
    std::string note_;
};

}  // namespace ddat
