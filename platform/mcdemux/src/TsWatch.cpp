/*
 * Cuts the bytes of each read into transport packets and turns what their headers show into two
 * records: marks, which Take looks up by pid and PES start, and notices, which TakeNotice hands
 * out in order. Configure and AddPid must come before Feed, which does nothing without a packet
 * size and a pid. Feed keeps the alignment in expected_, joins packets split between reads in
 * carry_, and passes whole packets to Packet. That checks them against the state kept for their
 * pid. Reset drops alignment and counters after a jump, but leaves marks and notices to be
 * collected.
 */
#include "TsWatch.h"

#include <cstring>

namespace mcdemux {

void TsWatch::Configure(int packet_size, int64_t first_sync) {
    packet_size_ = packet_size;
    sync_offset_ = packet_size == 192 ? 4 : 0;
    expected_ = -1;
    if (packet_size_ <= 0) return;
    // Only the phase within a packet is kept, so the watch can start before first_sync: with
    // 188-byte packets and a first sync at 1000, expected_ is 1000 % 188 = 60.
    const int64_t start = first_sync - sync_offset_;
    if (start >= 0) expected_ = start % packet_size_;
}

// Adding a pid twice is harmless; false means that all kMaxPids slots are taken.
bool TsWatch::AddPid(int pid) {
    if (Find(pid)) return true;
    if (pid_count_ >= kMaxPids) return false;
    pids_[pid_count_++].pid = pid;
    return true;
}

TsWatch::Pid* TsWatch::Find(int pid) {
    for (int i = 0; i < pid_count_; ++i)
        if (pids_[i].pid == pid) return &pids_[i];
    return nullptr;
}

void TsWatch::Reset() {
    carry_size_ = 0;
    expected_ = -1;  // realign on the next sync bytes
    for (int i = 0; i < pid_count_; ++i) {
        pids_[i].last_cc = -1;
        pids_[i].pes_start = -1;
        pids_[i].lost = false;
        pids_[i].repeated = false;
    }
}

// The first damage noted for a PES stays. A negative position means no PES start has been seen, so
// there is nothing to mark. The marks form a ring: when it is full, the oldest slot is
// overwritten.
void TsWatch::MarkPes(int pid, int64_t position, Damage d) {
    if (position < 0) return;
    for (Mark& m : marks_)
        if (m.pid == pid && m.position == position) return;
    marks_[next_mark_] = Mark{pid, position, d};
    next_mark_ = (next_mark_ + 1) % kMaxMarks;
}

TsWatch::Damage TsWatch::Take(int pid, int64_t position) {
    for (Mark& m : marks_) {
        if (m.pid == pid && m.position == position) {
            Damage d = m.damage;
            m = Mark();
            return d;
        }
    }
    return kNone;
}

void TsWatch::Notice(int pid, int64_t position, Damage d, int lost) {
    if (notice_count_ >= kMaxNotices) return;  // the caller has not caught up: keep the oldest
    notices_[notice_count_++] = Mark{pid, position, d, lost};
}

bool TsWatch::TakeNotice(int* pid, int64_t* position, Damage* what, int* lost) {
    if (notice_count_ == 0) return false;
    *pid = notices_[0].pid;
    *position = notices_[0].position;
    *what = notices_[0].damage;
    if (lost) *lost = notices_[0].lost;
    for (int i = 1; i < notice_count_; ++i) notices_[i - 1] = notices_[i];
    --notice_count_;
    return true;
}

const char* TsWatch::Describe(Damage d) {
    switch (d) {
        case kContinuity:
            return "continuity error";
        case kTransportError:
            return "transport error flag";
        case kScrambled:
            return "scrambled packet";
        case kLostSync:
            return "lost sync";
        case kDuplicate:
            return "duplicate packet";
        default:
            return "damaged packet";
    }
}

// The standard's count: +1 a packet with payload, +0 one without; a discontinuity indicator
// starts it afresh. Notes a break, with the packets it lost; *duplicate for the one repeat of
// a packet with payload that the standard allows (its bytes the same but for a PCR).
bool TsWatch::Continues(Pid* s, const uint8_t* p, int64_t position, bool* duplicate) {
    *duplicate = false;
    const int afc = (p[3] >> 4) & 3;
    const int cc = p[3] & 0xF;
    const bool payload = afc & 1;
    // The flags byte p[5] exists only when the adaptation field has a length above 0.
    const bool discontinuity = (afc & 2) && p[4] > 0 && (p[5] & 0x80);
    const int last = s->last_cc;
    s->last_cc = cc;
    if (last < 0 || discontinuity) {
        s->repeated = false;
        return true;
    }
    if (payload && cc == last && !s->repeated) {
        const bool pcr = (afc & 2) && p[4] >= 7 && (p[5] & 0x10);
        // A PCR fills bytes 6 to 11 and may differ in the repeat, so the comparison covers bytes 0
        // to 5 and then goes on from 12.
        const size_t from = pcr ? 12 : 4;
        if (std::memcmp(p, s->last, 4) == 0 && (!pcr || std::memcmp(p + 4, s->last + 4, 2) == 0) &&
            std::memcmp(p + from, s->last + from, 188 - from) == 0) {
            s->repeated = true;
            *duplicate = true;
            return true;
        }
    }
    s->repeated = false;
    // The counter has 4 bits, so the difference is taken modulo 16: after 14, a payload packet
    // with 1 gives (1 - 15) & 15 = 2, for the lost 15 and 0. A loss of exactly 16 looks like none,
    // so the number is a minimum.
    const int lost = (cc - (payload ? last + 1 : last)) & 0xF;
    if (lost == 0) return true;
    Notice(s->pid, position, kContinuity, lost);
    return false;
}

void TsWatch::Packet(int64_t position, uint8_t* packet, bool in_place) {
    uint8_t* p = packet + sync_offset_;
    const int pid = ((p[1] & 0x1F) << 8) | p[2];
    Pid* s = Find(pid);
    if (!s) return;
    const bool pusi = p[1] & 0x40;
    const bool tei = p[1] & 0x80;
    const int scrambling = p[3] >> 6;
    const int afc = (p[3] >> 4) & 3;
    // LoseSync cannot tell which streams lost packets, so it flags every pid, and each reports the
    // loss at its own next packet.
    if (s->lost) {
        Notice(pid, position, kLostSync);
        s->lost = false;
    }
    if (tei) {
        if (pusi) s->pes_start = position;  // as libavformat takes it, even when damaged
        MarkPes(pid, s->pes_start, kTransportError);
        s->last_cc = -1;  // its header may be wrong: the count starts afresh
        return;
    }
    if (afc == 0) return;  // reserved: no packet libavformat reads
    bool duplicate = false;
    Continues(s, p, position, &duplicate);
    if (duplicate) {
        Notice(pid, position, kDuplicate);
        // A null packet now, which libavformat passes over.
        if (in_place) {
            // PID 0x1FFF marks a null packet; the three flag bits above the PID stay as they were.
            p[1] = uint8_t((p[1] & 0xE0) | 0x1F);
            p[2] = 0xFF;
        }
        return;
    }
    // Packets without payload are not stored, so a repeat is compared with the last packet that
    // had one.
    if (afc & 1) std::memcpy(s->last, p, 188);
    if (pusi) s->pes_start = position;
    if (scrambling) MarkPes(pid, s->pes_start, kScrambled);
    if ((afc & 1) && pusi && !scrambling) {
        // The payload follows the 4-byte header, or the adaptation field and its length byte. p[4]
        // can be as high as 255, so offset is checked against 188 before any read.
        const int offset = afc == 3 ? 5 + p[4] : 4;
        if (offset + 7 <= 188 && p[offset] == 0 && p[offset + 1] == 0 && p[offset + 2] == 1) {
            const int id = p[offset + 3];
            // These stream ids have no flags byte after the PES length, so the byte there is data
            // and says nothing of scrambling.
            const bool hasFlags = id != 0xBC && id != 0xBE && id != 0xBF && id != 0xF0 &&
                                  id != 0xF1 && id != 0xFF && id != 0xF2 && id != 0xF8;
            if (hasFlags && (p[offset + 6] & 0xC0) == 0x80 && (p[offset + 6] & 0x30))
                MarkPes(pid, s->pes_start, kScrambled);
        }
    }
}

void TsWatch::LoseSync() {
    expected_ = -1;
    for (int i = 0; i < pid_count_; ++i) pids_[i].lost = true;
}

void TsWatch::Feed(int64_t position, uint8_t* data, size_t size) {
    if (packet_size_ == 0 || pid_count_ == 0 || size == 0) return;
    const size_t ps = size_t(packet_size_);
    // The carried bytes are good only if this read goes on where they end: with 100 bytes of a
    // packet at 1880, it must start at 1980.
    if (carry_size_ > 0 && position != expected_ + int64_t(carry_size_)) carry_size_ = 0;
    size_t i = 0;
    // Complete a packet left over from the last read.
    if (carry_size_ > 0) {
        const size_t take = ps - carry_size_ < size ? ps - carry_size_ : size;
        std::memcpy(carry_ + carry_size_, data, take);
        carry_size_ += take;
        i = take;
        if (carry_size_ < ps) return;
        if (carry_[sync_offset_] == 0x47) {
            // The packet's first bytes went out with an earlier read, so changing this copy would
            // not reach the reader.
            Packet(expected_, carry_, false);
            expected_ += int64_t(ps);
        } else {
            LoseSync();
        }
        carry_size_ = 0;
    }
    while (i < size) {
        const int64_t at = position + int64_t(i);
        if (expected_ < 0 || at > expected_) {
            // Find the next sync byte (position not aligned yet, or the bytes between were
            // skipped by the reader).
            size_t j = i;
            while (j < size && data[j] != 0x47) ++j;
            if (j >= size) return;
            // In 192-byte packets the sync byte comes 4 bytes in; one found earlier than that
            // belongs to a packet that began before this read.
            if (j < size_t(sync_offset_)) {
                i = j + 1;
                continue;
            }
            i = j - size_t(sync_offset_);
            // With expected_ unknown, as after Reset, finding a sync byte is plain alignment and
            // no loss is reported.
            if (expected_ >= 0 && position + int64_t(i) != expected_) LoseSync();
            expected_ = position + int64_t(i);
        } else if (at < expected_) {
            // May lie past the end of this read, which ends the loop and leaves expected_ for the
            // next one.
            i = size_t(expected_ - position);
            continue;
        }
        if (size - i < ps) {
            std::memcpy(carry_, data + i, size - i);
            carry_size_ = size - i;
            return;
        }
        if (data[i + size_t(sync_offset_)] != 0x47) {
            LoseSync();
            ++i;
            continue;
        }
        Packet(expected_, data + i, true);
        expected_ += int64_t(ps);
        i += ps;
    }
}

}  // namespace mcdemux
