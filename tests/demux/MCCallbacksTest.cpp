// What the MPEG-2 demux library calls back into: memory, messages and the external file I/O.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AVCHDUtils/MCExternalCBBase.h"
#include "MainConceptSupport/MCCallbacks.h"
#include "MainConceptSupport/MCSettings.h"
#include "host/moxcore/Allocator.h"
#include "host/moxcore/Debug.h"

namespace {

using moxcore::allocator::MemoryRecycler;
namespace debug = moxcore::debug;

// Dereferences without a check, so every test here relies on GetCallbackRecord returning a record.
const mp2dmux_callbacks& Record() {
    return *MainConceptSupport::GetCallbackRecord();
}

TEST(MCCallbacks, OneRecordForTheProcess) {
    const mp2dmux_callbacks& r = Record();
    EXPECT_EQ(&r, MainConceptSupport::GetCallbackRecord());
    EXPECT_NE(r.alloc, nullptr);
    EXPECT_EQ(r.alloc, r.alloc2);
    EXPECT_EQ(r.release, r.release2);
    EXPECT_NE(r.err_printf, nullptr);
    EXPECT_NE(r.wrn_printf, nullptr);
    EXPECT_NE(r.inf_printf, nullptr);
    for (void* p : r.reserved0) EXPECT_EQ(p, nullptr);
    EXPECT_EQ(r.reserved1, nullptr);
    EXPECT_EQ(r.reserved2[0], nullptr);
}

TEST(MCCallbacks, BlocksComeFromTheRecyclerWithTheirSizeAhead) {
    const mp2dmux_callbacks& r = Record();
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{100}, std::size_t{4096},
                             std::size_t{3} << 20}) {
        // The statistics are shared by the whole recycler, so the test compares differences and
        // needs nothing else to allocate meanwhile.
        const std::size_t before = MemoryRecycler::GetStatistics().bytesInUse;
        auto* block = static_cast<std::uint8_t*>(r.alloc(r.context, size));
        ASSERT_NE(block, nullptr) << size;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u) << size;
        std::size_t stored = 0;
        // The 16 bytes ahead of the block begin with its full size. Since the header is as long as
        // the alignment, the block stays on a 16-byte boundary.
        std::memcpy(&stored, block - 16, sizeof stored);
        // The stored size includes the header and the recycler's own rounding: a request for 100
        // stores ActualSize(116), and one for 0 still takes ActualSize(16).
        EXPECT_EQ(stored, MemoryRecycler::ActualSize(size + 16)) << size;
        EXPECT_EQ(MemoryRecycler::GetStatistics().bytesInUse, before + stored) << size;
        if (size) std::memset(block, 0x5A, size);
        r.release(r.context, block);
        // release is passed no size, so a return to the old figure shows that it gives back
        // exactly what alloc took.
        EXPECT_EQ(MemoryRecycler::GetStatistics().bytesInUse, before) << size;
    }
}

TEST(MCCallbacks, ExhaustionGivesNullNotAnException) {
    const mp2dmux_callbacks& r = Record();
    const std::size_t limit = MemoryRecycler::GetLimit();
    // Leaves room for only 4096 more bytes, so 1 MiB cannot fit. The old limit goes back right
    // after the one call that needs this.
    MemoryRecycler::SetLimit(MemoryRecycler::GetStatistics().bytesInUse + 4096);
    EXPECT_EQ(r.alloc(r.context, 1 << 20), nullptr);
    MemoryRecycler::SetLimit(limit);
    // Adding the 16-byte header would wrap these two sizes to 15 and 0, and a tiny block would
    // pass for a huge one. SIZE_MAX - 15 is the smallest size that wraps.
    EXPECT_EQ(r.alloc(r.context, SIZE_MAX), nullptr);
    EXPECT_EQ(r.alloc(r.context, SIZE_MAX - 15), nullptr);
    // This sum does not wrap; 2 TiB has to be refused for its size alone.
    EXPECT_EQ(r.alloc(r.context, std::size_t{1} << 41), nullptr);
}

