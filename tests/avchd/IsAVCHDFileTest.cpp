/*
 * Checks the path test that decides whether a file belongs to an AVCHD tree. Each test builds a
 * directory tree, joins its root with a relative path and compares the verdict with the expected
 * one. A path passes only when its name, extension, parent folder and grandparent fit and the
 * sibling folders exist.
 */
#include <gtest/gtest.h>

#include "AVCHDUtils/AVCHDUtils.h"
#include "AvchdTestSupport.h"

namespace {

using avchdtest::U16;
using AVCHDUtils::IsAVCHDFile;

struct PathCase {
    const char* path;  // under the tree's root
    bool expected;
};

// The tree is complete here, so a false row fails by its path alone. The stem must be exactly five
// digits: 0012 is too short, 000123 too long, and -0001 has five characters but one of them is a
// sign.
TEST(IsAVCHDFile, NamesAndPlacesInACompleteTree) {
    const avchdtest::Tree tree = avchdtest::MakeTree("isavchd");
    const PathCase cases[] = {
        {"BDMV/STREAM/00012.m2ts", true},
        {"BDMV/STREAM/00012.mts", true},
        {"BDMV/STREAM/00012.MTS", true},  // the host folds the extension's case
        {"BDMV/STREAM/99999.M2TS", true},
        {"BDMV/CLIPINF/00012.clpi", true},
        {"BDMV/CLIPINF/00012.CPI", true},
        {"BDMV/STREAM/0012.m2ts", false},
        {"BDMV/STREAM/000123.m2ts", false},
        {"BDMV/STREAM/0001a.m2ts", false},
        {"BDMV/STREAM/-0001.m2ts", false},
        {"BDMV/STREAM/00012.ts", false},
        {"BDMV/STREAM/00012", false},
        {"BDMV/STREAM/00012.clpi", false},  // information file among the streams
        {"BDMV/CLIPINF/00012.m2ts", false},
        {"BDMV/PLAYLIST/00012.m2ts", false},
        {"BDMV/00012.m2ts", false},
        {"00012.m2ts", false},
    };
    for (const PathCase& c : cases)
        EXPECT_EQ(IsAVCHDFile(U16(tree.root + "/" + c.path)), c.expected) << c.path;
}

TEST(IsAVCHDFile, NeedsTheWholeLayout) {
    struct LayoutCase {
        bool stream, clipinf, playlist;
        const char* path;
        bool expected;
    } cases[] = {
        {true, false, true, "BDMV/STREAM/00012.m2ts", false},   // no CLIPINF
        {true, true, false, "BDMV/STREAM/00012.m2ts", false},   // no PLAYLIST
        {false, true, true, "BDMV/CLIPINF/00012.clpi", false},  // no STREAM
        {true, true, true, "BDMV/CLIPINF/00012.clpi", true},
    };
    for (const LayoutCase& c : cases) {
        // MakeTree runs again under the same name for each row, so folders of one row must not
        // linger: the first row has PLAYLIST and the second must lack it.
        const avchdtest::Tree tree =
            avchdtest::MakeTree("isavchd-layout", c.stream, c.clipinf, c.playlist);
        EXPECT_EQ(IsAVCHDFile(U16(tree.root + "/" + c.path)), c.expected)
            << c.path << " stream " << c.stream << " clipinf " << c.clipinf << " playlist "
            << c.playlist;
    }
}

TEST(IsAVCHDFile, GrandparentMustBeBDMVAndParentNotTheRoot) {
    const avchdtest::Tree tree = avchdtest::MakeTree("isavchd-parent");
    // The first two paths run out of parents at the root; BDMVX matches the wanted name only as a
    // prefix.
    EXPECT_FALSE(IsAVCHDFile(U16("/00012.m2ts")));
    EXPECT_FALSE(IsAVCHDFile(U16("/STREAM/00012.m2ts")));
    EXPECT_FALSE(IsAVCHDFile(U16(tree.root + "/BDMVX/STREAM/00012.m2ts")));
    EXPECT_FALSE(IsAVCHDFile(U16("")));
}

}  // namespace
