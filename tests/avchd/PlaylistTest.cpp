/*
 * Tests the playlist parser and the visitor that picks a clip's run out of a playlist. Most tests
 * build playlist bytes in memory, patch single fields, and pass them to the parser, which hands
 * each play item to a visitor until the visitor returns false. A recording visitor shows what was
 * visited; the finder visitor reports through pointers to variables the test owns. The last test
 * does the same with real playlists, which need their version field changed before the parser
 * takes them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "AVCHDUtils/Playlist.h"
#include "AvchdTestSupport.h"
#include "TestSupport.h"

namespace {

using avchdtest::MakePlaylist;
using avchdtest::PlayItem;
using AVCHDUtils::ParsePlaylistBytes;

// Notes every item it is shown; stops after `limit` items when asked to.
class Recorder : public AVCHDUtils::PlayItemVisitor {
public:
    // With the default limit the visitor never asks the parser to stop.
    explicit Recorder(std::size_t limit = SIZE_MAX) : mLimit(limit) {}
    bool Visit(const std::uint8_t* item) override {
        // The clip name is five bytes at offset 2 with no terminator, hence the explicit length.
        // The connection condition is the low four bits of byte 12, so the upper bits are masked
        // off.
        items.push_back({std::string(reinterpret_cast<const char*>(item + 2), 5), item[12] & 0xF});
        // The item is stored before the limit is tested: with a limit of 2 the second visit
        // returns false and two items remain.
        return items.size() < mLimit;
    }
    std::vector<PlayItem> items;

private:
    std::size_t mLimit;
};

std::vector<std::string> Clips(const std::vector<PlayItem>& items) {
    std::vector<std::string> names;
    for (const PlayItem& i : items) names.push_back(i.clip);
    return names;
}

std::vector<std::string> Parse(const std::vector<std::uint8_t>& bytes) {
    // No limit is set, so the result holds every item the parser chose to visit; an empty result
    // means it rejected the bytes.
    Recorder r;
    ParsePlaylistBytes(bytes.data(), bytes.size(), r);
    return Clips(r.items);
}

// One unbroken run: condition 1 opens it and the two items with condition 6 continue it.
const std::vector<PlayItem> kThree = {{"00001", 1}, {"00002", 6}, {"00003", 6}};

TEST(ParsePlaylist, VisitsEachPlayItemInOrder) {
    const avchdtest::Tree tree = avchdtest::MakeTree("playlist-read");
    const std::string path = tree.playlist + "/00001.mpls";
    avchdtest::WriteBytes(path, MakePlaylist(kThree));
    Recorder r;
    AVCHDUtils::ParsePlaylist(avchdtest::U16(path), r);
    ASSERT_EQ(r.items.size(), 3u);
    EXPECT_EQ(Clips(r.items), (std::vector<std::string>{"00001", "00002", "00003"}));
    EXPECT_EQ(r.items[0].condition, 1);
    EXPECT_EQ(r.items[2].condition, 6);

    // A playlist file that does not exist visits nothing, and the call returns normally.
    Recorder missing;
    AVCHDUtils::ParsePlaylist(avchdtest::U16(tree.playlist + "/00002.mpls"), missing);
    EXPECT_TRUE(missing.items.empty());
}

TEST(ParsePlaylist, StopsWhenTheVisitorSaysSo) {
    Recorder r(2);
    const std::vector<std::uint8_t> bytes = MakePlaylist(kThree);
    ParsePlaylistBytes(bytes.data(), bytes.size(), r);
    EXPECT_EQ(r.items.size(), 2u);
}

TEST(ParsePlaylist, DamagedOrForeignPlaylistsVisitNothing) {
    const std::vector<std::uint8_t> good = MakePlaylist(kThree);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // Overwrites bytes of a copy in place. The copy does not grow, so the offset plus the patch
    // length must stay within the good playlist.
    auto with = [&](std::size_t at, std::vector<std::uint8_t> patch) {
        std::vector<std::uint8_t> b = good;
        std::copy(patch.begin(), patch.end(), b.begin() + at);
        return b;
    };
    // Each row breaks one thing in a playlist that otherwise parses. The four bytes at 8 give the
    // section start, those at 58 the section length, and the two at 64 the item count. The
    // all-0xFF rows catch 32-bit sums: 0xFFFFFFFF plus 10 wraps to 9, which would pass for an
    // offset inside the file.
    const std::vector<Case> cases = {
        {"version 0200", MakePlaylist(kThree, "0200")},
        {"version 0300", MakePlaylist(kThree, "0300")},
        {"type MPLX", with(0, {'M', 'P', 'L', 'X'})},
        {"20 bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 20)},
        {"empty", {}},
        {"section start past the end", with(8, {0x00, 0x00, 0xFF, 0xFF})},
        {"section start overflowing 32 bits", with(8, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"section longer than the file", with(58, {0x00, 0x01, 0x00, 0x00})},
        {"section length overflowing 32 bits", with(58, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"no play items", with(64, {0x00, 0x00})},
    };
    for (const Case& c : cases) EXPECT_TRUE(Parse(c.bytes).empty()) << c.what;
    // The unpatched bytes must still give three items, otherwise the empty results above would
    // prove nothing.
    EXPECT_EQ(Parse(good).size(), 3u);
}

TEST(ParsePlaylist, ItemsReachingTheLastByteAreNotVisited) {
    // The file cut right after the third item: its successor would start at the end.
    const std::vector<std::uint8_t> good = MakePlaylist(kThree);
    // Unlike a damaged header, a cut among the items keeps the items before it. The third item
    // counts only when at least two bytes follow it: with 0 or 1 extra bytes two items are
    // visited, with 2 or more all three.
    const std::size_t thirdEnd = avchdtest::kFirstItem + 3 * avchdtest::kItemSize;
    struct Case {
        std::size_t extra;
        std::size_t visited;
    } cases[] = {{0, 2}, {1, 2}, {2, 3}, {14, 3}};
    for (const Case& c : cases) {
        std::vector<std::uint8_t> b(good.begin(), good.begin() + thirdEnd + c.extra);
        EXPECT_EQ(Parse(b).size(), c.visited) << "bytes after the third item: " << c.extra;
    }
    // An item claiming more bytes than the file has.
    std::vector<std::uint8_t> b = good;
    // This is the first byte of the second item, the high byte of its length, so the item claims
    // at least 0xFF00 bytes. The first item has already been visited by then and stays in the
    // result.
    b[avchdtest::kFirstItem + avchdtest::kItemSize] = 0xFF;
    EXPECT_EQ(Parse(b).size(), 1u);
    // More items claimed than the file holds: what follows is read as items, never past the
    // bytes read (the sanitizer build checks the reads).
    std::vector<std::uint8_t> c = MakePlaylist({{"00001", 1}});
    // The count at 64 is big-endian, so these two bytes claim nine items where one was written.
    // How many are visited depends on the bytes behind the first, so the test fixes only the first
    // name and the upper bound of nine.
    c[64] = 0x00;
    c[65] = 0x09;
    const std::vector<std::string> seen = Parse(c);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), "00001");
    EXPECT_LE(seen.size(), 9u);
}

// The names are compared only when the clip is expected to be found, so the list given for a
// missing clip has no effect.
struct FinderCase {
    const char* wanted;
    bool found;
    std::vector<std::string> names;
};

TEST(PlayItemClipFinder, CollectsTheRunThatHoldsTheClip) {
    // Conditions 1 and 5 open a run and 6 continues it, which gives three runs: 00001 to 00003,
    // 00004 to 00005, and 00006 alone. Asking for a clip at the start, middle or end of a run must
    // give the whole run, including items that come after the match.
    const std::vector<std::uint8_t> bytes = MakePlaylist(
        {{"00001", 1}, {"00002", 6}, {"00003", 6}, {"00004", 1}, {"00005", 6}, {"00006", 5}});
    const FinderCase cases[] = {
        {"00003", true, {"00001", "00002", "00003"}},
        {"00001", true, {"00001", "00002", "00003"}},
        {"00005", true, {"00004", "00005"}},
        {"00004", true, {"00004", "00005"}},
        {"00006", true, {"00006"}},  // condition 5 starts a run of its own
        {"00007", false, {}},
    };
    for (const FinderCase& c : cases) {
        // Both results are fresh for each case, because the finder writes through these pointers
        // and a leftover true would hide a miss.
        bool found = false;
        moxcore::Vector<std::string> names;
        AVCHDUtils::PlayItemClipFinder finder(c.wanted, &found, &names);
        ParsePlaylistBytes(bytes.data(), bytes.size(), finder);
        EXPECT_EQ(found, c.found) << c.wanted;
        if (c.found) {
            EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()), c.names) << c.wanted;
        }
    }
}

TEST(PlayItemClipFinder, NameEndsAtAZeroByteAndTitleIsComparedOnFiveCharacters) {
    std::vector<std::uint8_t> bytes = MakePlaylist({{"00001", 1}, {"00002", 6}});
    // The name starts at offset 2 of the item, so this clears its fourth character and turns 00001
    // into 000.
    bytes[avchdtest::kFirstItem + 2 + 3] = 0;  // "000" then a zero byte
    bool found = false;
    moxcore::Vector<std::string> names;
    // The wanted title carries an extension; only its first five characters, 00002, are compared,
    // so it matches the second item.
    AVCHDUtils::PlayItemClipFinder finder("00002.m2ts", &found, &names);
    ParsePlaylistBytes(bytes.data(), bytes.size(), finder);
    EXPECT_TRUE(found);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()),
              (std::vector<std::string>{"000", "00002"}));
}

// What each playlist of the corpus holds: its clip names and connection conditions, read
// with an independent dump of the files.
struct CorpusPlaylist {
    std::string file;
    std::vector<PlayItem> items;
};

std::vector<CorpusPlaylist> CorpusPlaylists() {
    std::vector<CorpusPlaylist> all = {
        {"disc1/00000.mpls", {{"00000", 1}, {"00001", 1}}},
        {"disc1/00001.mpls", {{"00002", 1}}},
        {"disc1/00002.mpls", {{"00007", 1}, {"00008", 5}, {"00009", 5}, {"00010", 1}}},
        {"disc3/00000.mpls", {{"00000", 1}, {"00001", 1}}},
        {"disc3/00001.mpls", {{"00002", 1}}},
        {"disc3/00002.mpls", {{"00006", 1}, {"00007", 1}}},
        {"disc4/00000.mpls", {{"00000", 1}, {"00001", 1}}},
        {"disc4/00001.mpls", {{"00002", 1}}},
        {"disc4/00002.mpls", {{"00005", 1}}},
    };
    // Playlists 3 to 10 of disc1 each name one clip, numbered eight higher: 00003 names 00011 and
    // 00010 names 00018.
    for (int n = 3; n <= 10; ++n) {
        char file[32], clip[8];
        std::snprintf(file, sizeof file, "disc1/%05d.mpls", n);
        std::snprintf(clip, sizeof clip, "%05d", n + 8);
        all.push_back({file, {{clip, 1}}});
    }
    // The long playlist has 104 items: 00007 and 00008, the hundred clips 00010 to 00109, then
    // 00009 and 00110. Because 00009 comes late, the expected order is that of the file and not of
    // the numbers.
    CorpusPlaylist big{"disc4/00003.mpls", {{"00007", 1}, {"00008", 1}}};
    for (int n = 10; n <= 109; ++n) {
        char clip[8];
        std::snprintf(clip, sizeof clip, "%05d", n);
        big.items.push_back({clip, 1});
    }
    big.items.push_back({"00009", 1});
    big.items.push_back({"00110", 1});
    all.push_back(big);
    return all;
}

TEST(ParsePlaylist, CorpusPlaylistsAreSkippedAsVersion0200AndReadWhenPatched) {
    DD_REQUIRE_CORPUS();
    const std::string dir = ddtest::CorpusDir() + "/bluray-playlists";
    const std::string tmp = ddtest::TempDir("corpus-playlists");
    for (const CorpusPlaylist& p : CorpusPlaylists()) {
        const std::string original = dir + "/" + p.file;
        ASSERT_TRUE(std::filesystem::exists(original)) << original;
        // As stored, the playlist has version 0200 and must be skipped.
        Recorder untouched;
        AVCHDUtils::ParsePlaylist(avchdtest::U16(original), untouched);
        EXPECT_TRUE(untouched.items.empty()) << p.file;

        std::vector<std::uint8_t> bytes = ddtest::ReadFile(original);
        ASSERT_GE(bytes.size(), 8u);
        ASSERT_EQ(std::memcmp(bytes.data() + 4, "0200", 4), 0) << p.file;
        // The version is the four characters after the type at the start. Changing only these lets
        // the parser read the real item data; the corpus file itself stays untouched because the
        // patched bytes go to a temporary file.
        std::memcpy(bytes.data() + 4, "0100", 4);
        const std::string patched = tmp + "/patched.mpls";
        avchdtest::WriteBytes(patched, bytes);
        Recorder r;
        AVCHDUtils::ParsePlaylist(avchdtest::U16(patched), r);
        // The sizes must agree before the loop indexes both lists by the same position.
        ASSERT_EQ(r.items.size(), p.items.size()) << p.file;
        for (std::size_t i = 0; i < p.items.size(); ++i) {
            EXPECT_EQ(r.items[i].clip, p.items[i].clip) << p.file << " item " << i;
            EXPECT_EQ(r.items[i].condition, p.items[i].condition) << p.file << " item " << i;
        }
    }
}

}  // namespace
