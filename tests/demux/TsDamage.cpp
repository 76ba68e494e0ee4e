/*
 * Makes short audio and video files with ffmpeg and damages copies of their bytes in known ways.
 * AudioPackets() lists the offsets of the packets on the source's audio PID, and the edits of
 * timestamps and the removal of packets work from that list, which holds only until something
 * before an offset is erased. A damage returns where audio was hit, as fractions of the audio, or
 * an empty list if timestamps alone changed or the file was cut. The remaining functions rewrite
 * PAT and PMT sections within their packets, with new lengths and CRCs.
 */
#include "TsDamage.h"

#include <gtest/gtest.h>

#include <cstring>

#include "TestSupport.h"

namespace tsdamage {

namespace {

// Both channels carry a tone that rises through all six seconds, so audio moved in time no longer
// matches the samples at its new place.
std::string Make(const std::string& name, const std::string& codec, const std::string& format,
                 int rate = 48000) {
    return ddtest::Fixture(
        "timeline-" + name,
        "ffmpeg -nostdin -v error -f lavfi -i testsrc2=s=96x64:r=25:d=6 -f lavfi -i "
        "\"aevalsrc=0.3*sin(2*PI*(200+150*t)*t)+0.1*sin(2*PI*1234*t)|0.2*sin(2*PI*(500+90*t)*t):"
        "s=" +
            std::to_string(rate) + ":d=6\" -c:v mpeg2video -b:v 150k " + codec + " " + format +
            " {out}");
}

}  // namespace

std::vector<Source> Sources() {
    // After the path come the packet size, 0 for a programme stream, and the samples in one audio
    // frame; the last two, where given, are the audio's PID and sample rate.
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

// The source must have packets: with a size of 0 the offset would never move on. Each offset is
// that of the whole packet, in M2TS the four bytes ahead of the sync byte.
std::vector<Packet> AudioPackets(const std::vector<uint8_t>& ts, const Source& s) {
    const int size = s.packet;
    std::vector<Packet> out;
    const size_t sync = size == 192 ? 4 : 0;
    for (size_t i = 0; i + size_t(size) <= ts.size(); i += size_t(size)) {
        const uint8_t* p = ts.data() + i + sync;
        // The PID is 13 bits over two bytes: 0x1100 is 0x11 in the low five bits of the first and
        // 0x00 in the second. Bit 0x40 marks a packet in which a PES begins.
        if (p[0] == 0x47 && (((p[1] & 0x1Fu) << 8) | p[2]) == s.pid)
            out.push_back({i, (p[1] & 0x40) != 0});
    }
    return out;
}

namespace {

// The PTS field of the PES that starts in the packet at `at`, or null.
uint8_t* PtsField(std::vector<uint8_t>& b, size_t at, const Source& s) {
    uint8_t* p = b.data() + at + (s.packet == 192 ? 4 : 0);
    // An adaptation field adds its length byte and that many more: a length of 7 puts the payload
    // at 4 + 1 + 7 = 12.
    const size_t payload = 4 + ((p[3] & 0x20) ? 1 + p[4] : 0);
    uint8_t* pes = p + payload;
    // The size check comes first, as it guards the reads after it: nine bytes of PES header and
    // five of PTS must lie in this packet. Then come the start code 00 00 01 and the flag for a
    // PTS.
    if (payload + 14 > 188 || pes[0] || pes[1] || pes[2] != 1 || !(pes[7] & 0x80)) return nullptr;
    return pes + 9;
}

// Spreads the 33 bits as 3, 8, 7, 8 and 7, with a marker bit of 1 after the 3 and after each 7.
// The upper half of the first byte is kept, as it tells whether a DTS follows. 90000 ends in the
// bytes 00 05 BF 21.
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
    // Counts the PES packets that carry a PTS, not all of them; edit sees this number, and -2 from
    // it leaves the PTS alone.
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
            // Two bytes before the PTS are the flags, where both the PTS and DTS bits are cleared.
            // The header length stays, so the payload does not move.
            f[-2] &= 0x3F;
            for (int i = 0; i < 5; ++i) f[i] = 0xFF;
        }
    }
    // More than 20, because the damages to a single PTS pick index 20 and would otherwise change
    // nothing unnoticed.
    EXPECT_GT(index, 20u);
    return {};
}

