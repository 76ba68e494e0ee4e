// The container kinds AudioFile knows, and recognition by content.
#include "audiofile/ContainerRegistry.h"

#include <algorithm>
#include <vector>

#include "containers/aiff/AiffReader.h"
#include "containers/caf/CafReader.h"
#include "containers/es/EsReader.h"
#include "containers/mp4/Mp4Reader.h"
#include "containers/next/NextReader.h"
#include "containers/w64/W64Reader.h"
#include "containers/wave/WaveReader.h"
#include "core/ContainerReader.h"
#include "formats/Recognise.h"

namespace ddat {
namespace {

// Probe order. Kinds with a strong signature come first; elementary streams, whose
// recognition needs several frames in a row, go last.
const ContainerKind* const kContainerKinds[] = {
    &kWaveKind, &kAiffKind, &kCafKind, &kW64Kind, &kNextKind, &kMp4Kind, &kElementaryStreamKind,
};

bool Answers(const ContainerKind& kind, AudioFileTypeID type) {
    return std::find(kind.fileTypes.begin(), kind.fileTypes.end(), type) != kind.fileTypes.end();
}

}  // namespace

std::span<const ContainerKind* const> ContainerKinds() {
    return kContainerKinds;
}

std::unique_ptr<ContainerReader> OpenContainer(ByteSource& source, AudioFileTypeID hint,
                                               OSStatus* status, std::string* reason) {
    std::vector<uint8_t> prefix(kOpenPrefixBytes);
    uint32_t got = 0;
    OSStatus st = source.Read(0, kOpenPrefixBytes, prefix.data(), &got);
    if (st != noErr) {
        *status = st;
        return nullptr;
    }
    prefix.resize(got);

    // The hinted kinds first, then the rest in their usual order.
    std::vector<const ContainerKind*> order;
    for (const ContainerKind* k : kContainerKinds)
        if (hint != 0 && Answers(*k, hint)) order.push_back(k);
    for (const ContainerKind* k : kContainerKinds)
        if (std::find(order.begin(), order.end(), k) == order.end()) order.push_back(k);

    for (const ContainerKind* k : order) {
        if (!k->probe(prefix, hint)) continue;
        std::unique_ptr<ContainerReader> reader =
            k->openHinted ? k->openHinted(source, prefix, hint, status, reason)
                          : k->open(source, prefix, status, reason);
        if (reader) {
            if (OSStatus refused = reader->CheckStream(k->name); refused != noErr) {
                *status = refused;
                *reason = reader->Refusal();
                return nullptr;
            }
        }
        return reader;
    }
    *status = kAudioFileUnsupportedFileTypeError;
    *reason = UnrecognisedReason(prefix.data(), prefix.size(), got < kOpenPrefixBytes);
    return nullptr;
}

}  // namespace ddat
