// MXF's pieces on bytes written out here: BER lengths, labels, the frames of edit units at
// rates that do not divide, index segments at their edges, and the file type's entries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <AudioToolbox/AudioToolbox.h>

#include "containers/mxf/MxfIndex.h"
#include "containers/mxf/MxfKlv.h"
#include "containers/mxf/MxfLocator.h"

namespace {

using namespace ddat;

// Each case puts a BER length after a 16-byte key, so the expected header is 16 plus the length
// bytes: 0x83 and its three size bytes give 16 + 4 = 20. A form the reader rejects still returns
// true with damaged set. False is left for bytes that run out, as when 0x84 promises four and two
// follow.
TEST(MxfKlv, BerLengthsOfEveryForm) {
    struct Case {
        std::vector<uint8_t> length;
        bool read;
        bool damaged;
        uint64_t size;
        uint32_t header;
    };
    const Case cases[] = {
        {{0x05}, true, false, 5, 17},
        {{0x7F}, true, false, 127, 17},
        {{0x81, 0xFF}, true, false, 255, 18},
        {{0x83, 0x01, 0x00, 0x00}, true, false, 65536, 20},
        {{0x88, 0, 0, 0, 1, 0, 0, 0, 0}, true, false, uint64_t(1) << 32, 25},
        {{0x80}, true, true, 0, 0},                             // indefinite: not in MXF
        {{0x89, 0, 0, 0, 0, 0, 0, 0, 0, 1}, true, true, 0, 0},  // longer than 8 bytes
        {{0x84, 0x01, 0x02}, false, false, 0, 0},               // cut short
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length.size());
        // The key's value plays no part here; its 16 bytes only have to come before the length.
        std::vector<uint8_t> bytes(16, 0x06);
        for (uint8_t b : c.length) bytes.push_back(b);
        ByteCursor cursor(bytes);
        ChunkHeader h;
        uint32_t header = 0;
        ASSERT_EQ(chunk_policies::ReadKlv(cursor, &h, &header), c.read);
        if (!c.read) continue;
        EXPECT_EQ(h.damaged, c.damaged);
        // A damaged header has no size worth comparing, so the zeros in those rows are
        // placeholders.
        if (c.damaged) continue;
        EXPECT_EQ(h.size, c.size);
        EXPECT_EQ(header, c.header);
    }
}

// Byte 7, counting from 0, is the version that comparison skips. b keeps its changed version when
// byte 14 changes too, so the second result comes from byte 14 alone.
TEST(MxfKlv, LabelsAreTheSameWhateverTheirVersionByte) {
    const MxfUl a = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01,
                     0x0D, 0x01, 0x03, 0x01, 0x02, 0x06, 0x01, 0x00};
    MxfUl b = a;
    b[7] = 0x05;
    EXPECT_TRUE(SameLabel(a, b));
    b[14] = 0x02;
    EXPECT_FALSE(SameLabel(a, b));
    MxfUl fill = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x01,
                  0x03, 0x01, 0x02, 0x10, 0x01, 0x00, 0x00, 0x00};
    EXPECT_EQ(ClassifyKey(fill), MxfKeyKind::kFill);
    // Fill is written with either version byte in practice, and both have to be recognised or
    // padding would pass for something else.
    fill[7] = 0x02;
    EXPECT_EQ(ClassifyKey(fill), MxfKeyKind::kFill);
    const MxfUl d10 = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01,
                       0x0D, 0x01, 0x03, 0x01, 0x06, 0x01, 0x10, 0x00};
    EXPECT_EQ(ClassifyKey(d10), MxfKeyKind::kEssence);
    // A partition pack of no kind the standard has (5) is none.
    const MxfUl odd = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01,
                       0x0D, 0x01, 0x02, 0x01, 0x01, 0x05, 0x04, 0x00};
    EXPECT_EQ(ClassifyKey(odd), MxfKeyKind::kOther);
}

