/*
 * Wraps decoder-specific info in nested MPEG-4 descriptors and finds it again in a cookie.
 * Building goes from the inside out, because each descriptor's length comes before its body.
 * Finding first settles which of three outer forms the cookie has, then walks the descriptors,
 * checking each one against the bytes left in its parent before stepping into it.
 */
#include "formats/EsDescriptor.h"

#include <cstring>

#include "core/Bytes.h"

namespace ddat {
namespace {

void PutDescriptor(std::vector<uint8_t>& out, uint8_t tag, const std::vector<uint8_t>& body) {
    out.push_back(tag);
    // Four-byte length form, as most writers use, so sizes never shift when contents grow.
    const uint32_t n = static_cast<uint32_t>(body.size());
    // Seven bits a byte, high bit set on all but the last: a body of 200 bytes gives 80 80 81 48
    // in hex. Lengths must stay below 2^28.
    out.push_back(static_cast<uint8_t>(0x80 | ((n >> 21) & 0x7F)));
    out.push_back(static_cast<uint8_t>(0x80 | ((n >> 14) & 0x7F)));
    out.push_back(static_cast<uint8_t>(0x80 | ((n >> 7) & 0x7F)));
    out.push_back(static_cast<uint8_t>(n & 0x7F));
    out.insert(out.end(), body.begin(), body.end());
}

void PutBE32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

// Reads a descriptor header at p[0..size); returns false when it does not fit.
bool ReadDescriptor(const uint8_t* p, size_t size, uint8_t& tag, size_t& headerBytes,
                    size_t& bodyBytes) {
    if (size < 2) return false;
    tag = p[0];
    size_t n = 0;
    size_t i = 1;
    // Accepts the short forms too: 81 48 is 1 * 128 + 72 = 200. The loop leaves i on the last
    // length byte, or at 5 when a fourth byte still asks for more, or at size when the data ends
    // first; both of those fail below.
    for (; i < 5 && i < size; ++i) {
        n = n << 7 | (p[i] & 0x7F);
        if (!(p[i] & 0x80)) break;
    }
    if (i >= size || i == 5) return false;
    headerBytes = i + 1;
    bodyBytes = n;
    return headerBytes + bodyBytes <= size;
}

bool ParseEsDescriptor(const uint8_t* p, size_t size, const uint8_t*& info, size_t& infoSize,
                       uint8_t* oti) {
    uint8_t tag;
    size_t hdr, body;
    if (!ReadDescriptor(p, size, tag, hdr, body) || tag != 0x03) return false;
    const uint8_t* es = p + hdr;
    size_t at = 3;  // ES_ID, flags
    // Guarantees that the flags byte at es[2] lies inside the body.
    if (body < at) return false;
    const uint8_t flags = es[2];
    if (flags & 0x80) at += 2;  // dependsOn_ES_ID
    if (flags & 0x40) {         // URL
        if (at >= body) return false;
        // One length byte, then that many characters. If this or the next skip passes the end of
        // the body, the loop below does not run and the result is false.
        at += 1 + es[at];
    }
    if (flags & 0x20) at += 2;  // OCR_ES_Id
    // Sub-descriptors: find the DecoderConfigDescriptor.
    while (at < body) {
        size_t h, b;
        if (!ReadDescriptor(es + at, body - at, tag, h, b)) return false;
        if (tag == 0x04) {
            const uint8_t* dc = es + at + h;
            // The fixed fields take 1 + 1 + 3 + 4 + 4 = 13 bytes; sub-descriptors start after
            // them.
            if (b < 13) return false;
            if (oti) *oti = dc[0];
            size_t in = 13;
            while (in < b) {
                size_t h2, b2;
                if (!ReadDescriptor(dc + in, b - in, tag, h2, b2)) return false;
                if (tag == 0x05) {
                    info = dc + in + h2;
                    infoSize = b2;
                    return true;
                }
                in += h2 + b2;
            }
            return false;
        }
        at += h + b;
    }
    return false;
}

}  // namespace

std::vector<uint8_t> BuildEsDescriptor(const std::vector<uint8_t>& decoderSpecificInfo,
                                       const EsDescriptorParams& params) {
    // With two bytes of info the sizes are 7 for this descriptor, 25 for the decoder config around
    // it and 39 for the whole result.
    std::vector<uint8_t> dsi;
    PutDescriptor(dsi, 0x05, decoderSpecificInfo);

    std::vector<uint8_t> dcd;
    dcd.push_back(params.objectTypeIndication);
    dcd.push_back(0x15);  // audio stream, upstream 0, reserved 1
    // The field has 24 bits, so the top byte of bufferSize is dropped.
    dcd.push_back(static_cast<uint8_t>(params.bufferSize >> 16));
    dcd.push_back(static_cast<uint8_t>(params.bufferSize >> 8));
    dcd.push_back(static_cast<uint8_t>(params.bufferSize));
    PutBE32(dcd, params.maxBitRate);
    PutBE32(dcd, params.avgBitRate);
    dcd.insert(dcd.end(), dsi.begin(), dsi.end());

    std::vector<uint8_t> es = {0x00, 0x00, 0x00};  // ES_ID 0, no flags, priority 0
    PutDescriptor(es, 0x04, dcd);
    PutDescriptor(es, 0x06, std::vector<uint8_t>{0x02});  // predefined MP4 SL config

    std::vector<uint8_t> out;
    PutDescriptor(out, 0x03, es);
    return out;
}

bool FindDecoderSpecificInfo(const uint8_t* data, size_t size, const uint8_t*& info,
                             size_t& infoSize, uint8_t* objectTypeIndication) {
    // The forms do not collide: four zero bytes would be a box of size 0, which the box walk
    // refuses.
    if (size >= 2 && data[0] == 0x03)
        return ParseEsDescriptor(data, size, info, infoSize, objectTypeIndication);
    // 'esds' box contents: version and flags, then the descriptor.
    if (size >= 6 && LoadBE32(data) == 0 && data[4] == 0x03)
        return ParseEsDescriptor(data + 4, size - 4, info, infoSize, objectTypeIndication);
    // Boxes ('frma', 'mp4a', 'esds', ...), as QuickTime stores the cookie.
    size_t at = 0;
    while (at + 8 <= size) {
        const uint32_t boxSize = LoadBE32(data + at);
        // A size below the 8-byte box header would stall the walk, and one past the end would
        // leave the data. This also keeps `at` within size.
        if (boxSize < 8 || boxSize > size - at) return false;
        // 12 is the box header plus version and flags. The first such box decides the result,
        // found or not.
        if (std::memcmp(data + at + 4, "esds", 4) == 0 && boxSize >= 12)
            return ParseEsDescriptor(data + at + 12, boxSize - 12, info, infoSize,
                                     objectTypeIndication);
        at += boxSize;
    }
    return false;
}

}  // namespace ddat
