// The Encoder's platform half: the encoding engine behind it, and the capability queries.
#include "DivaradoDudurIzudod/Encoder.h"
#include "DivaradoDudurIzudod/Engine/EncoderEngine.h"
#include "DivaradoDudurIzudod/Results.h"
#include "appleaudiotoolbox/CapabilityQueries.h"

namespace DivaradoDudurIzudod {

void Encoder::OS_Init() {
    if (!engine) engine = new EncoderEngine;
}

void Encoder::OS_Terminate() {
    delete engine;
    engine = nullptr;
}

bool Encoder::Initialize(const moxcore::UTF16String& path, int format, int bitRateMode,
                         int channelCount, int sampleRate, int bitRate, int quality,
                         int bytesPerSample) {
    if (!engine) return false;
    engine->closingBytesDue = false;
    if (engine->Initialize(path, format, bitRateMode, channelCount, sampleRate, bitRate, quality,
                           bytesPerSample))
        return true;
    // Writes then fail, where they would encode at settings no one asked for: an earlier
    // call's file is completed and closed as it stands; a file this call made is removed. A
    // refusal before anything was made leaves whatever is at path alone.
    appleaudiotoolbox::ATError ignored;
    engine->CloseOutputFile(ignored);
    if (engine->createdFile) Orv::File::Delete(path);
    return false;
}

int Encoder::GetLastResult() const {
    return engine ? engine->initializeResult : kResultUnspecifiedError;
}

bool Encoder::WriteSampleBytes(const char* data, std::uint32_t size) {
    appleaudiotoolbox::ATError err;
    return engine && engine->WriteInterleaved(size, data, err);
}

bool Encoder::FinishWrite() {
    appleaudiotoolbox::ATError err;
    if (!engine) return true;
    const bool wasOpen = engine->extAudioFile != nullptr;
    if (!engine->CloseOutputFile(err)) return false;
    if (wasOpen && tempFileMode && !tempPath.empty()) engine->closingBytesDue = true;
    return true;
}

Encoder::ExtensionSet Encoder::GetSupportedExtensions(int format) {
    return appleaudiotoolbox::GetSupportedExtensions(format);
}

moxmediatypes::ChannelLayout Encoder::GetSupportedChannelLayout(int format, int channelCount) {
    return appleaudiotoolbox::GetSupportedChannelLayout(format, channelCount);
}

Encoder::IntVector Encoder::GetSupportedSampleRates(int format) {
    return appleaudiotoolbox::GetSupportedSampleRates(format);
}

Encoder::IntVector Encoder::GetSupportedBitRates(int format, int mode, int sampleRate,
                                                 int channelCount) {
    return appleaudiotoolbox::GetSupportedBitRates(format, mode, sampleRate, channelCount);
}

}  // namespace DivaradoDudurIzudod
