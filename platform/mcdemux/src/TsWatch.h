// Watches the raw transport packets of the streams being demultiplexed, as they are read, for
// damage that libavformat 59 does not mark: scrambled packets, and the transport-error flag on
// the first packet of a PES (on a later one libavformat marks the PES corrupt itself; either
// way it takes the payload as it is). It remembers which PES packets (by the position of their
// first transport packet) were touched. Continuity is counted as the MPEG-2 systems standard
// counts it: a packet without payload does not advance the counter, and a repeat of the last
// packet is a duplicate only when its bytes match, once. A break in the count is noted with
// the packets it lost, for the timeline to measure the gap by the timestamps; the PES is not
// marked here, as libavformat marks it corrupt at any break (and drops one whose first packet
// was lost), and a splice of two recordings breaks the count without losing a byte. A
// duplicate is made a null packet before libavformat reads it, which would otherwise take its
// payload twice.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mcdemux {

class TsWatch {
public:
    enum Damage : uint8_t {
        kNone = 0,
        kContinuity,
        kTransportError,
        kScrambled,
        kLostSync,
        kDuplicate
    };

    // packet_size 0 switches the watch off (program streams).
    void Configure(int packet_size, int64_t first_sync);
    bool AddPid(int pid);
    // The bytes at position were read: [position, position + size). A duplicate packet wholly
    // in them becomes a null packet.
    void Feed(int64_t position, uint8_t* data, size_t size);
    // The reader moved: forget alignment and continuity.
    void Reset();
    // The damage recorded for the PES of pid that starts at position (forgotten after).
    Damage Take(int pid, int64_t position);
    // A continuity error (with the packets it lost, at the least), a duplicate or a loss of
    // sync seen since the last call, oldest first.
    bool TakeNotice(int* pid, int64_t* position, Damage* what, int* lost = nullptr);

    static const char* Describe(Damage d);

private:
    static constexpr int kMaxPids = 16;
    static constexpr int kMaxMarks = 64;
    static constexpr int kMaxNotices = 16;
    struct Pid {
        int pid = -1;
        int last_cc = -1;
        int64_t pes_start = -1;
        bool lost = false;       // sync was lost since this pid's last packet
        bool repeated = false;   // the last packet with payload came twice
        uint8_t last[188] = {};  // that packet, to tell a duplicate
    };
    struct Mark {
        int pid = -1;
        int64_t position = -1;
        Damage damage = kNone;
        int lost = 0;
    };

    // in_place: the packet lies in the caller's bytes, not in carry_.
    void Packet(int64_t position, uint8_t* p, bool in_place);
    bool Continues(Pid* s, const uint8_t* p, int64_t position, bool* duplicate);
    void LoseSync();
    void MarkPes(int pid, int64_t position, Damage d);
    void Notice(int pid, int64_t position, Damage d, int lost = 0);
    Pid* Find(int pid);

    int packet_size_ = 0;
    int sync_offset_ = 0;    // where the sync byte sits in a packet
    int64_t expected_ = -1;  // position where the next packet is expected to start
    uint8_t carry_[204] = {};
    size_t carry_size_ = 0;
    Pid pids_[kMaxPids];
    int pid_count_ = 0;
    Mark marks_[kMaxMarks];
    int next_mark_ = 0;
    Mark notices_[kMaxNotices];
    int notice_count_ = 0;
};

}  // namespace mcdemux