// 48 kHz sound in units of 30000/1001 s: five units of 1602, 1601, 1602, 1601 and 1602 frames,
// again and again; every frame in the unit that holds it.
TEST(MxfUnits, FramesOfUnitsAtRatesThatDoNotDivide) {
    // A unit's first frame is k * framesNum / framesDen rounded to nearest. At 8008 / 5 = 1601.6
    // the starts are 0, 1602, 3203, 4805, 6406 and 8008, whose differences are the pattern below.
    // Rounding down would make the first unit 1601.
    MxfUnitMap map;
    map.units = 1000;
    map.framesNum = 8008;  // 48000 * 1001 / 30000, reduced
    map.framesDen = 5;
    const int64_t pattern[] = {1602, 1601, 1602, 1601, 1602};
    for (int64_t k = 0; k < 20; ++k) EXPECT_EQ(map.FramesOf(k), pattern[k % 5]) << k;
    // 500 units are 100 whole groups of five, so rounding leaves no drift over a long file.
    EXPECT_EQ(map.FirstFrame(500), 100 * 8008);
    // UnitOf has to be the exact inverse of FirstFrame: each frame lies at or after its unit's
    // start and before the next one's. Twelve units cover the pattern more than twice.
    for (int64_t f = 0; f < map.FirstFrame(12); ++f) {
        const int64_t k = map.UnitOf(f);
        ASSERT_LE(map.FirstFrame(k), f);
        ASSERT_GT(map.FirstFrame(k + 1), f);
    }
    // Past the last unit: the last.
    EXPECT_EQ(map.UnitOf(int64_t(1) << 40), 999);
    // With a whole ratio all units are equal. Unit 2 holds frames 3840 to 5759, and 5759 is the
    // one asked for below.
    map.framesNum = 1920;
    map.framesDen = 1;
    EXPECT_EQ(map.FramesOf(7), 1920);
    EXPECT_EQ(map.UnitOf(1920 * 3 - 1), 2);
}

// An index table segment's local set, tag by tag.
std::vector<uint8_t> Segment(uint32_t entries, uint8_t slices, uint8_t deltaSlice) {
    std::vector<uint8_t> s;
    auto tag = [&](uint16_t t, size_t size) {
        s.push_back(uint8_t(t >> 8));
        s.push_back(uint8_t(t));
        s.push_back(uint8_t(size >> 8));  // what does not fit 16 bits is cut, as ffmpeg does
        s.push_back(uint8_t(size));
    };
    // Appends the low n bytes of v, most significant first.
    auto be = [&](uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i) s.push_back(uint8_t(v >> (8 * i)));
    };
    tag(0x3F0B, 8), be(25, 4), be(1, 4);
    // The entry count goes in twice, here and at the head of the entry array; the test reads them
    // back as Units() and EntryCount().
    tag(0x3F0D, 8), be(entries, 8);
    tag(0x3F08, 1), be(slices, 1);
    // Two deltas of 6 bytes after an 8-byte count and size. The first is at offset 0 of slice 0,
    // the second at offset 16 of deltaSlice, which callers may set beyond the slices the entries
    // have.
    tag(0x3F09, 8 + 12), be(2, 4), be(6, 4);
    be(0, 1), be(0, 1), be(0, 4);
    be(0, 1), be(deltaSlice, 1), be(16, 4);
    // 3 leading bytes, an 8-byte offset and 4 bytes for each slice: 15 with one slice.
    const uint32_t entry = 11 + 4u * slices;
    // 5000 entries of 15 bytes make 75008 with the 8-byte head, and the 16-bit length keeps only
    // 9472. The count and entry size that follow are written in full, so the array's true extent
    // can still be worked out.
    tag(0x3F0A, 8 + size_t(entries) * entry), be(entries, 4), be(entry, 4);
    for (uint32_t i = 0; i < entries; ++i) {
        // Entry i places its unit at i * 1000, and its slice offsets start at 100, so a result
        // shows which entry and slice it came from.
        be(0, 3), be(uint64_t(i) * 1000, 8);
        for (uint8_t k = 0; k < slices; ++k) be(100 + k, 4);
    }
    return s;
}

