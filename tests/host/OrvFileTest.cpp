// Orv::File and PathUtils on POSIX: reads, writes, positions, sizes, 64-bit offsets.
#include "host/Orv/File.h"
#include "host/Orv/PathUtils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "host/moxcore/String.h"

namespace {

using moxcore::UTF16String;
using moxcore::string::UTF16toStdString;
using moxcore::string::UTF8to16;

// Orv takes UTF-16 paths, while the test helpers and the POSIX calls here use byte strings.
UTF16String Path(const std::string& p) {
    return UTF8to16(p);
}

TEST(OrvFile, CreateWriteReopenReadAndSeek) {
    const std::string path = ddtest::TempDir("orv") + "/data.bin";
    {
        // The inner scope ends the life of this object, and so closes the file, before it is
        // reopened below.
        Orv::File out;
        ASSERT_EQ(out.Create(Path(path), Orv::kAccess_Write, Orv::kShare_Read,
                             Orv::kDisposition_CreateNew, Orv::kAttribute_Normal, false),
                  0);
        std::uint32_t written = 0;
        EXPECT_EQ(out.Write("0123456789", 10, written), 0);
        EXPECT_EQ(written, 10u);
        // The size already counts the ten bytes while the file is still open for writing.
        EXPECT_EQ(out.SizeOnDisk(), 10u);
        // A second CreateNew of the same path fails.
        Orv::File again;
        EXPECT_LT(
            again.Create(Path(path), Orv::kAccess_Write, 0, Orv::kDisposition_CreateNew, 1, false),
            0);
        // A failed Create leaves the object closed.
        EXPECT_FALSE(again.IsOpen());
    }

    Orv::File in;
    ASSERT_EQ(Orv::File::Open(Path(path), Orv::kAccess_Read, in, true), 0);
    EXPECT_TRUE(in.IsOpen());
    char buf[16] = {};
    std::uint32_t got = 0;
    // From position 4, four bytes are "4567". That leaves the position at 8 of 10, so the next
    // read gets 2 bytes and the one after it 0.
    EXPECT_EQ(in.SetFilePointer(4, Orv::kSeek_Begin), 0);
    EXPECT_EQ(in.Read(buf, 4, got), 0);
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(std::string(buf, 4), "4567");
    // At the end a read returns what is left, then nothing, and still succeeds.
    EXPECT_EQ(in.Read(buf, 16, got), 0);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(in.Read(buf, 16, got), 0);
    EXPECT_EQ(got, 0u);
    // A position before the start is an error and is not clamped to zero.
    EXPECT_LT(in.SetFilePointer(-1, Orv::kSeek_Begin), 0);
    // Read-only: writing fails.
    std::uint32_t written = 0;
    EXPECT_LT(in.Write("x", 1, written), 0);
    EXPECT_EQ(in.Close(), 0);
    EXPECT_FALSE(in.IsOpen());
    // After Close a read reports failure, unlike a read at the end of the file, which succeeds
    // with 0 bytes.
    EXPECT_LT(in.Read(buf, 1, got), 0);

    // The read-only open the demuxers use: Create(path, 1, 1, 8, 1, false).
    Orv::File shared;
    EXPECT_EQ(shared.Create(Path(path), 1, 1, 8, 1, false), 0);

    std::uint64_t size = 0;
    EXPECT_EQ(Orv::File::SizeOnDisk(Path(path), size), 0);
    EXPECT_EQ(size, 10u);
    // The object named shared still has the file open; on POSIX the name can be removed all the
    // same. After that, a second delete and a size query by path both fail.
    EXPECT_EQ(Orv::File::Delete(Path(path)), 0);
    EXPECT_LT(Orv::File::Delete(Path(path)), 0);
    EXPECT_LT(Orv::File::SizeOnDisk(Path(path), size), 0);
}

TEST(OrvFile, RefusesWhatIsNotARegularFile) {
    const std::string dir = ddtest::TempDir("orv-bad");
    Orv::File f;
    // A missing file and a directory have their own result codes, so callers can tell them apart;
    // the other refusals are only required to be negative.
    EXPECT_EQ(Orv::File::Open(Path(dir + "/missing"), 1, f, true), Orv::kResult_NotFound);
    EXPECT_EQ(Orv::File::Open(Path(dir), 1, f, true), Orv::kResult_IsDirectory);
    EXPECT_LT(Orv::File::Open(u"", 1, f, true), 0);
    // A FIFO with no writer would block a plain open; it is refused at once.
    const std::string fifo = dir + "/pipe";
    // Mode 0600 gives the owner read access, so permissions are not what makes the open fail.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_LT(Orv::File::Open(Path(fifo), 1, f, true), 0);
    // The same object went through all the failed opens above and must not hold a handle from any
    // of them.
    EXPECT_FALSE(f.IsOpen());
    // Creating needs write access; unknown dispositions are refused.
    EXPECT_EQ(
        f.Create(Path(dir + "/n"), Orv::kAccess_Read, 0, Orv::kDisposition_CreateAlways, 1, false),
        Orv::kResult_InvalidArgument);
    // Write access is given this time, so only the disposition 3 can be the reason for the
    // refusal.
    EXPECT_EQ(f.Create(Path(dir + "/n"), Orv::kAccess_Write, 0, 3, 1, false),
              Orv::kResult_InvalidArgument);
    std::uint64_t size = 0;
    EXPECT_LT(Orv::File::SizeOnDisk(Path(dir), size), 0);
}

TEST(OrvFile, OffsetsBeyondFourGiB) {
    const std::string path = ddtest::TempDir("orv-big") + "/sparse.bin";
    // The constant must be 64 bits wide before the shift, as 5 << 30 does not fit an int. The
    // offset is 5368709123; cut to 32 bits it would become 1073741827, a valid but wrong position.
    const std::int64_t far = (std::int64_t{5} << 30) + 3;  // 5 GiB and a bit
    {
        Orv::File out;
        ASSERT_EQ(out.Create(Path(path), Orv::kAccess_ReadWrite, 0, Orv::kDisposition_CreateAlways,
                             1, false),
                  0);
        // Moving past the end of the empty file succeeds; the file grows only when something is
        // written there.
        ASSERT_EQ(out.SetFilePointer(far), 0);
        std::uint32_t written = 0;
        // If the write fails, the file is removed and the test is skipped, since this depends on
        // the file system and not on the 64-bit arithmetic.
        if (out.Write("tail", 4, written) != 0) {
            Orv::File::Delete(Path(path));
            GTEST_SKIP() << "the file system here takes no sparse file of 5 GiB";
        }
        EXPECT_EQ(out.GetFilePointer(), far + 4);
    }
    std::uint64_t size = 0;
    EXPECT_EQ(Orv::File::SizeOnDisk(Path(path), size), 0);
    EXPECT_EQ(size, static_cast<std::uint64_t>(far + 4));

    Orv::File in;
    ASSERT_EQ(Orv::File::Open(Path(path), 1, in, true), 0);
    EXPECT_EQ(in.SizeOnDisk(), static_cast<std::uint64_t>(far + 4));
    // Starting two bytes early, the read of 8 gets two zero bytes from the hole and the four of
    // "tail", 6 in all.
    ASSERT_EQ(in.SetFilePointer(far - 2), 0);
    char buf[8] = {};
    std::uint32_t got = 0;
    EXPECT_EQ(in.Read(buf, 8, got), 0);
    ASSERT_EQ(got, 6u);
    // The explicit length is needed because the literal starts with NUL bytes; without it the
    // string would be empty.
    EXPECT_EQ(std::string(buf, 6), std::string("\0\0tail", 6));
    // Relative and end-based moves keep 64-bit positions too.
    EXPECT_EQ(in.SetFilePointer(-4, Orv::kSeek_End), 0);
    EXPECT_EQ(in.GetFilePointer(), far);
    in.Close();
    EXPECT_EQ(Orv::File::Delete(Path(path)), 0);
}

TEST(OrvFile, DestructionAndMoveCloseOnce) {
    const std::string path = ddtest::TempDir("orv-move") + "/f";
    ddtest::WriteFile(path, "abc", 3);
    Orv::File a;
    ASSERT_EQ(Orv::File::Open(Path(path), 1, a, false), 0);
    // The move hands the open handle to b and leaves a closed, so only one of the two destructors
    // has something to close.
    Orv::File b(std::move(a));
    EXPECT_FALSE(a.IsOpen());
    EXPECT_TRUE(b.IsOpen());
    // Opening into an open object replaces its handle.
    ASSERT_EQ(Orv::File::Open(Path(path), 1, b, false), 0);
    char c = 0;
    std::uint32_t got = 0;
    // The new handle reads from the start of the file.
    EXPECT_EQ(b.Read(&c, 1, got), 0);
    EXPECT_EQ(c, 'a');
}

TEST(PathUtils, TempDirectoryHonoursTMPDIR) {
    const char* saved = std::getenv("TMPDIR");
    // The value is copied at once, because setenv may invalidate the pointer that getenv returned.
    const std::string keep = saved ? saved : "";
    // The trailing slash is dropped from the result.
    setenv("TMPDIR", "/var/tmp/dd-test/", 1);
    EXPECT_EQ(UTF16toStdString(Orv::PathUtils::GetTempDirectory()), "/var/tmp/dd-test");
    // An empty TMPDIR counts as unset and gives /tmp.
    setenv("TMPDIR", "", 1);
    EXPECT_EQ(UTF16toStdString(Orv::PathUtils::GetTempDirectory()), "/tmp");
    unsetenv("TMPDIR");
    EXPECT_EQ(UTF16toStdString(Orv::PathUtils::GetTempDirectory()), "/tmp");
    // The old pointer only tells whether the variable was set; its value comes from the copy. If
    // it was not set, the unsetenv above has already restored that state.
    if (saved) setenv("TMPDIR", keep.c_str(), 1);
    EXPECT_EQ(UTF16toStdString(Orv::PathUtils::GetPathSeparator()), "/");
}

}  // namespace
