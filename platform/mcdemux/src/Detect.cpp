#include "Detect.h"

#include <mcdemux/mcdemux.h>

namespace mcdemux {

namespace {

constexpr size_t kSearchSpan = 64 * 1024;  // junk we tolerate before the first packet
constexpr int kWantedRun = 8;              // consecutive sync bytes that make a TS

// Longest run of sync bytes at stride from start, up to kWantedRun.
int SyncRun(const uint8_t* data, size_t size, size_t start, int stride) {
    int run = 0;
    for (size_t p = start; p < size && run < kWantedRun; p += size_t(stride)) {
        if (data[p] != 0x47) break;
        ++run;
    }
    return run;
}

bool DetectTransport(const uint8_t* data, size_t size, ContainerShape* shape) {
    static const int kStrides[] = {188, 192, 204};
    const size_t span = size < kSearchSpan ? size : kSearchSpan;
    for (size_t start = 0; start < span; ++start) {
        if (data[start] != 0x47) continue;
        for (int stride : kStrides) {
            const size_t fit = (size - start + size_t(stride) - 1) / size_t(stride);
            const int need = fit < size_t(kWantedRun) ? int(fit) : kWantedRun;
            if (need < 3) continue;  // PAT, PMT and one payload packet at the least
            if (SyncRun(data, size, start, stride) < need) continue;
            shape->kind = stride == 188   ? MP2DMUX_CONTAINER_TS
                          : stride == 192 ? MP2DMUX_CONTAINER_M2TS
                                          : MP2DMUX_CONTAINER_TS204;
            shape->packet_size = stride;
            shape->first_sync = int64_t(start);
            return true;
        }
    }
    return false;
}

// A pack header at p, followed by another start code where the header says it ends.
bool PackAt(const uint8_t* data, size_t size, size_t p) {
    if (p + 14 > size) return false;
    size_t next;
    if ((data[p + 4] & 0xC0) == 0x40) {  // MPEG-2: marker bits and a stuffing length
        if (!(data[p + 4] & 0x04) || !(data[p + 6] & 0x04) || !(data[p + 8] & 0x04) ||
            !(data[p + 9] & 0x01) || (data[p + 12] & 0x03) != 0x03)
            return false;
        next = p + 14 + (data[p + 13] & 0x07);
    } else if ((data[p + 4] & 0xF0) == 0x20) {  // MPEG-1
        if (!(data[p + 4] & 0x01) || !(data[p + 6] & 0x01) || !(data[p + 8] & 0x01) ||
            !(data[p + 9] & 0x80) || !(data[p + 11] & 0x01))
            return false;
        next = p + 12;
    } else {
        return false;
    }
    if (next + 4 > size) return next <= size;  // a file that ends after one pack header
    return data[next] == 0 && data[next + 1] == 0 && data[next + 2] == 1 && data[next + 3] >= 0xB9;
}

bool DetectProgram(const uint8_t* data, size_t size) {
    const size_t span = size < kSearchSpan ? size : kSearchSpan;
    for (size_t p = 0; p + 4 <= span; ++p) {
        if (data[p] == 0 && data[p + 1] == 0 && data[p + 2] == 1 && data[p + 3] == 0xBA &&
            PackAt(data, size, p))
            return true;
    }
    return false;
}

}  // namespace

ContainerShape DetectContainer(const uint8_t* data, size_t size) {
    ContainerShape shape;
    if (!data || size == 0) return shape;
    if (DetectTransport(data, size, &shape)) return shape;
    if (DetectProgram(data, size)) shape.kind = MP2DMUX_CONTAINER_PS;
    return shape;
}

}  // namespace mcdemux
