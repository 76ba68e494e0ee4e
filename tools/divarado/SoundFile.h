// The files `decode` writes: the kind OUT's extension names, and each kind's header, byte
// order and channel order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "WavWriter.h"

namespace divarado {

enum class SoundFileKind { kWav, kRf64, kAiff, kCaf, kRaw };

// The kind OUT's extension names (any case; '-' is WAV, --raw is raw whatever the name);
// nothing for another extension.
std::optional<SoundFileKind> SoundFileKindOf(const std::string& path, bool raw);
// The extensions that name a kind, for a usage error: ".wav, .rf64, ...".
std::string SoundFileExtensions();

struct SoundFileLayout {
    std::vector<std::uint8_t> header;
    bool bigEndian = false;
    // For each channel of the file, the decoded channel that feeds it.
    std::vector<std::size_t> order;
    // Bytes after the samples (a pad byte that keeps the chunks even).
    std::vector<std::uint8_t> trailer;
};

// The layout of a file of `frames` frames of decoded channels with these host labels; nothing,
// with the reason in why, when the kind cannot hold them.
std::optional<SoundFileLayout> MakeSoundFile(SoundFileKind kind, WavSampleFormat format,
                                             std::uint32_t sampleRate, std::uint64_t frames,
                                             const std::vector<std::uint32_t>& hostLabels,
                                             std::string& why);

}  // namespace divarado
