#include "containers/mp4/Mp4Boxes.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "core/Bytes.h"

namespace ddat {
namespace {

// Samples a fixed-size table may claim when the source's size is unknown (a day of AAC).
constexpr uint64_t kMaxSamplesOfUnknownSource = uint64_t(1) << 22;

bool Read32(std::span<const uint8_t> d, size_t at, uint32_t* v) {
    if (d.size() < at + 4) return false;
    *v = LoadBE32(d.data() + at);
    return true;
}

// The count of a table box (after version and flags), if `entryBytes` times it fits.
bool TableCount(std::span<const uint8_t> body, size_t header, size_t entryBytes, uint32_t* n) {
    if (body.size() < header) return false;
    const uint32_t count = LoadBE32(body.data() + header - 4);
    if (count > (body.size() - header) / entryBytes) return false;
    *n = count;
    return true;
}

// Looks for the codec boxes among `children`, also inside QuickTime's 'wave' box.
void TakeCodecBoxes(std::span<const uint8_t> children, Mp4SampleEntry* e, int depth) {
    for (const Mp4Box& b : Mp4Children(children)) {
        if (b.body.size() < 4) continue;
        switch (b.type) {
            case Mp4Type("esds"):
                if (e->esds.empty()) e->esds = b.body.subspan(4);
                break;
            case Mp4Type("alac"):
                if (e->alac.empty() && b.body.size() >= 28) e->alac = b.body.subspan(4);
                break;
            case Mp4Type("dfLa"):
                if (e->dfla.empty()) e->dfla = b.body;
                break;
            case Mp4Type("chan"):
                if (e->chan.empty()) e->chan = b.body.subspan(4);
                break;
            case Mp4Type("wave"):
                if (depth < 2) TakeCodecBoxes(b.body, e, depth + 1);
                break;
            default:
                break;
        }
    }
}

}  // namespace

std::vector<Mp4Box> Mp4Children(std::span<const uint8_t> data) {
    std::vector<Mp4Box> boxes;
    size_t at = 0;
    while (data.size() - at >= 8) {
        uint64_t size = LoadBE32(data.data() + at);
        const uint32_t type = LoadBE32(data.data() + at + 4);
        size_t header = 8;
        if (size == 1) {
            if (data.size() - at < 16) break;
            size = LoadBE64(data.data() + at + 8);
            header = 16;
        } else if (size == 0) {
            size = data.size() - at;
        }
        if (size < header) break;
        const bool cut = size > data.size() - at;
        if (cut) size = data.size() - at;
        boxes.push_back(Mp4Box{type, data.subspan(at + header, size_t(size) - header)});
        if (cut) break;
        at += size_t(size);
    }
    return boxes;
}

std::optional<Mp4Box> Mp4Child(std::span<const uint8_t> data, uint32_t type) {
    for (const Mp4Box& b : Mp4Children(data))
        if (b.type == type) return b;
    return std::nullopt;
}

std::optional<Mp4Box> Mp4Find(std::span<const uint8_t> data, std::span<const uint32_t> path) {
    std::optional<Mp4Box> box;
    for (uint32_t type : path) {
        box = Mp4Child(data, type);
        if (!box) return std::nullopt;
        data = box->body;
        // 'meta' is a full box in ISO files (version and flags first), a plain one in QuickTime.
        if (type == Mp4Type("meta") && data.size() >= 12 && LoadBE32(data.data()) == 0)
            data = data.subspan(4);
    }
    return box;
}

bool ParseMp4SampleEntry(std::span<const uint8_t> stsd, Mp4SampleEntry* e) {
    uint32_t count = 0;
    if (!Read32(stsd, 4, &count) || count == 0) return false;
    const std::vector<Mp4Box> entries = Mp4Children(stsd.subspan(8));
    if (entries.empty()) return false;
    const Mp4Box& entry = entries.front();
    std::span<const uint8_t> b = entry.body;
    if (b.size() < 28) return false;
    *e = Mp4SampleEntry{};
    e->type = entry.type;
    const uint16_t version = LoadBE16(b.data() + 8);
    e->channels = LoadBE16(b.data() + 16);
    e->sampleRate = LoadBE32(b.data() + 24) / 65536.0;
    size_t fixed = 28;
    if (version == 1) {
        fixed = 44;
    } else if (version == 2) {
        fixed = 64;
        if (b.size() < fixed) return false;
        uint64_t bits = LoadBE64(b.data() + 32);
        double rate = 0;
        std::memcpy(&rate, &bits, sizeof rate);
        e->sampleRate = rate;
        e->channels = LoadBE32(b.data() + 40);
    }
    if (b.size() < fixed) return false;
    TakeCodecBoxes(b.subspan(fixed), e, 0);
    return true;
}

bool ParseMp4SampleTable(std::span<const uint8_t> stbl, int64_t sourceSize, Mp4SampleTable* t) {
    *t = Mp4SampleTable{};
    uint32_t n = 0;
    if (auto stts = Mp4Child(stbl, Mp4Type("stts"))) {
        if (!TableCount(stts->body, 8, 8, &n)) return false;
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* p = stts->body.data() + 8 + 8 * size_t(i);
            t->durations.push_back({LoadBE32(p), LoadBE32(p + 4)});
        }
    }
    if (auto stsc = Mp4Child(stbl, Mp4Type("stsc"))) {
        if (!TableCount(stsc->body, 8, 12, &n)) return false;
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* p = stsc->body.data() + 8 + 12 * size_t(i);
            t->chunkRuns.push_back({LoadBE32(p), LoadBE32(p + 4)});
        }
    }
    if (auto stsz = Mp4Child(stbl, Mp4Type("stsz"))) {
        if (stsz->body.size() < 12) return false;
        const uint32_t fixed = LoadBE32(stsz->body.data() + 4);
        const uint32_t count = LoadBE32(stsz->body.data() + 8);
        if (fixed != 0) {
            // Every sample the same size: only the count is given (at most what stts says, and
            // no more than the source holds: a damaged count must not become gigabytes).
            uint64_t timed = 0;
            for (const auto& d : t->durations) timed += d.count;
            const uint64_t room =
                sourceSize >= 0 ? uint64_t(sourceSize) / fixed : kMaxSamplesOfUnknownSource;
            t->sizes.assign(size_t(std::min<uint64_t>({count, timed, room})), fixed);
        } else {
            if (!TableCount(stsz->body, 12, 4, &n)) return false;
            t->sizes.resize(n);
            for (uint32_t i = 0; i < n; ++i)
                t->sizes[i] = LoadBE32(stsz->body.data() + 12 + 4 * size_t(i));
        }
    } else if (auto stz2 = Mp4Child(stbl, Mp4Type("stz2"))) {
        if (stz2->body.size() < 12) return false;
        const unsigned bits = stz2->body[7];
        if (bits != 4 && bits != 8 && bits != 16) return false;
        const uint32_t count = LoadBE32(stz2->body.data() + 8);
        if (count > (stz2->body.size() - 12) * 8 / bits) return false;
        t->sizes.resize(count);
        const uint8_t* p = stz2->body.data() + 12;
        for (uint32_t i = 0; i < count; ++i) {
            if (bits == 16)
                t->sizes[i] = LoadBE16(p + 2 * size_t(i));
            else if (bits == 8)
                t->sizes[i] = p[i];
            else
                t->sizes[i] = (i % 2 == 0) ? p[i / 2] >> 4 : p[i / 2] & 0x0F;
        }
    }
    if (auto stco = Mp4Child(stbl, Mp4Type("stco"))) {
        if (!TableCount(stco->body, 8, 4, &n)) return false;
        for (uint32_t i = 0; i < n; ++i)
            t->chunkOffsets.push_back(LoadBE32(stco->body.data() + 8 + 4 * size_t(i)));
    } else if (auto co64 = Mp4Child(stbl, Mp4Type("co64"))) {
        if (!TableCount(co64->body, 8, 8, &n)) return false;
        for (uint32_t i = 0; i < n; ++i)
            t->chunkOffsets.push_back(LoadBE64(co64->body.data() + 8 + 8 * size_t(i)));
    }
    return true;
}

