// Handles of one SpannedFile used from several threads at once (run under ThreadSanitizer with
// the concurrency label).
#include <gtest/gtest.h>

#include <thread>

#include "AVCHDUtils/SpannedFile.h"
#include "AvchdTestSupport.h"
#include "TestSupport.h"

namespace {

// Four threads share one object and open, read and close their own handles, so one thread may open
// or close while others read. The stream has 3000 + 5000 + 7000 bytes.
TEST(SpannedFileThreads, HandlesReadTheirOwnWayThroughTheStream) {
    const std::string dir = ddtest::TempDir("spannedfile-threads");
    moxcore::Vector<moxcore::UTF16String> paths;
    std::vector<std::uint8_t> all;
    for (std::size_t f = 0; f < 3; ++f) {
        std::vector<std::uint8_t> b(3000 + 2000 * f);
        for (std::size_t i = 0; i < b.size(); ++i) b[i] = std::uint8_t(f * 37 + i);
        const std::string path = dir + "/clip" + std::to_string(f) + ".m2ts";
        avchdtest::WriteBytes(path, b);
        paths.push_back(avchdtest::U16(path));
        all.insert(all.end(), b.begin(), b.end());
    }
    AVCHDUtils::SpannedFile s(paths);
    // Sized before any thread starts, because the threads hold a reference to it and each writes
    // only its own element.
    std::vector<std::vector<std::uint8_t>> got(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < got.size(); ++t) {
        threads.emplace_back([&s, &got, t] {
            for (int pass = 0; pass < 3; ++pass) {
                // Each pass starts afresh, so the final comparison sees the third pass.
                got[t].clear();
                const std::int64_t h = s.OpenHandle();
                // Buffers of 97, 110, 123 and 136 bytes make the threads cross the file boundaries
                // at different points.
                std::vector<std::uint8_t> b(97 + 13 * t);
                for (;;) {
                    const std::uint32_t n = s.ReadHandle(h, b.data(), std::uint32_t(b.size()));
                    if (n == 0) break;
                    got[t].insert(got[t].end(), b.begin(), b.begin() + n);
                }
                s.CloseHandle(h);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    // Compared only after the joins, when no thread writes the results any more.
    for (const auto& g : got) EXPECT_EQ(g, all);
}

}  // namespace
