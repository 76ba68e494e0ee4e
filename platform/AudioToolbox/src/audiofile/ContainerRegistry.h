// The container kinds AudioFile knows, recognition by content, and the opening of a track:
// the steps every kind shares once it has parsed its track table. The registry sits above the
// readers it lists, so core/ knows none of them.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "containers/shared/Container.h"
#include "core/TrackReader.h"

namespace ddat {

// A container recognised and its track table parsed.
struct OpenedContainer {
    const ContainerKind* kind = nullptr;
    std::unique_ptr<Container> container;
};

// Recognises the container in source and parses its track table. hint is the caller's
// preferred file type (0 for none); content decides, the hint only orders the probes. No
// known kind: 'typ?'. A refusal says why in *reason ("WAVE: 'fmt ' chunk of 14 bytes, needs
// 16"); *reason stays empty for a failed read, whose status says it.
OpenedContainer RecogniseContainer(ByteSource& source, AudioFileTypeID hint, OSStatus* status,
                                   std::string* reason);

// Opens track i of a parsed container and completes its description: the decoder's view of
// its first packets, the AAC layers, the channel order, the stream checks.
std::unique_ptr<TrackReader> OpenContainerTrack(const OpenedContainer& opened, size_t i,
                                                OSStatus* status, std::string* reason);

// Both, for the container's default track. The container, when wanted, goes to *opened.
std::unique_ptr<TrackReader> OpenContainer(ByteSource& source, AudioFileTypeID hint,
                                           OSStatus* status, std::string* reason,
                                           OpenedContainer* opened = nullptr);

// The registered kinds, in probe order.
std::span<const ContainerKind* const> ContainerKinds();

}  // namespace ddat