TEST(MCCallbacks, FreeingNullAssertsOnceAndFreesNothing) {
    const mp2dmux_callbacks& r = Record();
    debug::SetAssertPolicy(debug::AssertPolicy::kReportOncePerSite);
    const std::uint64_t before = debug::AssertionCount();
    ::testing::internal::CaptureStderr();
    r.release(r.context, nullptr);
    r.release(r.context, nullptr);  // silenced now
    const std::string report = ::testing::internal::GetCapturedStderr();
    // The count moves by one for two calls, so a silenced assertion is not counted either.
    EXPECT_EQ(debug::AssertionCount(), before + 1);
    EXPECT_NE(report.find("inBuffer != NULL"), std::string::npos) << report;
    EXPECT_NE(report.find("MC Deallocating NULL pointer"), std::string::npos) << report;
    EXPECT_NE(report.find("MainConceptSupport/API/Inc/MCMPEGRCFunction:69"), std::string::npos)
        << report;
    EXPECT_NE(report.find("void (anonymous namespace)::DeAllocateMemory(void *)"),
              std::string::npos)
        << report;
}

// Owns its strings, because the sink is handed views that need not outlive the call.
struct TraceLine {
    int level;
    std::string category, text;
};

class MessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        debug::SetTraceSink([this](int level, std::string_view category, std::string_view text) {
            lines.push_back({level, std::string(category), std::string(text)});
        });
    }
    void TearDown() override {
        // The sink captures this, so it has to go before the fixture does. Clearing the levels
        // keeps one test's setting out of the next.
        debug::SetTraceSink(nullptr);
        debug::ClearTraceLevels();
    }
    std::vector<TraceLine> lines;
};

TEST_F(MessagesTest, EachEntryTracesItsLineAtItsLevel) {
    const mp2dmux_callbacks& r = Record();
    debug::SetTraceLevel("MCCallback", 6);
    r.err_printf(r.context, "bad %s at %d", "packet", 12);
    r.wrn_printf(r.context, "odd %05d", 7);
    r.inf_printf(r.context, "%s", "note");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].level, 5);
    EXPECT_EQ(lines[0].category, "MCCallback");
    EXPECT_EQ(lines[0].text, "err_printf: bad packet at 12\n");
    EXPECT_EQ(lines[1].level, 5);
    EXPECT_EQ(lines[1].text, "wrn_printf: odd 00007\n");
    EXPECT_EQ(lines[2].level, 6);
    EXPECT_EQ(lines[2].text, "inf_printf: note\n");

    lines.clear();
    // A line passes when its level is not above the category's: at 5 the warning gets through and
    // the level 6 note does not, and at 0 even errors are silent.
    debug::SetTraceLevel("MCCallback", 5);
    r.inf_printf(r.context, "quiet");
    r.wrn_printf(r.context, "loud");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "wrn_printf: loud\n");

    lines.clear();
    debug::SetTraceLevel("MCCallback", 0);
    r.err_printf(r.context, "off");
    EXPECT_TRUE(lines.empty());
}

TEST_F(MessagesTest, MissingHevcDecoderIsNoErrorButIsAWarning) {
    const mp2dmux_callbacks& r = Record();
    debug::SetTraceLevel("MCCallback", 6);
    // The text around the library's name shows that the message need not match as a whole to be
    // dropped. Only the error entry drops it; the warning below is traced.
    r.err_printf(r.context, "open: Unable to load library dec_hevc (%d)", 2);
    r.wrn_printf(r.context, "Unable to load library dec_hevc");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "wrn_printf: Unable to load library dec_hevc\n");
}

TEST_F(MessagesTest, LongMessagesAreCutAt1023Bytes) {
    const mp2dmux_callbacks& r = Record();
    debug::SetTraceLevel("MCCallback", 6);
    const std::string longText(5000, 'x');
    r.inf_printf(r.context, "%s", longText.c_str());
    ASSERT_EQ(lines.size(), 1u);
    // The limit applies to the message alone. The 12-character prefix and the newline come on top,
    // which makes 1036 characters here.
    EXPECT_EQ(lines[0].text, "inf_printf: " + std::string(1023, 'x') + "\n");
}

