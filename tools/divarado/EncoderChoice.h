// Choosing what to ask of the Encoder: format and mode names, the checks that a request is one
// it takes (with what it takes instead), and the samples in its channel order and width.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace divarado {

struct EncoderRequest {
    int format = 0x41414320;  // 'AAC '
    int mode = 0;
    int channels = 0;
    int sampleRate = 0;
    int kbps = 0;  // 0: the format's default (DefaultBitRate)
    int quality = 2;
    int bytesPerSample = 2;
};

// "AAC", "AAC1", "AAC2" (any case) as the host's format code.
std::optional<int> ParseFormatName(std::string_view name);
std::string FormatName(int format);
// "cbr", "lta", "cvbr", "vbr" as modes 0 to 3.
std::optional<int> ParseModeName(std::string_view name);
const char* ModeName(int mode);

// What each mode does, for the help and caps: "constant bit rate ...".
const char* ModeMeaning(int mode);
// Whether the format's encoder has the quality-driven mode (vbr), as its variants say.
bool HasQualityMode(int format);
// "HE-AAC has no quality-driven mode (vbr); it has cbr, lta and cvbr": the refusal of vbr.
std::string NoQualityMode(int format);
// The bit rate encode takes when none is given: of the Encoder's list for the format, mode,
// rate and channels, the one nearest to 64 kbit/s a channel for AAC-LC, 32 a channel for
// HE-AAC and 32 for HE-AAC v2 (the larger of two as near); 0 when the list is empty.
int DefaultBitRate(const EncoderRequest& r);
// "AAC-LC", "HE-AAC", "HE-AAC v2".
const char* FormatTitle(int format);

// Empty when the encoder's answers say it takes the request, else why not and what it takes.
// The checks of channels and sample rate alone are CheckChannelsAndRate.
std::string CheckRequest(const EncoderRequest& r);
std::string CheckChannelsAndRate(const EncoderRequest& r);

// "1 channel", "2 channels".
std::string Channels(int count);

// "1, 2, 3" and the like.
std::string JoinNumbers(const std::vector<std::int64_t>& values);

// How the decoded channels feed the encoder's.
struct ChannelRouting {
    // For each channel the encoder takes, the decoded channel that feeds it.
    std::vector<std::size_t> sources;
    // The file's channels name no speakers (discrete ones): they go in their order.
    bool inOrder = false;
    // Why the file's layout cannot be encoded (a speaker the encoder's layout has no place
    // for); empty when it can.
    std::string refusal;
};

// Each encoder channel fed from the decoded channel of the same speaker: the same label, or
// the same place by another name (a lone pair of surrounds is the surround pair whatever it
// is called; of two pairs, the surround-direct pair or Ls/Rs beside a rear pair are the sides,
// the other the back). Mono takes any one channel.
ChannelRouting RouteChannels(const std::vector<std::uint32_t>& decodedLabels,
                             const std::vector<std::uint32_t>& encoderLabels);

}  // namespace divarado
