/*
 * Tests how a clip's path is turned into the list of files that make up its recording. Each test
 * writes small stream files and playlists into a tree, asks for one clip and compares the returned
 * paths in order. The search begins at the playlist with the clip's own number and counts down to
 * zero; the first one that names the clip decides, and its run is mapped to files that exist. The
 * last test calls the mapping step directly.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "AVCHDUtils/AVCHDUtils.h"
#include "AvchdTestSupport.h"

namespace {

using avchdtest::MakePlaylist;
using avchdtest::PlayItem;
using avchdtest::Touch;
using avchdtest::Tree;
using avchdtest::U16;

std::vector<std::string> Spanned(const std::string& path) {
    // The list starts empty, so an empty result means the call added nothing.
    moxcore::Vector<moxcore::UTF16String> files;
    AVCHDUtils::GetSpannedFiles(U16(path), files);
    return avchdtest::U8(files);
}

// The default version is one the parser accepts; a test passes another to get a playlist that is
// skipped.
void Playlist(const Tree& t, const std::string& name, const std::vector<PlayItem>& items,
              const std::string& version = "0100") {
    avchdtest::WriteBytes(t.playlist + "/" + name, MakePlaylist(items, version));
}

// Both ends of the range are included.
void Streams(const Tree& t, int first, int last, const std::string& extension = ".m2ts") {
    for (int n = first; n <= last; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "/%05d", n);
        Touch(t.stream + name + extension, 188);
    }
}

TEST(GetSpannedFiles, NearestPlaylistNamingTheClipWins) {
    const Tree t = avchdtest::MakeTree("spanned-search");
    Streams(t, 1, 12);
    // 00012 names the clip alone; 00003 also names it, in a longer run, and is never read.
    Playlist(t, "00012.mpls", {{"00012", 1}});
    Playlist(t, "00003.mpls", {{"00010", 1}, {"00011", 6}, {"00012", 6}});
    EXPECT_EQ(Spanned(t.stream + "/00012.m2ts"),
              (std::vector<std::string>{t.stream + "/00012.m2ts"}));

    // 00011: 00011 down to 00004 are missing or do not name it; 00003 does.
    Playlist(t, "00008.mpls", {{"00008", 1}});
    // It names the clip and lies nearer than 00003, so taking it would give 00011 alone.
    Playlist(t, "00005.mpls", {{"00011", 1}}, "0200");  // not a playlist this reader takes
    EXPECT_EQ(Spanned(t.stream + "/00011.m2ts"),
              (std::vector<std::string>{t.stream + "/00010.m2ts", t.stream + "/00011.m2ts",
                                        t.stream + "/00012.m2ts"}));

    // Nothing at or below 00002 names clip 00002.
    EXPECT_TRUE(Spanned(t.stream + "/00002.m2ts").empty());
}

TEST(GetSpannedFiles, SearchGoesDownToPlaylistZero) {
    const Tree t = avchdtest::MakeTree("spanned-zero");
    Streams(t, 0, 3);
    // Number 0 is the only playlist, so a search that stopped at 1 would find nothing. Its four
    // items form two runs, and each clip gets only its own.
    Playlist(t, "00000.mpls", {{"00000", 1}, {"00001", 6}, {"00002", 1}, {"00003", 6}});
    EXPECT_EQ(Spanned(t.stream + "/00003.m2ts"),
              (std::vector<std::string>{t.stream + "/00002.m2ts", t.stream + "/00003.m2ts"}));
    EXPECT_EQ(Spanned(t.stream + "/00000.m2ts"),
              (std::vector<std::string>{t.stream + "/00000.m2ts", t.stream + "/00001.m2ts"}));
}

TEST(GetSpannedFiles, ShortFormsComeFirst) {
    const Tree t = avchdtest::MakeTree("spanned-short");
    Streams(t, 1, 3, ".MTS");
    Touch(t.stream + "/00002.m2ts", 188);  // both forms of 00002: the short one is taken
    Playlist(t, "00001.MPL", {{"00001", 1}, {"00002", 6}});
    // Has the same number as the short form but a longer run. A result without 00003 shows that
    // the .MPL file was the one read.
    Playlist(t, "00001.mpls", {{"00001", 1}, {"00002", 6}, {"00003", 6}});
    EXPECT_EQ(Spanned(t.stream + "/00002.MTS"),
              (std::vector<std::string>{t.stream + "/00001.MTS", t.stream + "/00002.MTS"}));
}

TEST(GetSpannedFiles, MissingClipFilesAreLeftOut) {
    const Tree t = avchdtest::MakeTree("spanned-missing");
    Touch(t.stream + "/00001.m2ts", 188);
    Touch(t.stream + "/00003.MTS", 188);
    Touch(t.stream + "/00004.m2ts", 188);
    // The run has a gap at 00002 and mixes extensions. The gap does not end the run, and the form
    // is chosen for each clip separately, whatever extension the requested path has.
    Playlist(t, "00001.mpls", {{"00001", 1}, {"00002", 6}, {"00003", 6}, {"00004", 6}});
    EXPECT_EQ(Spanned(t.stream + "/00004.m2ts"),
              (std::vector<std::string>{t.stream + "/00001.m2ts", t.stream + "/00003.MTS",
                                        t.stream + "/00004.m2ts"}));
}

TEST(GetSpannedFiles, ClipInformationFileLooksInItsOwnFolder) {
    const Tree t = avchdtest::MakeTree("spanned-clpi");
    Streams(t, 1, 2);
    Playlist(t, "00001.mpls", {{"00001", 1}, {"00002", 6}});
    // Both clips exist in STREAM, but the names are looked up in the folder of the given path,
    // here CLIPINF, where there is no stream file yet.
    EXPECT_TRUE(Spanned(t.clipinf + "/00002.clpi").empty());
    Touch(t.clipinf + "/00001.m2ts", 188);
    EXPECT_EQ(Spanned(t.clipinf + "/00002.clpi"),
              (std::vector<std::string>{t.clipinf + "/00001.m2ts"}));
}

TEST(GetSpannedFiles, NotAnAVCHDClipGivesNothing) {
    // STREAM and PLAYLIST exist and CLIPINF does not. The playlist names the clip, so only the
    // incomplete layout can make the result empty.
    const Tree t = avchdtest::MakeTree("spanned-none", true, false, true);
    Streams(t, 1, 2);
    Playlist(t, "00001.mpls", {{"00001", 1}, {"00002", 6}});
    EXPECT_TRUE(Spanned(t.stream + "/00002.m2ts").empty());  // no CLIPINF
}

TEST(AppendClipFiles, KeepsOrderAndSkipsWhatIsMissing) {
    const Tree t = avchdtest::MakeTree("append-clips");
    Touch(t.stream + "/00007.m2ts");
    Touch(t.stream + "/00005.MTS");
    Touch(t.stream + "/00005.m2ts");
    moxcore::Vector<std::string> names;
    // The fourth name would reach an existing file if it were simply joined to the folder, yet it
    // must add nothing, like the empty name. Of the two files for 00005 the short form is taken.
    for (const char* n : {"00007", "00006", "00005", "../STREAM/00007", ""}) names.push_back(n);
    moxcore::Vector<moxcore::UTF16String> files;
    // An entry already in the list must stay in front, as the call appends and does not replace.
    files.push_back(U16("/already/there"));
    AVCHDUtils::AppendClipFiles(moxcore::filesupport::Dir(U16(t.stream)), names, files);
    EXPECT_EQ(avchdtest::U8(files),
              (std::vector<std::string>{"/already/there", t.stream + "/00007.m2ts",
                                        t.stream + "/00005.MTS"}));
}

}  // namespace
