// What standard input is, from its first bytes: the extension its copy is named with.
#include <string_view>

#include "Input.h"

namespace divarado {

namespace {

bool At(const std::vector<std::uint8_t>& b, std::size_t at, std::string_view tag) {
    if (at + tag.size() > b.size()) return false;
    for (std::size_t i = 0; i < tag.size(); ++i)
        if (b[at + i] != static_cast<std::uint8_t>(tag[i])) return false;
    return true;
}

// Transport packets of `size` bytes whose sync byte sits at `sync` in each.
bool TransportPackets(const std::vector<std::uint8_t>& b, std::size_t size, std::size_t sync) {
    for (std::size_t i = 0; i < 3; ++i)
        if (sync + i * size >= b.size() || b[sync + i * size] != 0x47) return false;
    return true;
}

// An elementary stream's first frame header at `at`.
std::string FrameKind(const std::vector<std::uint8_t>& b, std::size_t at) {
    if (at + 6 > b.size()) return "";
    const std::uint8_t b0 = b[at], b1 = b[at + 1];
    if (b0 == 0x0B && b1 == 0x77) return (b[at + 5] >> 3) > 10 ? "eac3" : "ac3";
    if (b0 == 0x56 && (b1 & 0xE0) == 0xE0) return "loas";
    if (b0 != 0xFF || (b1 & 0xE0) != 0xE0) return "";
    switch ((b1 >> 1) & 3) {
        case 0:
            return (b1 & 0x10) ? "aac" : "";  // ADTS has MPEG-2 or -4 and layer 0
        case 1:
            return "mp3";
        case 2:
            return "mp2";
        default:
            return "mp1";
    }
}

}  // namespace

std::string ExtensionFromContent(const std::vector<std::uint8_t>& b) {
    if (At(b, 0, "RIFF") && At(b, 8, "AVI ")) return "avi";
    if ((At(b, 0, "RIFF") || At(b, 0, "RF64") || At(b, 0, "BW64")) && At(b, 8, "WAVE"))
        return "wav";
    if (At(b, 0, "riff") && At(b, 4, "\x2E\x91\xCF\x11")) return "w64";
    if (At(b, 0, "FORM") && (At(b, 8, "AIFF") || At(b, 8, "AIFC"))) return "aif";
    if (At(b, 0, "caff")) return "caf";
    if (At(b, 0, ".snd")) return "au";
    if (At(b, 0, "fLaC")) return "flac";
    if (At(b, 0, "#!AMR")) return "amr";
    if (At(b, 0, "OggS")) return "ogg";
    if (At(b, 0, "\x1A\x45\xDF\xA3")) return "mkv";
    if (At(b, 4, "ftyp"))
        return At(b, 8, "qt  ") ? "mov" : At(b, 8, "3g") ? "3gp" : At(b, 8, "M4A") ? "m4a" : "mp4";
    for (std::string_view box : {"moov", "mdat", "wide", "free", "skip"})
        if (At(b, 4, box)) return "mov";
    if (TransportPackets(b, 188, 0)) return "ts";
    if (TransportPackets(b, 192, 4)) return "m2ts";
    if (At(b, 0, std::string_view("\0\0\x01\xBA", 4))) return "mpg";
    std::size_t at = 0;
    if (At(b, 0, "ID3") && b.size() >= 10) {
        // A tag before the stream: its size is four 7-bit bytes, after a 10-byte header.
        at = 10 + ((std::size_t(b[6] & 0x7F) << 21) | (std::size_t(b[7] & 0x7F) << 14) |
                   (std::size_t(b[8] & 0x7F) << 7) | std::size_t(b[9] & 0x7F));
        if (At(b, at, "fLaC")) return "flac";
    }
    return FrameKind(b, at);
}

}  // namespace divarado
