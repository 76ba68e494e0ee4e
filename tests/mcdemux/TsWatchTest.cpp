// The continuity count of transport packets as the MPEG-2 systems standard keeps it, on
// hand-made packets: a packet without payload does not advance it, one repeat is a duplicate
// only when its bytes match, and a break says how many packets it lost.
#include <gtest/gtest.h>

#include "TsWatch.h"

namespace mcdemux {
namespace {

constexpr int kPid = 0x101;

struct PacketShape {
    int cc;
    bool payload = true;
    uint8_t fill = 0;      // the payload's bytes
    int64_t pcr = -1;      // an adaptation field with this PCR base
    bool restart = false;  // the discontinuity indicator
};

std::vector<uint8_t> Make(const PacketShape& s) {
    std::vector<uint8_t> p(188, s.fill);
    p[0] = 0x47;
    p[1] = uint8_t(kPid >> 8);
    p[2] = uint8_t(kPid);
    const bool adaptation = s.pcr >= 0 || s.restart || !s.payload;
    p[3] = uint8_t((adaptation ? 0x20 : 0) | (s.payload ? 0x10 : 0) | s.cc);
    if (adaptation) {
        p[4] = s.payload ? 7 : 183;
        p[5] = uint8_t((s.restart ? 0x80 : 0) | (s.pcr >= 0 ? 0x10 : 0));
        for (int i = 0; i < 6; ++i) p[6 + size_t(i)] = uint8_t(s.pcr >> (8 * (5 - i)));
    }
    return p;
}

struct Seen {
    std::vector<TsWatch::Damage> what;
    std::vector<int> lost;
    std::vector<uint8_t> bytes;  // as libavformat reads them after the watch
};

Seen Watch(const std::vector<PacketShape>& shapes) {
    Seen seen;
    for (const PacketShape& s : shapes) {
        const std::vector<uint8_t> p = Make(s);
        seen.bytes.insert(seen.bytes.end(), p.begin(), p.end());
    }
    TsWatch watch;
    watch.Configure(188, 0);
    watch.AddPid(kPid);
    watch.Feed(0, seen.bytes.data(), seen.bytes.size());
    int pid = 0, lost = 0;
    int64_t position = 0;
    TsWatch::Damage what = TsWatch::kNone;
    while (watch.TakeNotice(&pid, &position, &what, &lost)) {
        seen.what.push_back(what);
        seen.lost.push_back(lost);
    }
    return seen;
}

TEST(TsWatchTest, ContinuityAsTheStandardCountsIt) {
    using D = TsWatch::Damage;
    const struct {
        const char* name;
        std::vector<PacketShape> packets;
        std::vector<D> what;
        std::vector<int> lost;
    } cases[] = {
        {"in order, across the wrap", {{14}, {15}, {0}, {1}}, {}, {}},
        {"no payload keeps the count", {{3}, {3, false}, {4}}, {}, {}},
        {"no payload that moves it", {{3}, {4, false}, {5}}, {D::kContinuity}, {1}},
        {"one packet lost", {{3}, {5}}, {D::kContinuity}, {1}},
        {"three lost", {{3}, {7}}, {D::kContinuity}, {3}},
        {"a duplicate", {{3, true, 9}, {3, true, 9}, {4}}, {D::kDuplicate}, {0}},
        {"a duplicate with its own PCR",
         {{3, true, 9, 1000}, {3, true, 9, 1300}, {4}},
         {D::kDuplicate},
         {0}},
        {"a repeat of other bytes", {{3, true, 9}, {3, true, 8}, {4}}, {D::kContinuity}, {15}},
        {"a second repeat",
         {{3, true, 9}, {3, true, 9}, {3, true, 9}, {4}},
         {D::kDuplicate, D::kContinuity},
         {0, 15}},
        {"a discontinuity starts it afresh", {{3}, {11, true, 0, 5, true}, {12}}, {}, {}},
    };
    for (const auto& c : cases) {
        const Seen seen = Watch(c.packets);
        EXPECT_EQ(seen.what, c.what) << c.name;
        EXPECT_EQ(seen.lost, c.lost) << c.name;
    }
}

// libavformat takes a duplicate's payload twice; the watch makes it a null packet first.
TEST(TsWatchTest, ADuplicateBecomesANullPacket) {
    const Seen seen = Watch({{3, true, 9}, {3, true, 9}, {4, true, 9}});
    const uint8_t* second = seen.bytes.data() + 188;
    EXPECT_EQ(((second[1] & 0x1F) << 8) | second[2], 0x1FFF);
    const uint8_t* third = seen.bytes.data() + 376;
    EXPECT_EQ(((third[1] & 0x1F) << 8) | third[2], kPid);
}

}  // namespace
}  // namespace mcdemux
