#include "encoders/EncoderRegistry.h"

#include "encoders/AacEncoder.h"
#include "encoders/HeAacEncoder.h"

namespace ddat {
namespace {

// AAC's eight channels are read by decoders as 7.1 with side and back pairs (C, L R, Ls Rs,
// Rls Rrs, LFE); a layout with front centre pairs (C Lc Rc L R Ls Rs LFE) would come out with its
// fronts in the sides, so it is not offered.
const EncoderEntry kEncoders[] = {
    {kAudioFormatMPEG4AAC,
     {1, 2, 3, 4, 5, 6, 8},
     {kAudioChannelLayoutTag_Mono, kAudioChannelLayoutTag_Stereo, kAudioChannelLayoutTag_AAC_3_0,
      kAudioChannelLayoutTag_AAC_4_0, kAudioChannelLayoutTag_AAC_5_0,
      kAudioChannelLayoutTag_AAC_5_1, kAudioChannelLayoutTag_AAC_7_1_B},
     {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 64000, 88200, 96000},
     MakeAacEncoder},
    {kAudioFormatMPEG4AAC_HE,
     {1, 2, 6},
     {kAudioChannelLayoutTag_Mono, kAudioChannelLayoutTag_Stereo, kAudioChannelLayoutTag_AAC_5_1},
     {16000, 22050, 24000, 32000, 44100, 48000},
     MakeHeAacEncoder},
    {kAudioFormatMPEG4AAC_HE_V2,
     {2},
     {kAudioChannelLayoutTag_Stereo},
     {16000, 22050, 24000, 32000, 44100, 48000},
     MakeHeAacEncoder},
};

}  // namespace

const EncoderEntry* FindEncoderEntry(AudioFormatID format) {
    for (const EncoderEntry& e : kEncoders)
        if (e.formatID == format) return &e;
    return nullptr;
}

std::span<const EncoderEntry> EncoderEntries() {
    return kEncoders;
}

}  // namespace ddat
