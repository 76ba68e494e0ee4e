#include "TsDamage.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace tsdamage {

namespace {

std::string Make(const std::string& name, const std::string& codec, const std::string& format,
                 int rate = 48000) {
    return ddtest::Fixture(
        "timeline-" + name,
        "ffmpeg -nostdin -v error -f lavfi -i testsrc2=s=96x64:r=25:d=6 -f lavfi -i "
        "\"aevalsrc=0.3*sin(2*PI*(200+150*t)*t)+0.1*sin(2*PI*1234*t)|0.2*sin(2*PI*(500+90*t)*t):"
        "s=" + std::to_string(rate) + ":d=6\" -c:v mpeg2video -b:v 150k " + codec + " " + format +
            " {out}");
}

}  // namespace

std::vector<Source> Sources() {
    return {
        {"AC-3 in TS", Make("ac3.ts", "-c:a ac3 -b:a 192k", "-f mpegts"), 188, 1536},
        {"MP2 in TS", Make("mp2.ts", "-c:a mp2 -b:a 192k", "-f mpegts"), 188, 1152},
        {"AAC in TS", Make("aac.ts", "-c:a aac -b:a 128k", "-f mpegts"), 188, 1024},
        {"E-AC-3 in TS", Make("eac3.ts", "-c:a eac3 -b:a 192k", "-f mpegts"), 188, 1536},
        {"AC-3 in M2TS", Make("ac3.m2ts", "-c:a ac3 -b:a 192k", "-f mpegts -mpegts_m2ts_mode 1"),
         192, 1536, 0x1100},
        {"MP2 in PS", Make("mp2.mpg", "-c:a mp2 -b:a 192k", "-f vob"), 0, 1152},
        // 90 kHz timestamps do not fall on its samples
        {"AC-3 at 44.1 kHz in TS", Make("ac3-44k.ts", "-c:a ac3 -b:a 192k", "-f mpegts", 44100),
         188, 1536, 0x101, 44100},
    };
}


std::vector<Packet> AudioPackets(const std::vector<uint8_t>& ts, const Source& s) {
    const int size = s.packet;
    std::vector<Packet> out;
    const size_t sync = size == 192 ? 4 : 0;
    for (size_t i = 0; i + size_t(size) <= ts.size(); i += size_t(size)) {
        const uint8_t* p = ts.data() + i + sync;
        if (p[0] == 0x47 && (((p[1] & 0x1Fu) << 8) | p[2]) == s.pid)
            out.push_back({i, (p[1] & 0x40) != 0});
    }
    return out;
}

namespace {

// The PTS field of the PES that starts in the packet at `at`, or null.
uint8_t* PtsField(std::vector<uint8_t>& b, size_t at, const Source& s) {
    uint8_t* p = b.data() + at + (s.packet == 192 ? 4 : 0);
    const size_t payload = 4 + ((p[3] & 0x20) ? 1 + p[4] : 0);
    uint8_t* pes = p + payload;
    if (payload + 14 > 188 || pes[0] || pes[1] || pes[2] != 1 || !(pes[7] & 0x80)) return nullptr;
    return pes + 9;
}

void SetPts(uint8_t* f, int64_t pts) {
    f[0] = uint8_t((f[0] & 0xF0) | ((pts >> 29) & 0x0E) | 1);
    f[1] = uint8_t(pts >> 22);
    f[2] = uint8_t(((pts >> 14) & 0xFE) | 1);
    f[3] = uint8_t(pts >> 7);
    f[4] = uint8_t(((pts << 1) & 0xFE) | 1);
}

int64_t GetPts(const uint8_t* f) {
    return (int64_t(f[0] & 0x0E) << 29) | (int64_t(f[1]) << 22) | (int64_t(f[2] >> 1) << 15) |
           (int64_t(f[3]) << 7) | (f[4] >> 1);
}

// Rewrites the PTS of the audio PES packets chosen by index; -1 takes the PTS away (its bytes
// become stuffing).
std::vector<double> EditPts(std::vector<uint8_t>& b, const Source& s,
                            const std::function<int64_t(size_t, int64_t)>& edit) {
    size_t index = 0;
    for (const Packet& p : AudioPackets(b, s)) {
        if (!p.start) continue;
        uint8_t* f = PtsField(b, p.at, s);
        if (!f) continue;
        const int64_t pts = edit(index++, GetPts(f));
        if (pts == -2) continue;  // as it was
        if (pts >= 0) {
            SetPts(f, pts & ((int64_t(1) << 33) - 1));
        } else {
            f[-2] &= 0x3F;
            for (int i = 0; i < 5; ++i) f[i] = 0xFF;
        }
    }
    EXPECT_GT(index, 20u);
    return {};
}

std::vector<double> DropPackets(std::vector<uint8_t>& b, const Source& s, int count) {
    const auto audio = AudioPackets(b, s);
    EXPECT_GT(audio.size(), 100u);
    if (audio.size() < 100) return {};
    std::vector<double> where{0.2, 0.5, 0.8};
    for (auto it = where.rbegin(); it != where.rend(); ++it) {
        size_t k = size_t(*it * double(audio.size()));
        for (int i = count - 1; i >= 0; --i) {
            const size_t at = audio[k + size_t(i)].at;
            b.erase(b.begin() + long(at), b.begin() + long(at) + s.packet);
        }
    }
    return where;
}

}  // namespace

