// Recognises program and transport streams by their first bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mcdemux {

struct ContainerShape {
    uint32_t kind = 0;       // MP2DMUX_CONTAINER_*, 0 = neither
    int packet_size = 0;     // TS: 188, 192 or 204
    int64_t first_sync = 0;  // TS: offset of the first sync byte
};

ContainerShape DetectContainer(const uint8_t* data, size_t size);

}  // namespace mcdemux
