#include "containers/mxf/MxfPartition.h"

#include <algorithm>

namespace ddat {
namespace {

// A pack is 88 bytes and its list of essence containers; more is not read.
constexpr uint32_t kPackBytes = 512;
// A partition pack's key, length and fixed fields.
constexpr uint64_t kMinPackBytes = 16 + 1 + 88;
// A random index pack of more partitions than this is not believed.
constexpr uint32_t kMaxRipBytes = 4 << 20;

}  // namespace

bool ReadPartition(ByteSource& source, int64_t at, MxfPartition* p, OSStatus* status) {
    *status = noErr;
    uint8_t raw[kPackBytes];
    uint32_t got = 0;
    if ((*status = source.Read(at, sizeof raw, raw, &got)) != noErr) return false;
    ByteCursor c({raw, got});
    ChunkHeader h;
    uint32_t length = 0;
    if (!chunk_policies::ReadKlv(c, &h, &length) || h.damaged) return false;
    std::copy(h.key.begin(), h.key.end(), p->key.begin());
    if (ClassifyKey(p->key) != MxfKeyKind::kPartition || h.size < 88) return false;
    uint16_t major = 0, minor = 0;
    std::span<const uint8_t> pattern;
    if (!c.BE16(&major) || !c.BE16(&minor) || !c.BE32(&p->kag) || !c.BE64(&p->thisPartition) ||
        !c.BE64(&p->previous) || !c.BE64(&p->footer) || !c.BE64(&p->headerBytes) ||
        !c.BE64(&p->indexBytes) || !c.BE32(&p->indexSid) || !c.BE64(&p->bodyOffset) ||
        !c.BE32(&p->bodySid) || !c.Bytes(16, &pattern))
        return false;
    std::copy(pattern.begin(), pattern.end(), p->pattern.begin());
    p->at = at;
    p->end = at + int64_t(length) + int64_t(h.size);
    return true;
}

std::vector<MxfRipEntry> ReadRandomIndex(ByteSource& source) {
    std::vector<MxfRipEntry> entries;
    const int64_t size = source.Size();
    uint8_t tail[4];
    uint32_t got = 0;
    if (size < 4 + 17 || source.Read(size - 4, 4, tail, &got) != noErr || got != 4) return entries;
    const uint32_t length = LoadBE32(tail);
    if (length < 17 + 4 || length > kMaxRipBytes || length > size) return entries;
    std::vector<uint8_t> bytes(length);
    if (source.Read(size - length, length, bytes.data(), &got) != noErr || got != length)
        return entries;
    ByteCursor c(bytes);
    ChunkHeader h;
    uint32_t header = 0;
    if (!chunk_policies::ReadKlv(c, &h, &header) || h.damaged || h.size != length - header)
        return entries;
    MxfUl key;
    std::copy(h.key.begin(), h.key.end(), key.begin());
    if (ClassifyKey(key) != MxfKeyKind::kRandomIndex) return entries;
    // The pairs, then the pack's own length.
    while (c.Remaining() >= 12 + 4) {
        MxfRipEntry e;
        if (!c.BE32(&e.bodySid) || !c.BE64(&e.offset)) break;
        entries.push_back(e);
    }
    // The partitions are listed in file order, each at least a pack long; a list that goes
    // back, or crowds them closer, is no list.
    for (size_t i = 1; i < entries.size(); ++i)
        if (entries[i].offset < entries[i - 1].offset + kMinPackBytes) return {};
    return entries;
}

}  // namespace ddat
