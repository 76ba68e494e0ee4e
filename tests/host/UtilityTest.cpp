// Identifiers, the recursive mutex and block copy / fill.
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "host/moxaccelerate/Utility.h"
#include "host/moxcore/Guid.h"
#include "host/moxcore/Threads.h"

namespace {

using moxcore::string::UTF16toStdString;
using moxcore::utility::Guid;

// 8-4-4-4-12 lower-case hexadecimal digits, version 4, variant 10.
bool IsVersion4Text(const std::string& text) {
    // The length is checked first, so the fixed positions 14 and 19 used at the end exist.
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // Works in both directions: a missing dash at 8, 13, 18 or 23 fails, and so does a dash
        // anywhere else.
        if (dash != (c == '-')) return false;
        if (!dash && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    // Position 14 starts the third group and holds the version. Position 19 starts the fourth, and
    // its top two bits 10 leave the digits 8, 9, a and b.
    return text[14] == '4' && std::string("89ab").find(text[19]) != std::string::npos;
}

TEST(Guid, RandomVersion4InTheUsualForm) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string text = UTF16toStdString(Guid::CreateUnique().AsString());
        ASSERT_TRUE(IsVersion4Text(text)) << text;
        seen.insert(text);
    }
    // The set drops duplicates, so a size of 1000 means that all the identifiers differ.
    EXPECT_EQ(seen.size(), 1000u);
    EXPECT_TRUE(Guid().IsNil());
    EXPECT_EQ(UTF16toStdString(Guid().AsString()), "00000000-0000-0000-0000-000000000000");

    // Python's uuid module reads it back as a version-4 RFC 4122 identifier.
    if (!ddtest::HaveTool("python3")) GTEST_SKIP() << "python3 not found";
    const std::string text = UTF16toStdString(Guid::CreateUnique().AsString());
    // Python prints an identifier in the usual lower-case form, so comparing that with the
    // argument checks the spelling as well as the version and variant.
    const std::string out = ddtest::RunOutput(
        "python3 -c 'import uuid,sys; u=uuid.UUID(sys.argv[1]); print(u.version, u.variant == "
        "uuid.RFC_4122, str(u) == sys.argv[1])' " +
        text);
    EXPECT_EQ(out, "4 True True\n");
}

TEST(RecursiveMutex, ReentersOnOneThreadAndExcludesOthers) {
    moxcore::threads::RecursiveMutex mutex(nullptr);
    mutex.Lock("outer");
    mutex.Lock("inner");  // the same thread may lock again
    bool otherGotIt = true;
    // The attempt needs a second thread, since on this one TryLock could re-enter. The join comes
    // before the result is read, and the start value true means a refusal must come from TryLock.
    std::thread([&] { otherGotIt = mutex.TryLock(); }).join();
    EXPECT_FALSE(otherGotIt);
    // Each Lock needs its own Unlock; with only one, the mutex would stay held and the threads
    // below would wait for ever.
    mutex.Unlock();
    mutex.Unlock();

    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                moxcore::threads::ScopedLock outer(mutex);
                moxcore::threads::ScopedLock inner(mutex);
                // A plain long loses increments when threads collide, so the total 4 * 10000 =
                // 40000 holds only if the nested locks really exclude the other threads.
                ++counter;
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(counter, 40000);
}

TEST(Moxaccelerate, CopyAndZero) {
    float samples[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // For a float pointer the count is in elements: 3 from index 5 clears 5, 6 and 7 and leaves
    // index 4 alone.
    moxaccelerate::utility::Zero(3, samples + 5);
    EXPECT_EQ(samples[4], 5.0f);
    EXPECT_EQ(samples[5], 0.0f);
    EXPECT_EQ(samples[7], 0.0f);
    unsigned char bytes[6] = {9, 9, 9, 9, 9, 9};
    moxaccelerate::utility::Copy(3, "abc", bytes + 1);
    // Through a void pointer the count is in bytes, so only bytes[4] is cleared. The 9s at both
    // ends show that neither call wrote too far.
    moxaccelerate::utility::Zero(std::size_t{1}, static_cast<void*>(bytes + 4));
    // The length 6 keeps the NUL inside the expected string, and the literal is split because the
    // letters abc would otherwise extend the \x09 escape.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 6), std::string("\x09"
                                                                          "abc\0\x09",
                                                                          6));
    moxaccelerate::utility::Zero(0, static_cast<float*>(nullptr));  // nothing to do
}

}  // namespace
