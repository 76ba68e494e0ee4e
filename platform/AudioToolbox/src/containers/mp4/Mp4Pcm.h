// Sample entries of constant-size packets: linear PCM in all its QuickTime and ISO codes
// ('raw ', 'NONE', 'twos', 'sowt', 'in24', 'in32', 'fl32', 'fl64', 'lpcm', 'ipcm', 'fpcm'),
// G.711 ('ulaw', 'alaw') and QuickTime's IMA ADPCM ('ima4': 34-byte blocks of 64 frames per
// channel). Their tracks are read by chunks (Mp4Chunks.h), never sample by sample.
#pragma once

#include <cstdint>
#include <string>

#include <AudioToolbox/AudioFile.h>

#include "containers/mp4/Mp4SampleEntry.h"

namespace ddat {

// Whether the entry's coding is one of these.
bool IsMp4ConstantCoding(uint32_t type);

// The stream description of such an entry (its constant packets in mBytesPerPacket and
// mFramesPerPacket). 'fmt?' with the reason in *why when its fields disagree with each other
// or with the channel count, give 0 or more than 64 bits, or no channels; a channel count
// above 64 must be backed by the 'chan' layout.
OSStatus DescribeMp4ConstantFormat(const Mp4SampleEntry& entry, AudioStreamBasicDescription* f,
                                   std::string* why);

}  // namespace ddat
