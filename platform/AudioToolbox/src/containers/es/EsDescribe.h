// The stream description of an elementary stream, shared by the file and stream readers.
#pragma once

#include <string>

#include <span>

#include "containers/shared/CompressedStream.h"
#include "core/ContainerReader.h"
#include "formats/EsScanner.h"

namespace ddat {

// Fills info from what the scanner found and from decoding the first packets: file type,
// format (with the AAC layers), cookie, channel layout, pre-roll; the LAME header's priming
// and padding as the packet table when `audioFrames` (the frames of all audio packets) is
// known, or -1 to take the count the info frame gives. 'fmt?' when the stream cannot be
// described (no channel count anywhere).
OSStatus DescribeEsStream(const EsStreamInfo& es, uint32_t reservoirFrames,
                          std::span<const PacketBytes> first, int64_t audioFrames,
                          StreamInfo* info);

// What the scanner met that the description does not say: frames at another rate than the
// stream's ("MPEG audio: 43 frames at 48000 Hz, resampled to 44100 Hz"), or "".
std::string EsStreamNote(const EsScanner& scanner);

// Why DescribeEsStream refused a stream of `kind`, for its status.
std::string EsDescribeRefusal(EsKind kind, OSStatus status);

}  // namespace ddat