TEST(MxfIndex, AnEntryArrayLongerThanItsLocalLengthIsReadWhole) {
    MxfIndexSegment s;
    std::string why;
    // 5000 entries of 15 bytes: more than a 16-bit length says.
    ASSERT_TRUE(ParseIndexSegment(Segment(5000, 1, 1), &s, &why)) << why;
    EXPECT_EQ(s.EntryCount(), 5000);
    EXPECT_EQ(s.Units(), 5000);
    uint64_t unit = 0, element = 0;
    // The last entry lies far beyond the cut length, so finding it proves the whole array was
    // read.
    ASSERT_TRUE(s.Locate(4999, 1, &unit, &element));
    EXPECT_EQ(unit, 4999000u);
    EXPECT_EQ(element, 100u + 16);  // slice 1's offset and the delta
    // Units count from 0, so 5000 is the first one outside the segment.
    EXPECT_FALSE(s.Locate(5000, 0, &unit, &element));
    EXPECT_FALSE(s.Locate(0, 2, &unit, &element));  // two deltas only
}

// Slice 0 starts with the unit and needs no stored offset, so entries with one slice offset serve
// slices 0 and 1. The test above accepts 1; 2 would need an offset the entries lack.
TEST(MxfIndex, ADeltaInASliceTheEntriesDoNotHaveIsRefused) {
    MxfIndexSegment s;
    std::string why;
    EXPECT_FALSE(ParseIndexSegment(Segment(10, 1, 2), &s, &why));
    EXPECT_EQ(why, "index table segment with a delta in slice 2 of 1");
}

TEST(MxfFileType, NameExtensionAndMimeType) {
    AudioFileTypeID type = kAudioFileDD_MXFType;
    CFStringRef name = nullptr;
    UInt32 size = sizeof name;
    ASSERT_EQ(
        AudioFileGetGlobalInfo(kAudioFileGlobalInfo_FileTypeName, sizeof type, &type, &size, &name),
        noErr);
    char text[64] = {};
    CFStringGetCString(name, text, sizeof text, kCFStringEncodingUTF8);
    EXPECT_STREQ(text, "MXF");
    CFRelease(name);
    // Both pairs deduce to the same type, the literals decaying to const char*, as a braced list
    // in a range-for requires.
    for (const auto& [property, want] :
         {std::pair{kAudioFileGlobalInfo_ExtensionsForType, "mxf"},
          std::pair{kAudioFileGlobalInfo_MIMETypesForType, "application/mxf"}}) {
        CFArrayRef list = nullptr;
        // The size is both input and output, so it is set again for each call.
        size = sizeof list;
        ASSERT_EQ(AudioFileGetGlobalInfo(property, sizeof type, &type, &size, &list), noErr);
        ASSERT_EQ(CFArrayGetCount(list), 1);
        // The array owns its string: the text is copied out before the list is released, and the
        // string itself is not released.
        CFStringGetCString(CFStringRef(CFArrayGetValueAtIndex(list, 0)), text, sizeof text,
                           kCFStringEncodingUTF8);
        EXPECT_STREQ(text, want);
        CFRelease(list);
    }
    ASSERT_EQ(AudioFileGetGlobalInfoSize(kAudioFileGlobalInfo_ReadableTypes, 0, nullptr, &size),
              noErr);
    // The first call gives the size in bytes, which becomes a count of type IDs for the second.
    std::vector<AudioFileTypeID> types(size / sizeof(AudioFileTypeID));
    ASSERT_EQ(
        AudioFileGetGlobalInfo(kAudioFileGlobalInfo_ReadableTypes, 0, nullptr, &size, types.data()),
        noErr);
    EXPECT_NE(std::find(types.begin(), types.end(), kAudioFileDD_MXFType), types.end());
}

}  // namespace
