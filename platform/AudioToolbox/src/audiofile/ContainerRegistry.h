// The container kinds AudioFile knows, and recognition by content. The registry sits above
// the readers it lists, so core/ knows none of them.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "core/ContainerReader.h"

namespace ddat {

// Recognises and opens the container in source. hint is the caller's preferred file type
// (0 for none); content decides, the hint only orders the probes. No known kind: 'typ?'.
// A refusal says why in *reason, as ContainerKind::open does.
std::unique_ptr<ContainerReader> OpenContainer(ByteSource& source, AudioFileTypeID hint,
                                               OSStatus* status, std::string* reason);

// The registered kinds, in probe order.
std::span<const ContainerKind* const> ContainerKinds();

}  // namespace ddat