std::vector<double> DropPackets(std::vector<uint8_t>& b, const Source& s, int count) {
    const auto audio = AudioPackets(b, s);
    EXPECT_GT(audio.size(), 100u);
    if (audio.size() < 100) return {};
    std::vector<double> where{0.2, 0.5, 0.8};
    // From the last place to the first, and backwards within each: the offsets were taken before
    // any erasing, and removing a later packet leaves the earlier ones valid.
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

void TakeAwayFirstPts(std::vector<uint8_t>& ts, const Source& s, size_t count) {
    EditPts(ts, s, [count](size_t i, int64_t) { return i < count ? -1 : -2; });
}

const std::vector<Damage>& Damages() {
    // One list for the whole run, which callers may rely on: the timeline test numbers its files
    // by the distance of an entry from data().
    static const std::vector<Damage> kDamages = {
        {"3 packets lost at three places", true,
         [](std::vector<uint8_t>& b, const Source& s) { return DropPackets(b, s, 3); }},
        {"1 packet lost at three places", true,
         [](std::vector<uint8_t>& b, const Source& s) { return DropPackets(b, s, 1); }},
        {"a whole PES lost", true,
         [](std::vector<uint8_t>& b, const Source& s) {
             const auto audio = AudioPackets(b, s);
             // Starting from the middle packet, k moves on to the next PES start and end to the
             // one after it, so k up to but not including end is one whole PES.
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
             // Sets the transport error bit, the top one of the byte after the sync byte; the
             // packet stays in the file and nothing shifts.
             for (double f : {0.3, 0.7})
                 b[audio[size_t(f * double(audio.size()))].at + sync + 1] |= 0x80;
             return std::vector<double>{0.3, 0.7};
         }},
        {"no PTS on every other PES", true,
         [](std::vector<uint8_t>& b, const Source& s) {
             // The odd ones lose it, so the first PES keeps its PTS.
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
                 // Ten hours are 3240000000 ticks, too many for a 32-bit int but well within the
                 // 33 bits of the clock.
                 return i == 20 ? pts + 10 * 3600 * 90000LL : -2;
             });
         }},
        {"one PTS at random", true,
         [](std::vector<uint8_t>& b, const Source& s) {
             return EditPts(b, s, [](size_t i, int64_t) { return i == 20 ? 0x1A2B3C4D5LL : -2; });
         }},
        {"cut mid-PES", false,
         [](std::vector<uint8_t>& b, const Source&) {
             // The entry's false lets this damage run on the programme stream too, as it needs no
             // packets; its closing true has the length judged by what the copy still holds.
             b.resize(b.size() * 6 / 10 + 77);
             return std::vector<double>{};
         },
         true},
    };
    return kDamages;
}

