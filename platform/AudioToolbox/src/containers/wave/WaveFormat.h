// The WAVE format chunk ('fmt '), shared by the RIFF and Wave64 readers.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/TrackReader.h"

namespace ddat {

// Bytes of a format chunk that are looked at (WAVE_FORMAT_EXTENSIBLE's 40).
constexpr uint32_t kWaveFormatBytes = 40;

// Fills info's format (and its channel layout, from an extensible chunk's mask) from the
// first bytes of a format chunk: PCM, float, A-law, µ-law, IMA and Microsoft ADPCM, and MPEG
// layer III (whose frames then describe the stream). 'chk?' for a chunk too short, 'fmt?' for
// a format we do not read, with the reason in *why.
OSStatus ParseWaveFormat(std::span<const uint8_t> fmt, StreamInfo* info, std::string* why);

}  // namespace ddat
