// Watches the raw transport packets of the streams being demultiplexed, as they are read, for
// damage that libavformat lets through: scrambled packets and packets with the transport-error
// flag. It remembers which PES packets (by the position of their first transport packet) were
// touched. Continuity errors and lost sync are only noted: libavformat already drops a PES
// whose first packet was lost and flags one that came out short, and a splice of two
// recordings breaks the count without losing a byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mcdemux {

class TsWatch {
public:
    enum Damage : uint8_t { kNone = 0, kContinuity, kTransportError, kScrambled, kLostSync };

    // packet_size 0 switches the watch off (program streams).
    void Configure(int packet_size, int64_t first_sync);
    bool AddPid(int pid);
    // The bytes at position were read: [position, position + size).
    void Feed(int64_t position, const uint8_t* data, size_t size);
    // The reader moved: forget alignment and continuity.
    void Reset();
    // The damage recorded for the PES of pid that starts at position (forgotten after).
    Damage Take(int pid, int64_t position);
    // A continuity error or loss of sync seen since the last call, oldest first.
    bool TakeNotice(int* pid, int64_t* position, Damage* what);

    static const char* Describe(Damage d);

private:
    static constexpr int kMaxPids = 16;
    static constexpr int kMaxMarks = 64;
    static constexpr int kMaxNotices = 16;
    struct Pid {
        int pid = -1;
        int last_cc = -1;
        int64_t pes_start = -1;
        bool lost = false;  // sync was lost since this pid's last packet
    };
    struct Mark {
        int pid = -1;
        int64_t position = -1;
        Damage damage = kNone;
    };

    void Packet(int64_t position, const uint8_t* p);
    void LoseSync();
    void MarkPes(int pid, int64_t position, Damage d);
    void Notice(int pid, int64_t position, Damage d);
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