// Records every call that reaches it.
class FakeIO : public AVCHDUtils::MCExternalCBBase {
public:
    // Leaves no entry in calls, so the expected list further down holds handle operations only.
    std::int64_t GetSize() override { return 12345; }
    std::int64_t OpenHandle() override {
        calls.push_back("open");
        return 7;
    }
    void CloseHandle(std::int64_t h) override { calls.push_back("close " + std::to_string(h)); }
    void SeekHandle(std::int64_t h, std::int64_t p) override {
        calls.push_back("seek " + std::to_string(h) + " " + std::to_string(p));
    }
    std::uint32_t ReadHandle(std::int64_t h, void*, std::uint32_t n) override {
        calls.push_back("read " + std::to_string(h) + " " + std::to_string(n));
        // Half the request, so a forwarded result cannot be mistaken for the size asked for: 64
        // gives 32.
        return n / 2;
    }
    std::vector<std::string> calls;
};

TEST(MCSettings, EntriesForwardToTheContext) {
    // The record is packed: its fields are copied out before they are compared.
    mp2dmux_settings s;
    MainConceptSupport::InitializeDemuxSettings(s);
    std::uint32_t level = s.message_level, external = s.external_io;
    void* context = s.io_context;
    std::int64_t size = s.container_size;
    EXPECT_EQ(level, 2u);
    EXPECT_EQ(external, 0u);
    EXPECT_EQ(context, nullptr);
    EXPECT_EQ(size, 0);

    // Without a context every entry answers with its failure value.
    std::uint8_t buffer[64];
    EXPECT_EQ(s.io_open(nullptr, "x"), -1);
    EXPECT_EQ(s.io_open_utf16(nullptr, nullptr), -1);
    // Seek reports failure as 1 and success as 0, unlike open, which returns a handle or -1.
    EXPECT_EQ(s.io_seek(nullptr, 1, 10), 1);
    EXPECT_EQ(s.io_read(nullptr, 1, buffer, 64), 0u);
    s.io_close(nullptr, 1);

    FakeIO io;
    // Sets the flag and the context together, and takes the container size from the object's
    // GetSize.
    MainConceptSupport::SetExternalIO(s, &io);
    external = s.external_io;
    context = s.io_context;
    size = s.container_size;
    EXPECT_EQ(external, 1u);
    EXPECT_EQ(context, &io);
    EXPECT_EQ(size, 12345);
    EXPECT_EQ(s.io_open(s.io_context, "/some/path"), 7);
    // OpenHandle takes no path, so both open entries end in the same call and a null name does no
    // harm.
    EXPECT_EQ(s.io_open_utf16(s.io_context, nullptr), 7);
    // SeekHandle returns nothing, so the 0 comes from the entry itself.
    EXPECT_EQ(s.io_seek(s.io_context, 7, 99), 0);
    EXPECT_EQ(s.io_read(s.io_context, 7, buffer, 64), 32u);
    s.io_close(s.io_context, 7);
    EXPECT_EQ(io.calls,
              (std::vector<std::string>{"open", "open", "seek 7 99", "read 7 64", "close 7"}));

    MainConceptSupport::SetExternalIO(s, nullptr);
    external = s.external_io;
    size = s.container_size;
    EXPECT_EQ(external, 0u);
    EXPECT_EQ(size, 0);
}

// The base class can be used as it is and acts like an empty file. Its OpenHandle gives 0, which
// differs from the -1 an entry returns without a context.
TEST(MCExternalCBBase, Defaults) {
    AVCHDUtils::MCExternalCBBase base;
    std::uint8_t b[4];
    EXPECT_EQ(base.GetSize(), 0);
    EXPECT_EQ(base.OpenHandle(), 0);
    EXPECT_EQ(base.ReadHandle(1, b, 4), 0u);
    base.SeekHandle(1, 2);
    base.CloseHandle(1);
}

}  // namespace
