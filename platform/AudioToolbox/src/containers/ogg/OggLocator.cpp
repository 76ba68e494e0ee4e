#include "containers/ogg/OggLocator.h"

#include <algorithm>
#include <cstring>

#include "containers/shared/CompressedStream.h"

namespace ddat {
namespace {

// A read this far past the packets located reads on; further, it locates again.
constexpr int64_t kReadOnPackets = 256;
// Bisection stops when the pages in question lie within this, and reads them in order.
constexpr int64_t kBisectBytes = 64 << 10;
// A seek within this many frames after the stretch reads on to it.
constexpr int64_t kReadOnFrames = 1 << 18;
// Frames lost from a stream stand in the index as damaged packets of at most this length.
constexpr uint32_t kFillerFrames = 2048;

}  // namespace

OggLocator::OggLocator(ByteSource& source, OggStreamLayout layout)
    : PacketLocator(source, PacketIndex()),
      layout_(std::move(layout)),
      pages_(source, 16 << 10),
      data_(source, 64 << 10) {}

OSStatus OggLocator::Begin() {
    StartStretch(layout_.firstAudioPage, layout_.skipPieces, 0, nullptr);
    anchored_ = false;
    // The first link's start only: a link a page long is followed by the next on reading it.
    const int links = links_;
    while (!ended_ && !anchored_ && links_ == links)
        if (OSStatus st = NextPage(); st != noErr) return st;
    layout_.firstGranule = layout_.startGranule;
    return noErr;
}

OSStatus OggLocator::LocateAll() {
    while (!ended_)
        if (OSStatus st = NextPage(); st != noErr) return st;
    index_.MarkComplete();
    return noErr;
}

int64_t OggLocator::PacketCount() const {
    if (fromStart_ && ended_) return index_.Count();
    const int64_t estimate = (layout_.totalFrames + layout_.nominalFrames - 1) /
                             std::max<uint32_t>(layout_.nominalFrames, 1);
    return std::max(estimate, index_.Count());
}

int64_t OggLocator::ByteCount() const {
    const int64_t end = layout_.dataEnd >= 0 ? layout_.dataEnd : source_.Size();
    return std::max<int64_t>(0, end - layout_.firstAudioPage);
}

void OggLocator::StartStretch(int64_t pageOffset, uint32_t skip, int64_t firstFrame,
                              const OggPage* landing) {
    nextPage_ = pageOffset;
    skip_ = skip;
    ended_ = false;
    damagedRun_ = false;
    assemblingValid_ = false;
    assembling_ = Pending{};
    pending_.clear();
    pieces_.clear();
    pendingStart_ = firstFrame;
    fromStart_ = landing == nullptr;
    firstUnsure_ = false;
    layout_.frames.Restart(fromStart_);
    if (landing) {
        // The last packet that ends on the landing page tells the block size before the
        // next one (Vorbis), when it starts there too.
        OggPiece lastWhole;
        bool have = false;
        ForEachPiece(*landing, [&](const OggPiece& p) {
            if (p.ends) {
                lastWhole = p;
                have = p.startsHere;
            }
        });
        std::span<const uint8_t> head;
        if (have && pages_.Get(lastWhole.offset, std::min(lastWhole.size, PacketFrames::kHeadBytes),
                               &head) == noErr)
            layout_.frames.Next(head, lastWhole.size);
        else
            firstUnsure_ = true;
    }
    const int64_t number =
        fromStart_ ? 0 : firstFrame / std::max<uint32_t>(layout_.nominalFrames, 1);
    index_.StartTable(number, firstFrame);
}

OSStatus OggLocator::NextPage() {
    if (ended_) return noErr;
    const int64_t limit = layout_.dataEnd;
    if (limit >= 0 && nextPage_ >= limit) {
        ended_ = true;
        Flush();
        return noErr;
    }
    OggPage page;
    bool ok = false;
    if (OSStatus st = ReadOggPage(pages_, nextPage_, &page, &ok); st != noErr) return st;
    if (!ok) {
        // A page lost (its CRC failed, or bytes that are no page): on at the next good one.
        bool found = false;
        if (OSStatus st = FindOggPage(pages_, nextPage_ + 1, limit, &page, &found); st != noErr)
            return st;
        if (!found) {
            ended_ = true;
            Flush();
            return noErr;
        }
        Lose();
    }
    nextPage_ = page.End();
    if (page.serial != layout_.serial) return noErr;
    uint32_t skip = skip_;
    skip_ = 0;
    // A page that does not go on with the packet begun before: that packet was lost.
    if (assemblingValid_ && !page.Continued()) Lose();
    bool ended = false;
    ForEachPiece(page, [&](const OggPiece& piece) {
        if (skip > 0) {
            --skip;
            return;
        }
        if (piece.startsHere) {
            assembling_ = Pending{};
            assemblingValid_ = true;
        } else if (!assemblingValid_) {
            return;  // the rest of a packet not seen
        }
        assembling_.pieces.push_back(piece);
        assembling_.size += piece.size;
        if (piece.ends) {
            Finish();
            ended = true;
        }
    });
    OggLink link;
    const bool more = page.Last() && chain_ && chain_(page.End(), &link);
    if (page.granule != -1 && ended) Settle(page.granule, page.Last(), page.Last() && !more);
    if (more) {
        // The next link: its granule positions count from its own start.
        Flush();
        layout_.serial = link.serial;
        nextPage_ = link.firstAudioPage;
        skip_ = link.skipPieces;
        assemblingValid_ = false;
        anchored_ = false;
        ++links_;
    } else if (page.Last()) {
        ended_ = true;
        Flush();
    }
    return noErr;
}

void OggLocator::Lose() {
    assemblingValid_ = false;
    damagedRun_ = true;
    Pending filler;
    filler.damaged = true;
    pending_.push_back(std::move(filler));
}

void OggLocator::Finish() {
    Pending p = std::move(assembling_);
    assemblingValid_ = false;
    // The packet's first bytes, over its first parts if they are short.
    uint8_t head[PacketFrames::kHeadBytes] = {};
    uint32_t have = 0;
    for (const OggPiece& piece : p.pieces) {
        if (have == sizeof head) break;
        std::span<const uint8_t> b;
        if (pages_.Get(piece.offset, std::min<uint32_t>(piece.size, sizeof head - have), &b) !=
            noErr)
            break;
        std::memcpy(head + have, b.data(), b.size());
        have += uint32_t(b.size());
    }
    p.frames = layout_.frames.Next({head, have}, p.size);
    if (p.size > layout_.sizeBound) p.damaged = true;  // no buffer is made for it
    pending_.push_back(std::move(p));
}

void OggLocator::Settle(int64_t granule, bool linkEnd, bool last) {
    int64_t sum = 0;
    for (const Pending& p : pending_) sum += p.frames;
    if (!anchored_) {
        // The stream's first granule position says where its first packet starts (a link's,
        // where it goes on from the links before). On the last page it counts the end trim
        // instead: a stream of one page starts at 0, unless it says it starts later.
        layout_.startGranule = granule - pendingStart_ - sum;
        if (linkEnd) layout_.startGranule = std::max<int64_t>(layout_.startGranule, -pendingStart_);
        anchored_ = true;
    }
    const int64_t want = granule - layout_.startGranule;
    const int64_t diff = want - (pendingStart_ + sum);
    // The last page may end the stream before the end of its last packet.
    if (last) layout_.endTrim = std::max<int64_t>(0, -diff);
    if (diff != 0 && !pending_.empty()) {
        Pending* filler = nullptr;
        for (Pending& p : pending_)
            if (p.damaged && p.pieces.empty()) filler = &p;
        // A granule position far ahead is a jump, not lost pages: the packets count.
        const bool plausible = diff > 0 && diff <= layout_.maxGapFrames;
        if (damagedRun_ && filler && plausible) {
            filler->frames = uint32_t(diff);
        } else if (firstUnsure_ && !(linkEnd && diff < 0) &&
                   int64_t(pending_[0].frames) + diff >= 0) {
            pending_[0].frames = uint32_t(int64_t(pending_[0].frames) + diff);
        } else if (plausible && !last) {
            // Frames the pages do not hold: silence keeps the timeline.
            Pending gap;
            gap.damaged = true;
            gap.frames = uint32_t(diff);
            pending_.insert(pending_.begin(), std::move(gap));
        }
    }
    firstUnsure_ = false;
    damagedRun_ = false;
    Flush();
}

void OggLocator::Flush() {
    for (Pending& p : pending_) {
        if (p.damaged && p.frames == 0) continue;
        const int64_t offset = p.pieces.empty() ? nextPage_ : p.pieces.front().offset;
        const int64_t n = index_.Count();
        if (p.damaged) {
            // Silence in packets no longer than a decoder's output.
            for (uint32_t left = p.frames; left > 0;) {
                const uint32_t n = std::min(left, kFillerFrames);
                index_.Append(offset, 0, n);
                left -= n;
            }
        } else {
            if (p.pieces.size() > 1) pieces_[n] = std::move(p.pieces);
            index_.Append(offset, p.size, p.frames);
        }
        pendingStart_ += p.frames;
    }
    pending_.clear();
}

OSStatus OggLocator::FindGranulePage(int64_t from, int64_t limit, OggPage* page, bool* found) {
    for (;;) {
        if (OSStatus st = FindOggPage(pages_, from, limit, page, found); st != noErr) return st;
        if (!*found) return noErr;
        if (page->serial == layout_.serial && page->granule != -1) return noErr;
        from = page->End();
    }
}

OSStatus OggLocator::FindPage(int64_t frame, OggPage* best, bool* found) {
    *found = false;
    const int64_t granule = layout_.startGranule + frame;
    const int64_t end = layout_.dataEnd >= 0 ? layout_.dataEnd : source_.Size();
    int64_t lo = layout_.firstAudioPage;
    int64_t hi = end;
    OggPage page;
    bool got = false;
    while (hi - lo > kBisectBytes) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (OSStatus st = FindGranulePage(mid, hi, &page, &got); st != noErr) return st;
        if (got && page.granule <= granule) {
            *best = page;
            *found = true;
            lo = page.End();
        } else {
            hi = mid;
        }
    }
    for (int64_t at = lo;;) {
        if (OSStatus st = FindGranulePage(at, end, &page, &got); st != noErr) return st;
        if (!got || page.granule > granule) return noErr;
        *best = page;
        *found = true;
        at = page.End();
    }
}