bool ParseMp4EditList(std::span<const uint8_t> elst, std::vector<Mp4Edit>* edits) {
    edits->clear();
    if (elst.size() < 8) return false;
    const bool wide = elst[0] == 1;
    const size_t entry = wide ? 20 : 12;
    uint32_t n = 0;
    if (!TableCount(elst, 8, entry, &n)) return false;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* p = elst.data() + 8 + entry * size_t(i);
        Mp4Edit e;
        if (wide) {
            e.duration = LoadBE64(p);
            e.mediaTime = int64_t(LoadBE64(p + 8));
        } else {
            e.duration = LoadBE32(p);
            e.mediaTime = int32_t(LoadBE32(p + 4));
        }
        edits->push_back(e);
    }
    return true;
}

bool ParseMp4Header(std::span<const uint8_t> box, uint32_t* timescale, uint64_t* duration) {
    if (box.empty()) return false;
    if (box[0] == 1) {
        if (box.size() < 32) return false;
        *timescale = LoadBE32(box.data() + 20);
        *duration = LoadBE64(box.data() + 24);
    } else {
        if (box.size() < 20) return false;
        *timescale = LoadBE32(box.data() + 12);
        *duration = LoadBE32(box.data() + 16);
    }
    return *timescale != 0;
}

uint32_t Mp4HandlerType(std::span<const uint8_t> hdlr) {
    return hdlr.size() >= 12 ? LoadBE32(hdlr.data() + 8) : 0;
}

std::optional<ITunesGapless> FindITunesGapless(std::span<const uint8_t> moov) {
    static constexpr uint32_t kPath[] = {Mp4Type("udta"), Mp4Type("meta"), Mp4Type("ilst")};
    const auto ilst = Mp4Find(moov, kPath);
    if (!ilst) return std::nullopt;
    for (const Mp4Box& item : Mp4Children(ilst->body)) {
        if (item.type != Mp4Type("----")) continue;
        bool named = false;
        std::span<const uint8_t> text;
        for (const Mp4Box& part : Mp4Children(item.body)) {
            if (part.type == Mp4Type("name") && part.body.size() >= 4) {
                const auto n = part.body.subspan(4);
                named = n.size() == 8 && std::memcmp(n.data(), "iTunSMPB", 8) == 0;
            } else if (part.type == Mp4Type("data") && part.body.size() >= 8) {
                text = part.body.subspan(8);
            }
        }
        if (!named || text.empty()) continue;
        // " 00000000 PPPPPPPP RRRRRRRR VVVVVVVVVVVVVVVV ..." in hexadecimal.
        const std::string s(reinterpret_cast<const char*>(text.data()), text.size());
        uint64_t v[4] = {};
        size_t at = 0;
        for (int i = 0; i < 4; ++i) {
            while (at < s.size() && s[at] == ' ') ++at;
            size_t end = at;
            while (end < s.size() && std::isxdigit(static_cast<unsigned char>(s[end]))) ++end;
            if (end == at || end - at > 16) return std::nullopt;
            v[i] = std::stoull(s.substr(at, end - at), nullptr, 16);
            at = end;
        }
        if (v[1] > UINT32_MAX || v[2] > UINT32_MAX) return std::nullopt;
        return ITunesGapless{uint32_t(v[1]), uint32_t(v[2]), v[3]};
    }
    return std::nullopt;
}

}  // namespace ddat
