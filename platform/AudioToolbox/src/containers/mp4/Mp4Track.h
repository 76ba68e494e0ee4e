// A sound track of an MP4 or QuickTime file turned into a stream description, and a
// compressed track's sample table into a packet index.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "containers/mp4/Mp4SampleEntry.h"
#include "containers/mp4/Mp4SampleTable.h"
#include "core/TrackReader.h"

namespace ddat {

struct Mp4TrackContext {
    std::span<const uint8_t> moov;
    std::span<const uint8_t> elst;  // the track's edit list; empty when it has none
    uint32_t movieTimescale = 0;
    // Frames the codec says the stream starts with (Opus's pre-skip), for a track whose edit
    // list does not say.
    int64_t codecPriming = 0;
};

// Fills info.format (and cookie, layout) from the sample entry: 'fmt?' with the reason in
// *why for a coding we do not know or an entry whose fields do not describe a stream.
OSStatus DescribeMp4Format(const Mp4SampleEntry& entry, StreamInfo* info, std::string* why);

// Builds the packet index from the sample table, frames counted at format's rate. A sample's
// frames are its codec's (format's frames per packet) where the table's ticks say otherwise:
// exactly that many for AAC, AC-3 and MPEG audio (the last sample at most that many), at most
// that many for codecs whose frames may be shorter (ALAC, FLAC, E-AC-3).
OSStatus BuildMp4Index(const Mp4SampleTable& table, uint32_t mediaTimescale,
                       const AudioStreamBasicDescription& format, int64_t fileSize,
                       PacketIndex* index);

// Priming and remainder from iTunSMPB, the edit list or the codec, when they say there are
// any. rateFactor is the stream's SBR rate factor (2 for HE-AAC, whose iTunSMPB counts at the
// output rate), from its configuration and decoded packets.
void FindMp4PacketTable(const Mp4TrackContext& c, uint32_t mediaTimescale, double rate,
                        int64_t totalFrames, uint32_t rateFactor, StreamInfo* info);

}  // namespace ddat
