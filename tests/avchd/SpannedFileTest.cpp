/*
 * Tests the class that presents a list of files as one continuous byte stream, read through
 * numbered handles that each keep a position. The tests write files with a known byte pattern,
 * keep the joined bytes in memory and compare reads with slices of them. Counting the process's
 * open descriptors shows when a handle opens and releases its files.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>

#include "AVCHDUtils/SpannedFile.h"
#include "AvchdTestSupport.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using AVCHDUtils::SpannedFile;

// The iterator holds a descriptor of its own while it counts. Each call includes it, so the tests
// compare two counts and never use one as an absolute number.
int OpenDescriptors() {
    int n = 0;
    for (auto it = fs::directory_iterator("/proc/self/fd"); it != fs::directory_iterator(); ++it)
        ++n;
    return n;
}

// Files of the given sizes; byte i of file f is (f * 37 + i) & 0xFF.
struct Files {
    explicit Files(const std::vector<std::size_t>& sizes) {
        const std::string dir = ddtest::TempDir("spannedfile");
        for (std::size_t f = 0; f < sizes.size(); ++f) {
            std::vector<std::uint8_t> b(sizes[f]);
            // Files start at different values, 0, 37, 74 and so on, so a read that takes bytes
            // from the wrong file does not match.
            for (std::size_t i = 0; i < b.size(); ++i) b[i] = std::uint8_t(f * 37 + i);
            const std::string path = dir + "/clip" + std::to_string(f) + ".m2ts";
            avchdtest::WriteBytes(path, b);
            paths.push_back(path);
            all.insert(all.end(), b.begin(), b.end());
        }
    }
    moxcore::Vector<moxcore::UTF16String> U16() const {
        moxcore::Vector<moxcore::UTF16String> out;
        for (const std::string& p : paths) out.push_back(avchdtest::U16(p));
        return out;
    }
    std::vector<std::string> paths;
    std::vector<std::uint8_t> all;  // the stream: every byte in order
};

std::vector<std::uint8_t> Read(SpannedFile& s, std::int64_t handle, std::uint32_t count) {
    std::vector<std::uint8_t> b(count);
    // The vector shrinks to the count actually read, so a short read shows in its size and an
    // empty vector means nothing was read.
    b.resize(s.ReadHandle(handle, b.data(), count));
    return b;
}

// The range must lie inside the vector: at plus n may not exceed its size.
std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& v, std::size_t at, std::size_t n) {
    return std::vector<std::uint8_t>(v.begin() + long(at), v.begin() + long(at + n));
}

TEST(SpannedFile, EmptyFileIsReplacedByTheNext) {
    Files f({100, 0, 50});
    SpannedFile s(f.U16());
    EXPECT_EQ(s.GetSize(), 150);
    const std::int64_t h = s.OpenHandle();
    ASSERT_GT(h, 0);
    // Asks for more than the 150 bytes there are; one read must pass over the empty file and stop
    // at the end.
    EXPECT_EQ(Read(s, h, 1000), f.all);  // the first and third files, in order
    s.CloseHandle(h);
}

TEST(SpannedFile, ReadAcrossAFileBoundary) {
    Files f({100, 50});
    SpannedFile s(f.U16());
    const std::int64_t h = s.OpenHandle();
    // Ten bytes are left in the first file at 90, so the read of 30 takes 10 from it and 20 from
    // the second.
    s.SeekHandle(h, 90);
    EXPECT_EQ(Read(s, h, 30), Slice(f.all, 90, 30));
    // The handle moved on to 120.
    EXPECT_EQ(Read(s, h, 5), Slice(f.all, 120, 5));
    // At and past the end: nothing.
    s.SeekHandle(h, 150);
    EXPECT_TRUE(Read(s, h, 10).empty());
    s.SeekHandle(h, 1000);
    EXPECT_TRUE(Read(s, h, 10).empty());
    s.SeekHandle(h, -5);
    EXPECT_TRUE(Read(s, h, 10).empty());
    // One byte before the end, a read of 10 gives just that byte. It also shows that the handle
    // still works after the positions out of range.
    s.SeekHandle(h, 149);
    EXPECT_EQ(Read(s, h, 10), Slice(f.all, 149, 1));
}

TEST(SpannedFile, EveryReadSizeAndPositionMatchesTheConcatenation) {
    Files f({1000, 1, 333, 4096});
    SpannedFile s(f.U16());
    const std::int64_t h = s.OpenHandle();
    // The stream has 5430 bytes. A read of exactly that size is full, so the loop ends only on the
    // empty read after it; 9999 ends on the first.
    for (std::uint32_t size : {1u, 7u, 332u, 1000u, 5430u, 9999u}) {
        s.SeekHandle(h, 0);
        std::vector<std::uint8_t> got;
        for (;;) {
            const std::vector<std::uint8_t> b = Read(s, h, size);
            got.insert(got.end(), b.begin(), b.end());
            if (b.size() < size) break;
        }
        EXPECT_EQ(got, f.all) << "reads of " << size;
    }
    // These positions lie on and around the file boundaries at 1000, 1001 and 1334, and on the
    // last byte. From 999, 700 bytes touch all four files: 1, 1, 333 and 365 bytes.
    for (std::int64_t at : {0, 999, 1000, 1001, 1333, 1334, 5429}) {
        s.SeekHandle(h, at);
        const std::size_t n = std::min<std::size_t>(700, f.all.size() - std::size_t(at));
        EXPECT_EQ(Read(s, h, 700), Slice(f.all, std::size_t(at), n)) << "at " << at;
    }
}

TEST(SpannedFile, FailedOpenClosesEveryFileAndCanBeRetried) {
    Files f({10, 20, 30});
    SpannedFile s(f.U16());
    const int before = OpenDescriptors();
    // The file goes missing after the constructor has run, and it is the middle one, so a file
    // before it may already be open when the failure occurs.
    fs::rename(f.paths[1], f.paths[1] + ".away");
    EXPECT_EQ(s.OpenHandle(), -1);
    EXPECT_EQ(OpenDescriptors(), before);
    fs::rename(f.paths[1] + ".away", f.paths[1]);
    const std::int64_t h = s.OpenHandle();
    ASSERT_GT(h, 0);
    // A handle opens each of the three files for itself.
    EXPECT_EQ(OpenDescriptors(), before + 3);
    EXPECT_EQ(Read(s, h, 100), f.all);
    s.CloseHandle(h);
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST(SpannedFile, HandlesAreIndependentAndNeverReused) {
    Files f({64, 64});
    SpannedFile s(f.U16());
    const int before = OpenDescriptors();
    const std::int64_t a = s.OpenHandle();
    const std::int64_t b = s.OpenHandle();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    // Moving b must leave a at the start, although both read the same files.
    s.SeekHandle(b, 100);
    EXPECT_EQ(Read(s, a, 10), Slice(f.all, 0, 10));
    EXPECT_EQ(Read(s, b, 10), Slice(f.all, 100, 10));
    s.CloseHandle(a);
    EXPECT_EQ(OpenDescriptors(), before + 2);  // b still reads
    EXPECT_EQ(Read(s, b, 10), Slice(f.all, 110, 10));
    EXPECT_TRUE(Read(s, a, 10).empty());
    s.CloseHandle(b);
    EXPECT_EQ(OpenDescriptors(), before);
    const std::int64_t c = s.OpenHandle();
    // Number 1 is free again but is not given out, so a caller still holding a closed handle
    // cannot reach somebody else's.
    EXPECT_EQ(c, 3);
    EXPECT_EQ(Read(s, c, 10), Slice(f.all, 0, 10));
    s.CloseHandle(c);
    s.CloseHandle(c);  // again: nothing happens
}

TEST(SpannedFile, InvalidHandlesChangeAndReadNothing) {
    Files f({32});
    SpannedFile s(f.U16());
    const std::int64_t h = s.OpenHandle();
    // Covers zero, the value a failed open returns, and a number that was never given out. The
    // valid handle must still stand at position 0 afterwards.
    for (std::int64_t bad : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{99}}) {
        s.SeekHandle(bad, 5);
        EXPECT_TRUE(Read(s, bad, 8).empty()) << bad;
        s.CloseHandle(bad);
    }
    EXPECT_EQ(Read(s, h, 8), Slice(f.all, 0, 8));
}

TEST(SpannedFile, EmptyListAndUnreadableSizes) {
    // The extra parentheses keep this from being parsed as a function declaration.
    SpannedFile none((moxcore::Vector<moxcore::UTF16String>()));
    EXPECT_EQ(none.GetSize(), 0);
    const std::int64_t h = none.OpenHandle();
    EXPECT_GT(h, 0);
    EXPECT_TRUE(Read(none, h, 8).empty());

    // A file whose size cannot be had counts as empty and gives way to the next.
    Files f({40});
    moxcore::Vector<moxcore::UTF16String> paths;
    paths.push_back(avchdtest::U16(f.paths[0] + ".missing"));
    paths.push_back(avchdtest::U16(f.paths[0]));
    SpannedFile s(paths);
    EXPECT_EQ(s.GetSize(), 40);
    // The open succeeds although the first path does not exist, because that file already counted
    // as empty. A file that had a size and then vanished makes the open fail instead.
    const std::int64_t g = s.OpenHandle();
    ASSERT_GT(g, 0);
    EXPECT_EQ(Read(s, g, 100), f.all);
}

}  // namespace