const std::vector<Damage>& Damages() {
    static const std::vector<Damage> kDamages = {
    {"3 packets lost at three places", true,
     [](std::vector<uint8_t>& b, const Source& s) { return DropPackets(b, s, 3); }},
    {"1 packet lost at three places", true,
     [](std::vector<uint8_t>& b, const Source& s) { return DropPackets(b, s, 1); }},
    {"a whole PES lost", true,
     [](std::vector<uint8_t>& b, const Source& s) {
         const auto audio = AudioPackets(b, s);
         size_t k = audio.size() / 2;
         while (!audio[k].start) ++k;
         size_t end = k + 1;
         while (end < audio.size() && !audio[end].start) ++end;
         for (size_t i = end; i-- > k;)
             b.erase(b.begin() + long(audio[i].at), b.begin() + long(audio[i].at) + s.packet);
         return std::vector<double>{0.5};
     }},
    {"transport-error flag", true,
     [](std::vector<uint8_t>& b, const Source& s) {
         const auto audio = AudioPackets(b, s);
         const size_t sync = s.packet == 192 ? 4 : 0;
         for (double f : {0.3, 0.7}) b[audio[size_t(f * double(audio.size()))].at + sync + 1] |= 0x80;
         return std::vector<double>{0.3, 0.7};
     }},
    {"no PTS on every other PES", true,
     [](std::vector<uint8_t>& b, const Source& s) {
         return EditPts(b, s, [](size_t i, int64_t) { return i % 2 ? -1 : -2; });
     }},
    {"no PTS at all", true,
     [](std::vector<uint8_t>& b, const Source& s) {
         return EditPts(b, s, [](size_t, int64_t) { return -1; });
     }},
    {"every PTS 0", true,
     [](std::vector<uint8_t>& b, const Source& s) {
         return EditPts(b, s, [](size_t, int64_t) { return 0; });
     }},
    {"one PTS 10 h ahead", true,
     [](std::vector<uint8_t>& b, const Source& s) {
         return EditPts(b, s, [](size_t i, int64_t pts) {
             return i == 20 ? pts + 10 * 3600 * 90000LL : -2;
         });
     }},
    {"one PTS at random", true,
     [](std::vector<uint8_t>& b, const Source& s) {
         return EditPts(b, s, [](size_t i, int64_t) { return i == 20 ? 0x1A2B3C4D5LL : -2; });
     }},
    {"cut mid-PES", false,
     [](std::vector<uint8_t>& b, const Source&) {
         b.resize(b.size() * 6 / 10 + 77);
         return std::vector<double>{};
     },
     true},
};
    return kDamages;
}

}  // namespace tsdamage
