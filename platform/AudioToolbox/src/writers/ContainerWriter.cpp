/*
 * Picks the writer for a file type and passes on only what its maker uses: channel labels for
 * WAVE, the layout record for CAF. Null means either an unlisted type or a format the maker
 * refused, and callers cannot tell which.
 */
#include "writers/ContainerWriter.h"

namespace ddat {

std::unique_ptr<ContainerWriter> MakeContainerWriter(AudioFileTypeID type,
                                                     const AudioStreamBasicDescription& format,
                                                     const std::vector<AudioChannelLabel>& labels,
                                                     const std::vector<uint8_t>& layout) {
    switch (type) {
        case kAudioFileAAC_ADTSType:
            return MakeAdtsWriter(format);
        case kAudioFileWAVEType:
            return MakeWaveWriter(format, labels);
        case kAudioFileAIFFType:
        case kAudioFileAIFCType:
            return MakeAiffWriter(format, type == kAudioFileAIFCType);
        case kAudioFileCAFType:
            return MakeCafWriter(format, layout);
        default:
            return nullptr;
    }
}

}  // namespace ddat