OSStatus OggLocator::Relocate(int64_t frame) {
    OggPage page;
    bool found = false;
    if (OSStatus st = FindPage(frame, &page, &found); st != noErr) return st;
    if (!found || page.granule - layout_.startGranule <= 0) {
        StartStretch(layout_.firstAudioPage, layout_.skipPieces, 0, nullptr);
        return noErr;
    }
    uint32_t whole = 0;
    ForEachPiece(page, [&](const OggPiece& p) { whole += p.ends ? 1 : 0; });
    StartStretch(page.offset, whole, page.granule - layout_.startGranule, &page);
    return noErr;
}

int64_t OggLocator::StretchEnd() const {
    if (index_.Count() == index_.FirstPacket()) return pendingStart_;
    const PacketLocation last = index_.At(index_.Count() - 1);
    return last.firstFrame + last.frames;
}

OSStatus OggLocator::PrepareSeek(int64_t frame, int64_t* prerollPackets) {
    frame = std::max<int64_t>(frame, 0);
    const int64_t nominal = std::max<uint32_t>(layout_.nominalFrames, 1);
    for (int64_t back = (*prerollPackets + 2) * nominal;; back *= 4) {
        const int64_t from = std::max<int64_t>(0, frame - back);
        const bool holdsStart = index_.Count() > index_.FirstPacket() &&
                                (fromStart_ || index_.At(index_.FirstPacket()).firstFrame <= from);
        if (!holdsStart || frame > StretchEnd() + kReadOnFrames) {
            if (OSStatus st = Relocate(from); st != noErr) return st;
        }
        while (!ended_ && StretchEnd() <= frame)
            if (OSStatus st = NextPage(); st != noErr) return st;
        int64_t within = 0;
        const int64_t packet = index_.PacketForFrame(frame, &within);
        if (packet < 0 || fromStart_ || index_.Has(packet - *prerollPackets)) return noErr;
        if (back > frame) {
            // Not even the stream's start holds the pre-roll: read from there.
            StartStretch(layout_.firstAudioPage, layout_.skipPieces, 0, nullptr);
            return Cover(0, packet);
        }
    }
}

