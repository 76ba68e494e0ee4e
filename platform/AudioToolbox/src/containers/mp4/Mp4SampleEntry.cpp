#include "containers/mp4/Mp4SampleEntry.h"

#include "containers/mp4/Mp4Boxes.h"

namespace ddat {
namespace {

// Reserved and data reference (8), version (2), revision and vendor (6), channels (2), sample
// size (2), compression ID and packet size (4), rate as 16.16 (4).
constexpr size_t kVersion0Bytes = 28;
constexpr size_t kVersion1Bytes = kVersion0Bytes + 16;
// Version 2: the size of the structure, then the rate (f64), channels, a constant, bits per
// channel, flags, bytes and frames of a packet.
constexpr size_t kVersion2Bytes = kVersion0Bytes + 36;

// Whether the bytes from `at` on are whole boxes (or nothing).
bool BoxesFrom(std::span<const uint8_t> body, size_t at) {
    if (at > body.size()) return false;
    const Mp4BoxList boxes(body.subspan(at));
    return !boxes.Cut();
}

// Takes the codec boxes among `children`; inside a 'wave' (depth 1) also 'frma' and 'enda'.
bool TakeBoxes(std::span<const uint8_t> children, int depth, Mp4SampleEntry* e, std::string* why) {
    const Mp4BoxList boxes(children);
    if (boxes.Cut()) e->cut = true;
    for (const Mp4Box& b : boxes) {
        if (b.cut) e->cut = true;
        // A full box's fields, after its version and flags.
        auto after = [&b](std::span<const uint8_t>& into) {
            if (auto full = OpenFullBox(b.body); full && into.empty()) into = full->fields.Rest();
        };
        switch (b.type) {
            case Fcc("esds"):
                after(e->esds);
                break;
            case Fcc("alac"):
                if (b.body.size() >= 28) after(e->alac);
                break;
            case Fcc("dfLa"):
                if (e->dfla.empty()) e->dfla = b.body;
                break;
            case Fcc("dOps"):
                if (e->dops.empty()) e->dops = b.body;
                break;
            case Fcc("pcmC"):
                after(e->pcmC);
                break;
            case Fcc("chan"):
                after(e->chan);
                break;
            case Fcc("srat"): {
                auto full = OpenFullBox(b.body);
                uint32_t rate = 0;
                if (full && full->fields.BE32(&rate) && rate > 0) e->sampleRate = rate;
                break;
            }
            case Fcc("frma"):
                if (uint32_t real = 0; depth == 1 && ByteCursor(b.body).FourCC(&real) && real)
                    e->type = real;
                break;
            case Fcc("enda"):
                if (uint16_t little = 0; depth == 1 && ByteCursor(b.body).BE16(&little))
                    e->littleEndian = little != 0;
                break;
            case Fcc("wave"):
                if (depth > 0) {
                    *why = "a 'wave' atom nested in itself";
                    return false;
                }
                if (!TakeBoxes(b.body, depth + 1, e, why)) return false;
                break;
            default:
                break;
        }
    }
    return true;
}

}  // namespace

bool ParseMp4SampleEntry(std::span<const uint8_t> stsd, bool quickTime, Mp4SampleEntry* e,
                         std::string* why) {
    auto full = OpenFullBox(stsd);
    uint32_t count = 0;
    if (!full || !full->fields.BE32(&count) || count == 0) {
        *why = "'stsd' box lists no sample entry";
        return false;
    }
    const Mp4BoxList entries(full->fields.Rest());
    if (entries.empty()) {
        *why = "'stsd' box lists no sample entry";
        return false;
    }
    const Mp4Box& entry = entries[0];
    ByteCursor b(entry.body);
    uint16_t version = 0, channels = 0, sampleSize = 0;
    uint32_t rate1616 = 0;
    if (!b.Skip(8) || !b.BE16(&version) || !b.Skip(6) || !b.BE16(&channels) ||
        !b.BE16(&sampleSize) || !b.Skip(4) || !b.BE32(&rate1616)) {
        *why = "sample entry " + FccText(entry.type) + " of " + std::to_string(entry.body.size()) +
               " bytes is cut short";
        return false;
    }
    *e = Mp4SampleEntry{};
    e->type = e->entryType = entry.type;
    e->version = version;
    e->channels = channels;
    e->sampleSize = sampleSize;
    e->sampleRate = rate1616 / 65536.0;
    e->cut = entry.cut;
    size_t children = kVersion0Bytes;
    if (version == 1) {
        // QuickTime's version 1 adds four fields; ISO's has none. Where the file's kind and
        // the bytes disagree, the bytes decide.
        const bool longer = BoxesFrom(entry.body, kVersion1Bytes);
        const bool shorter = BoxesFrom(entry.body, kVersion0Bytes);
        if (longer && (quickTime || !shorter)) {
            children = kVersion1Bytes;
            (void)(b.BE32(&e->framesPerPacket) && b.BE32(&e->bytesPerPacket) &&
                   b.BE32(&e->bytesPerFrame) && b.BE32(&e->bytesPerSample));
        }
    } else if (version == 2) {
        uint32_t structSize = 0, channels32 = 0;
        double rate = 0;
        if (!b.BE32(&structSize) || !b.BEFloat64(&rate) || !b.BE32(&channels32) || !b.Skip(4) ||
            !b.BE32(&e->bitsPerChannel) || !b.BE32(&e->lpcmFlags) ||
            !b.BE32(&e->constBytesPerPacket) || !b.BE32(&e->constFramesPerPacket)) {
            *why = "version 2 sample entry " + FccText(entry.type) + " of " +
                   std::to_string(entry.body.size()) + " bytes is cut short";
            return false;
        }
        e->sampleRate = rate;
        e->channels = channels32;
        // The structure's size counts from the entry's own header; its boxes follow it.
        children = kVersion2Bytes;
        if (structSize >= kVersion2Bytes + 8 && structSize - 8 <= entry.body.size())
            children = structSize - 8;
    }
    if (children > entry.body.size()) return true;  // no boxes
    return TakeBoxes(entry.body.subspan(children), 0, e, why);
}

}  // namespace ddat
