// File and directory names: extensions folded to lower case, titles, parents, existence.
#include "host/moxcore/FileSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

using moxcore::UTF16String;
using moxcore::filesupport::CompareFileNames;
using moxcore::filesupport::Dir;
using moxcore::filesupport::File;
using moxcore::string::UTF16toStdString;
using moxcore::string::UTF8to16;

// Gives UTF-8, so results compare directly with the plain literals and print readably when a check
// fails.
std::string U8(const UTF16String& s) {
    return UTF16toStdString(s);
}

TEST(FileSupport, ExtensionsAndTitles) {
    struct Case {
        const char* path;
        const char* extWithDot;
        const char* ext;
        const char* title;
    };
    // The last dot of the final name splits title from extension, so archive.tar.GZ keeps
    // archive.tar, and dots in directory names do not count. A leading dot belongs to the title. A
    // trailing dot gives an empty extension, yet "." when the dot is asked for. Only the extension
    // is folded; titles keep their case.
    const Case cases[] = {
        {"/cards/BDMV/STREAM/00001.MTS", ".mts", "mts", "00001"},
        {"/cards/CLIP0001.AVI", ".avi", "avi", "CLIP0001"},
        {"/a/b/00012.m2ts", ".m2ts", "m2ts", "00012"},
        {"/a/archive.tar.GZ", ".gz", "gz", "archive.tar"},
        {"/a/.hidden", "", "", ".hidden"},
        {"/a/noext", "", "", "noext"},
        {"/a/trailing.", ".", "", "trailing"},
        {"/a/dir.d/name", "", "", "name"},
        {"/a/Caf\xC3\x89.WAV", ".wav", "wav", "Caf\xC3\x89"},
    };
    for (const Case& c : cases) {
        File f(UTF8to16(c.path));
        EXPECT_EQ(U8(f.GetExtension(true)), c.extWithDot) << c.path;
        EXPECT_EQ(U8(f.GetExtension(false)), c.ext) << c.path;
        EXPECT_EQ(U8(f.GetTitle()), c.title) << c.path;
    }
}

TEST(FileSupport, PathsAreAbsoluteAndTidy) {
    EXPECT_EQ(U8(File(u"/a//b/./c.txt").FullPath()), "/a/b/c.txt");
    EXPECT_EQ(U8(Dir(u"/a/b/").FullPath()), "/a/b");
    EXPECT_EQ(U8(Dir(u"/").FullPath()), "/");
    // Trailing slashes are dropped, but the root must keep one.
    EXPECT_EQ(U8(Dir(u"///").FullPath()), "/");

    // A relative name is completed with the working directory, so the expected path is built from
    // it at run time.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(U8(File(u"x/y.wav").FullPath()), std::string(cwd) + "/x/y.wav");

    const Dir stream(u"/media/BDMV/STREAM");
    const File clip(stream, u"00001.MTS");
    EXPECT_EQ(U8(clip.FullPath()), "/media/BDMV/STREAM/00001.MTS");
    EXPECT_EQ(U8(clip.GetName()), "00001.MTS");
    EXPECT_EQ(U8(clip.Parent().FullPath()), "/media/BDMV/STREAM");
    EXPECT_EQ(U8(clip.Parent().GetName()), "STREAM");
    EXPECT_EQ(U8(clip.Parent().Parent().GetName()), "BDMV");
    EXPECT_EQ(U8(Dir(stream.Parent(), u"PLAYLIST").FullPath()), "/media/BDMV/PLAYLIST");

    EXPECT_FALSE(stream.IsTopLevelDir());
    EXPECT_TRUE(Dir(u"/").IsTopLevelDir());
    EXPECT_TRUE(Dir(u"/media").Parent().IsTopLevelDir());
    // The root is its own parent, so code climbing towards it must stop on IsTopLevelDir, not wait
    // for the parent to run out.
    EXPECT_TRUE(Dir(u"/").Parent().IsTopLevelDir());
    EXPECT_EQ(U8(Dir(u"/").GetName()), "");
}

// Exists also checks the kind: a File naming a directory is missing, and so is a Dir naming a
// file.
TEST(FileSupport, ExistsTellsFilesFromDirectories) {
    const std::string dir = ddtest::TempDir("filesupport");
    const std::string file = dir + "/clip.MTS";
    ddtest::WriteFile(file, "x", 1);
    EXPECT_TRUE(File(UTF8to16(file)).Exists());
    EXPECT_FALSE(Dir(UTF8to16(file)).Exists());
    EXPECT_TRUE(Dir(UTF8to16(dir)).Exists());
    EXPECT_FALSE(File(UTF8to16(dir)).Exists());
    EXPECT_FALSE(File(UTF8to16(dir + "/missing")).Exists());
    EXPECT_FALSE(Dir(UTF8to16(dir + "/missing")).Exists());
    EXPECT_FALSE(File(u"").Exists());
}

TEST(FileSupport, CompareFileNamesIgnoresAsciiCase) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int sign;
    };
    // Folding makes c sort before D, so abc comes before ABD, and a longer name sorts after its
    // own prefix. U+00C9 and U+00E9 stay different and order by code value.
    const Case cases[] = {
        {u"BDMV", u"bdmv", 0},      {u"STREAM", u"Stream", 0}, {u"CLIPINF", u"CLIPINF", 0},
        {u"BDMV", u"BDM", 1},       {u"abc", u"ABD", -1},      {u"", u"", 0},
        {u"\u00C9", u"\u00E9", -1},  // only ASCII letters fold
    };
    for (const Case& c : cases) {
        const int r = CompareFileNames(c.a, c.b);
        // Reduces the result to -1, 0 or 1, since only its sign is promised.
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
        // Swapping the names must flip the sign, which sorting relies on.
        const int back = CompareFileNames(c.b, c.a);
        EXPECT_EQ((back > 0) - (back < 0), -c.sign);
    }
}

}  // namespace
