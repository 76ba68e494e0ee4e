/*
 * Reads the key and length of a KLV triplet, sorts keys into the kinds the reader acts on, and
 * compares and prints them. ReadKlv is the header reader behind kKlvTriplets, while ClassifyKey
 * judges a key by byte patterns alone. No state is kept between calls.
 */
#include "containers/mxf/MxfKlv.h"

#include <cstdio>
#include <cstring>

namespace ddat {
namespace {

constexpr uint8_t kSmpte[4] = {0x06, 0x0E, 0x2B, 0x34};

// There is no bounds check: at plus the number of wanted bytes must stay within 16.
bool Bytes(const MxfUl& key, size_t at, std::initializer_list<uint8_t> want) {
    size_t i = at;
    for (uint8_t b : want)
        if (key[i++] != b) return false;
    return true;
}

}  // namespace

namespace chunk_policies {

// False means the bytes ran out inside the key or the length. A length form it does not take
// returns true instead, with damaged set and size untouched. The length bytes 83 00 10 00 give n =
// 3, size 4096 and *length 20; the longest form gives 25, the 16 + 9 of kKlvTriplets.
bool ReadKlv(ByteCursor& c, ChunkHeader* h, uint32_t* length) {
    std::span<const uint8_t> key;
    uint8_t first = 0;
    if (!c.Bytes(16, &key) || !c.U8(&first)) return false;
    std::memcpy(h->key.data(), key.data(), 16);
    h->id = LoadBE32(key.data() + 12);
    *length = 17;
    if (first < 0x80) {
        h->size = first;
        return true;
    }
    const uint32_t n = first & 0x7F;
    if (n == 0 || n > 8) {
        h->damaged = true;
        return true;
    }
    uint64_t size = 0;
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t b = 0;
        if (!c.U8(&b)) return false;
        size = size << 8 | b;
    }
    h->size = size;
    *length = 17 + n;
    return true;
}

}  // namespace chunk_policies

bool IsSmpteLabel(std::span<const uint8_t> key) {
    return key.size() >= 4 && std::memcmp(key.data(), kSmpte, 4) == 0;
}

bool SameLabel(const MxfUl& a, const MxfUl& b) {
    return std::memcmp(a.data(), b.data(), 7) == 0 &&
           std::memcmp(a.data() + 8, b.data() + 8, 8) == 0;
}

MxfKeyKind ClassifyKey(const MxfUl& k) {
    if (!IsSmpteLabel(k)) return MxfKeyKind::kOther;
    // Fill items: a dictionary label of either version.
    if (Bytes(k, 4, {0x01, 0x01, 0x01}) && Bytes(k, 8, {0x03, 0x01, 0x02, 0x10, 0x01}))
        return MxfKeyKind::kFill;
    if (Bytes(k, 4, {0x02, 0x05, 0x01, 0x01}) && Bytes(k, 8, {0x0D, 0x01, 0x02, 0x01, 0x01})) {
        if (k[13] >= 0x02 && k[13] <= 0x04 && k[14] >= 0x01 && k[14] <= 0x04)
            return MxfKeyKind::kPartition;
        if (k[13] == 0x05 && k[14] == 0x01) return MxfKeyKind::kPrimer;
        if (k[13] == 0x11 && k[14] == 0x01) return MxfKeyKind::kRandomIndex;
        return MxfKeyKind::kOther;
    }
    // Byte 7 is not compared here. Index segments share this prefix with the metadata sets, so
    // they must be tested first.
    if (Bytes(k, 4, {0x02, 0x53, 0x01})) {
        if (Bytes(k, 8, {0x0D, 0x01, 0x02, 0x01, 0x01, 0x10})) return MxfKeyKind::kIndexSegment;
        return MxfKeyKind::kMetadataSet;
    }
    if (Bytes(k, 8, {0x0D, 0x01, 0x03, 0x01})) {
        const uint8_t item = k[12];
        if (item == 0x04 || item == 0x14) return MxfKeyKind::kSystem;
        if (k[4] == 0x01 && k[5] == 0x02 &&
            (item == 0x05 || item == 0x06 || item == 0x07 || (item >= 0x15 && item <= 0x18)))
            return MxfKeyKind::kEssence;
    }
    return MxfKeyKind::kOther;
}

std::string LabelText(const MxfUl& key) {
    // 32 digits, 4 dots and the closing zero take 37 characters.
    char text[40];
    std::snprintf(text, sizeof text,
                  "%02x%02x%02x%02x.%02x%02x.%02x%02x.%02x%02x%02x%02x.%02x%02x%02x%02x", key[0],
                  key[1], key[2], key[3], key[4], key[5], key[6], key[7], key[8], key[9], key[10],
                  key[11], key[12], key[13], key[14], key[15]);
    return text;
}

bool ReadBatchHeader(ByteCursor& c, uint32_t* count, uint32_t* itemSize) {
    return c.BE32(count) && c.BE32(itemSize);
}

}  // namespace ddat