OSStatus OggLocator::Cover(int64_t first, int64_t last) {
    if (first < 0) return noErr;
    const bool inReach = index_.Count() > index_.FirstPacket() && first >= index_.FirstPacket() &&
                         first <= index_.Count() + kReadOnPackets;
    if (!inReach && !(index_.Count() == index_.FirstPacket() && first == index_.FirstPacket())) {
        // A packet by number alone: where its number puts it.
        if (first >= PacketCount()) return noErr;
        if (first == 0) {
            StartStretch(layout_.firstAudioPage, layout_.skipPieces, 0, nullptr);
        } else if (OSStatus st = Relocate(first * std::max<uint32_t>(layout_.nominalFrames, 1));
                   st != noErr) {
            return st;
        }
    }
    while (!ended_ && index_.Count() <= last)
        if (OSStatus st = NextPage(); st != noErr) return st;
    return noErr;
}

OSStatus OggLocator::ReadPackets(int64_t startPacket, uint32_t* ioNumBytes,
                                 AudioStreamPacketDescription* descriptions, uint32_t* ioNumPackets,
                                 void* buffer) {
    const uint32_t max = *ioNumPackets;
    const uint32_t capacity = *ioNumBytes;
    *ioNumPackets = 0;
    *ioNumBytes = 0;
    if (startPacket < 0) return kAudioFileInvalidPacketOffsetError;
    if (max == 0) return noErr;
    if (OSStatus st = Cover(startPacket, startPacket + max - 1); st != noErr) return st;
    if (!index_.Has(startPacket)) return noErr;
    if (!descriptions || !buffer) return kAudio_ParamError;
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t n = 0;
    uint32_t used = 0;
    for (; n < max && index_.Has(startPacket + n); ++n) {
        const PacketLocation p = index_.At(startPacket + n);
        if (p.size > capacity - used) {
            if (n > 0) break;
            return kAudio_ParamError;  // the buffer cannot hold even one packet
        }
        uint32_t got = 0;
        const auto parts = pieces_.find(startPacket + n);
        if (parts == pieces_.end()) {
            if (OSStatus st = ReadBytes(p.offset, p.size, out + used, &got); st != noErr) return st;
        } else {
            for (const OggPiece& piece : parts->second) {
                uint32_t part = 0;
                if (OSStatus st = ReadBytes(piece.offset, piece.size, out + used + got, &part);
                    st != noErr)
                    return st;
                got += part;
                if (part < piece.size) break;
            }
        }
        // The pages the index found are no longer there: the file shrank under the reader.
        if (got < p.size) {
            if (n > 0) break;
            return kIOError;
        }
        descriptions[n] = AudioStreamPacketDescription{int64_t(used), p.frames, p.size};
        used += p.size;
    }
    *ioNumPackets = n;
    *ioNumBytes = used;
    return noErr;
}

OSStatus OggLocator::ReadBytes(int64_t offset, uint32_t size, uint8_t* out, uint32_t* got) {
    *got = 0;
    if (size == 0) return noErr;
    std::span<const uint8_t> b;
    if (OSStatus st = data_.Get(offset, size, &b); st != noErr) return st;
    std::memcpy(out, b.data(), b.size());
    *got = uint32_t(b.size());
    return noErr;
}

}  // namespace ddat
