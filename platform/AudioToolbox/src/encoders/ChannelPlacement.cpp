#include "encoders/ChannelPlacement.h"

#include <algorithm>

namespace ddat {
namespace {

// The speaker positions AAC's channel configurations hold. A lone surround pair is "surround",
// whatever its labels call it; with two pairs, one is the side pair and one the back pair.
enum Position : int {
    kNoSpeaker = -1,  // the label names no speaker
    kElsewhere = -2,  // a speaker AAC's configurations have no place for
    kCentre = 0,
    kLeft,
    kRight,
    kSurroundLeft,
    kSurroundRight,
    kSideLeft,
    kSideRight,
    kBackLeft,
    kBackRight,
    kBackCentre,
    kLfe,
};

bool Has(const std::vector<AudioChannelLabel>& labels, AudioChannelLabel a, AudioChannelLabel b) {
    return std::find(labels.begin(), labels.end(), a) != labels.end() ||
           std::find(labels.begin(), labels.end(), b) != labels.end();
}

bool NamesNoSpeaker(AudioChannelLabel l) {
    return l == kAudioChannelLabel_Unused || l == kAudioChannelLabel_Unknown ||
           l == kAudioChannelLabel_UseCoordinates || l == kAudioChannelLabel_Discrete ||
           (l >= kAudioChannelLabel_Ambisonic_W && l <= kAudioChannelLabel_XY_Y) ||
           (l >> 16) == 1;  // Discrete_0 to Discrete_65535
}

std::vector<int> Positions(const std::vector<AudioChannelLabel>& labels) {
    using P = Position;
    // Ls/Rs, the surround-direct (side) pair and the rear surround pair: which are present.
    const bool plain =
        Has(labels, kAudioChannelLabel_LeftSurround, kAudioChannelLabel_RightSurround);
    const bool direct =
        Has(labels, kAudioChannelLabel_LeftSurroundDirect, kAudioChannelLabel_RightSurroundDirect);
    const bool rear =
        Has(labels, kAudioChannelLabel_RearSurroundLeft, kAudioChannelLabel_RearSurroundRight);
    const int pairs = int(plain) + int(direct) + int(rear);
    // The pair a surround label belongs to: side or back beside another pair, else surround.
    const auto surround = [&](bool left, bool side) {
        if (pairs == 3) return int(P::kElsewhere);
        if (pairs == 1) return int(left ? P::kSurroundLeft : P::kSurroundRight);
        if (side) return int(left ? P::kSideLeft : P::kSideRight);
        return int(left ? P::kBackLeft : P::kBackRight);
    };
    std::vector<int> out;
    for (AudioChannelLabel l : labels) {
        int p = P::kElsewhere;
        switch (l) {
            case kAudioChannelLabel_Center:
            case kAudioChannelLabel_Mono:
                p = P::kCentre;
                break;
            case kAudioChannelLabel_Left:
            case kAudioChannelLabel_HeadphonesLeft:
            case kAudioChannelLabel_LeftTotal:
                p = P::kLeft;
                break;
            case kAudioChannelLabel_Right:
            case kAudioChannelLabel_HeadphonesRight:
            case kAudioChannelLabel_RightTotal:
                p = P::kRight;
                break;
            case kAudioChannelLabel_LFEScreen:
                p = P::kLfe;
                break;
            case kAudioChannelLabel_CenterSurround:
                p = P::kBackCentre;
                break;
            // Ls/Rs are the side pair beside a rear pair, the back pair beside a side pair.
            case kAudioChannelLabel_LeftSurround:
            case kAudioChannelLabel_RightSurround:
                p = surround(l == kAudioChannelLabel_LeftSurround, rear);
                break;
            case kAudioChannelLabel_LeftSurroundDirect:
            case kAudioChannelLabel_RightSurroundDirect:
                p = surround(l == kAudioChannelLabel_LeftSurroundDirect, true);
                break;
            case kAudioChannelLabel_RearSurroundLeft:
            case kAudioChannelLabel_RearSurroundRight:
                p = surround(l == kAudioChannelLabel_RearSurroundLeft, false);
                break;
            default:
                p = NamesNoSpeaker(l) ? P::kNoSpeaker : P::kElsewhere;
                break;
        }
        out.push_back(p);
    }
    return out;
}

}  // namespace

Placement PlaceChannels(const std::vector<AudioChannelLabel>& client,
                        const std::vector<AudioChannelLabel>& encoder, std::vector<SInt32>* map) {
    const size_t n = encoder.size();
    map->resize(n);
    for (size_t i = 0; i < n; ++i) (*map)[i] = SInt32(i);
    if (client.size() != n) return Placement::kNoPlace;
    if (n == 1) return Placement::kPlaced;
    const std::vector<int> from = Positions(client), to = Positions(encoder);
    if (std::all_of(from.begin(), from.end(), [](int p) { return p == kNoSpeaker; }))
        return Placement::kUnplaced;
    std::vector<bool> taken(n, false);
    for (size_t i = 0; i < n; ++i) {
        size_t j = 0;
        while (j < n && (taken[j] || from[j] < 0 || from[j] != to[i])) ++j;
        if (j == n) {
            for (size_t k = 0; k < n; ++k) (*map)[k] = SInt32(k);
            return Placement::kNoPlace;
        }
        taken[j] = true;
        (*map)[i] = SInt32(j);
    }
    return Placement::kPlaced;
}

}  // namespace ddat
