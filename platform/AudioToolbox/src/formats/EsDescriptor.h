// MPEG-4 ES descriptors: the contents of an 'esds' box, which is the AAC magic cookie.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ddat {

struct EsDescriptorParams {
    uint8_t objectTypeIndication = 0x40;  // MPEG-4 audio
    uint32_t bufferSize = 0;
    uint32_t maxBitRate = 0;
    uint32_t avgBitRate = 0;
};

// An ES_Descriptor (tag 3) holding a DecoderConfigDescriptor with `decoderSpecificInfo`
// (for AAC the AudioSpecificConfig) and a predefined SLConfigDescriptor.
std::vector<uint8_t> BuildEsDescriptor(const std::vector<uint8_t>& decoderSpecificInfo,
                                       const EsDescriptorParams& params);

// Finds the decoder-specific info in a cookie: an ES_Descriptor, the contents of an 'esds'
// box (version and flags first), or a chain of boxes that holds an 'esds' box. On success
// `info` points into `data`. Returns false when the cookie is none of these, or holds no
// decoder-specific info; `objectTypeIndication` is set once the DecoderConfigDescriptor is
// read, with or without it (MPEG-1/2 audio has none).
bool FindDecoderSpecificInfo(const uint8_t* data, size_t size, const uint8_t*& info,
                             size_t& infoSize, uint8_t* objectTypeIndication = nullptr);

}  // namespace ddat