namespace {

// The CRC of MPEG-2 tables: highest bit first, started from all ones and not inverted at the end,
// so the common reflected CRC-32 gives other values.
uint32_t Crc32(const uint8_t* p, size_t n) {
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < n; ++i) {
        crc ^= uint32_t(p[i]) << 24;
        for (int b = 0; b < 8; ++b) crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// Calls edit(section) for each table section of pid starting in a packet at or after from;
// edit returns the new section without its CRC, or an empty one to leave it.
int EditSections(std::vector<uint8_t>& ts, uint32_t pid, size_t from,
                 const std::function<std::vector<uint8_t>(const std::vector<uint8_t>&)>& edit) {
    int changed = 0;
    // Steps by plain 188-byte packets, so M2TS does not fit here; from is rounded down to its
    // packet, as 200 to 188.
    for (size_t i = from - from % 188; i + 188 <= ts.size(); i += 188) {
        uint8_t* p = ts.data() + i;
        if (p[0] != 0x47 || (((p[1] & 0x1Fu) << 8) | p[2]) != pid || !(p[1] & 0x40)) continue;
        if (p[3] & 0x20) continue;  // an adaptation field: not as ffmpeg writes tables
        // Four header bytes and the pointer field, which says how many bytes to skip before the
        // section; a pointer of 0 gives 5.
        const size_t start = 5 + p[4];
        if (start + 3 > 188) continue;
        const size_t length = 3 + (((p[start + 1] & 0x0Fu) << 8) | p[start + 2]);
        // A section that runs on into the next packet is left alone, as is one too short for an
        // 8-byte header and a CRC.
        if (start + length > 188 || length < 12) continue;
        const std::vector<uint8_t> old(p + start, p + start + length - 4);
        std::vector<uint8_t> sec = edit(old);
        if (sec.empty()) continue;
        const size_t total = sec.size() + 4;
        if (start + total > 188) continue;
        // The length field counts what follows it, CRC included: a PAT with one programme has 12
        // bytes, 16 with the CRC, and so 13 here. It must be set before the CRC, which covers it.
        sec[1] = uint8_t((sec[1] & 0xF0) | ((total - 3) >> 8));
        sec[2] = uint8_t(total - 3);
        const uint32_t crc = Crc32(sec.data(), sec.size());
        for (int k = 3; k >= 0; --k) sec.push_back(uint8_t(crc >> (8 * k)));
        std::memcpy(p + start, sec.data(), sec.size());
        // Fills the rest of the packet, so no tail of a longer old section is left to be read as
        // another one.
        std::memset(p + start + sec.size(), 0xFF, 188 - start - sec.size());
        ++changed;
    }
    return changed;
}

void SetVersion(std::vector<uint8_t>& sec, int version) {
    sec[5] = uint8_t((sec[5] & 0xC1) | ((version & 0x1F) << 1));
}

// The PMT's PID from the first PAT.
uint32_t PmtPid(const std::vector<uint8_t>& ts) {
    uint32_t pmt = 0x1000;
    std::vector<uint8_t> copy = ts;
    EditSections(copy, 0, 0, [&](const std::vector<uint8_t>& sec) {
        // An empty PAT has just 8 bytes here and names no PMT, so it is passed over.
        if (sec.size() >= 12) pmt = ((sec[10] & 0x1Fu) << 8) | sec[11];
        return std::vector<uint8_t>();
    });
    return pmt;
}

// The PMT section with the entry of pid rewritten by f(stream type, pid, descriptors).
std::vector<uint8_t> EditEntry(
    const std::vector<uint8_t>& sec, uint32_t pid,
    const std::function<void(uint8_t&, uint32_t&, std::vector<uint8_t>&)>& f) {
    const size_t info = ((sec[10] & 0x0Fu) << 8) | sec[11];
    std::vector<uint8_t> out(sec.begin(), sec.begin() + long(12 + info));
    for (size_t j = 12 + info; j + 5 <= sec.size();) {
        uint8_t type = sec[j];
        uint32_t epid = ((sec[j + 1] & 0x1Fu) << 8) | sec[j + 2];
        const size_t n = ((sec[j + 3] & 0x0Fu) << 8) | sec[j + 4];
        std::vector<uint8_t> d(sec.begin() + long(j + 5), sec.begin() + long(j + 5 + n));
        if (epid == pid) f(type, epid, d);
        out.insert(out.end(), {type, uint8_t(0xE0 | (epid >> 8)), uint8_t(epid),
                               uint8_t(0xF0 | (d.size() >> 8)), uint8_t(d.size())});
        out.insert(out.end(), d.begin(), d.end());
        // Moves by the old descriptor length, since f may have changed the size of d.
        j += 5 + n;
    }
    return out;
}

}  // namespace

int RewritePmtEntry(std::vector<uint8_t>& ts, uint32_t pid, uint8_t stream_type,
                    const std::vector<uint8_t>& descriptors) {
    // The result counts the PMT sections written anew, whether or not they have an entry for pid.
    return EditSections(ts, PmtPid(ts), 0, [&](const std::vector<uint8_t>& sec) {
        return EditEntry(sec, pid, [&](uint8_t& type, uint32_t&, std::vector<uint8_t>& d) {
            type = stream_type;
            d = descriptors;
        });
    });
}

int RewritePat(std::vector<uint8_t>& ts, bool firstEmpty) {
    bool first = true;
    return EditSections(ts, 0, 0, [&](const std::vector<uint8_t>& sec) {
        std::vector<uint8_t> out = sec;
        // The empty PAT gets version 0 and the full ones version 1, because a demuxer may ignore a
        // table whose version it already has.
        if (first && firstEmpty) {
            out.resize(8);  // the header alone: no program
            SetVersion(out, 0);
        } else {
            SetVersion(out, 1);
        }
        first = false;
        return out;
    });
}

int RewritePmtFrom(std::vector<uint8_t>& ts, size_t from, int version, uint32_t pid,
                   uint32_t newPid, uint8_t stream_type) {
    if (newPid != pid) {  // the audio's packets move too
        for (size_t i = from - from % 188; i + 188 <= ts.size(); i += 188) {
            uint8_t* p = ts.data() + i;
            if ((((p[1] & 0x1Fu) << 8) | p[2]) != pid) continue;
            // The upper three bits, among them the PES start flag, are kept; the rest takes the
            // high part of the new PID.
            p[1] = uint8_t((p[1] & 0xE0) | (newPid >> 8));
            p[2] = uint8_t(newPid);
        }
    }
    return EditSections(ts, PmtPid(ts), from, [&](const std::vector<uint8_t>& sec) {
        std::vector<uint8_t> out =
            EditEntry(sec, pid, [&](uint8_t& type, uint32_t& epid, std::vector<uint8_t>&) {
                // A type of 0 keeps the old one, so a call can change the PID or the version
                // alone.
                if (stream_type) type = stream_type;
                epid = newPid;
            });
        SetVersion(out, version);
        return out;
    });
}

}  // namespace tsdamage
