/*
 * Keeps one constant table of audio file types and answers questions about it by scanning from the
 * top. Its keys are file type IDs and also format IDs, which demuxers pass as type hints.
 * WritableDescriptions filters the row that FindFileType finds, while WritableFileTypes goes
 * through the rows itself. The table has static storage, so the pointers and spans handed out stay
 * valid until the program ends, and no call has to come before another.
 */
#include "core/FileTypes.h"

namespace ddat {
namespace {

// Fills the description by position, so the zeros must keep matching the field order of
// AudioStreamBasicDescription. Sd(kPcm, kInt, 16) means packed signed 16-bit samples and leaves
// the rate, channel count and packet layout open.
constexpr AudioStreamBasicDescription Sd(AudioFormatID format, UInt32 flags, UInt32 bits) {
    return {0, format, flags, 0, 0, 0, 0, bits, 0};
}

// PCM without the big-endian flag is little-endian, so kInt and kFloat stand for the little-endian
// layouts.
constexpr UInt32 kInt = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
constexpr UInt32 kIntBE = kInt | kAudioFormatFlagIsBigEndian;
constexpr UInt32 kFloat = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked;
constexpr UInt32 kFloatBE = kFloat | kAudioFormatFlagIsBigEndian;
constexpr AudioFormatID kPcm = kAudioFormatLinearPCM;

// The demuxers' elementary streams arrive with their format as the type hint.
constexpr AudioFileTypeID kHintMp1 = kAudioFormatMPEGLayer1;
constexpr AudioFileTypeID kHintMp2 = kAudioFormatMPEGLayer2;
constexpr AudioFileTypeID kHintMp3 = kAudioFormatMPEGLayer3;
constexpr AudioFileTypeID kHintAac = kAudioFormatMPEG4AAC;
constexpr AudioFileTypeID kHintEac3 = kAudioFormatEnhancedAC3;
constexpr AudioFileTypeID kHintAmr = kAudioFormatAMR;
constexpr AudioFileTypeID kHintAmrWb = kAudioFormatAMR_WB;

// Macros, because one initializer_list cannot be spliced into another's braces. Those that name
// DD_AAC_FORMATS expand it only where they are used, so it must stay defined until the table ends.
#define DD_AAC_FORMATS kAudioFormatMPEG4AAC, kAudioFormatMPEG4AAC_HE, kAudioFormatMPEG4AAC_HE_V2
#define DD_MPEG4_FORMATS \
    DD_AAC_FORMATS, kAudioFormatAppleLossless, kAudioFormatAC3, kAudioFormatEnhancedAC3
#define DD_PCM_FORMATS kPcm, kAudioFormatULaw, kAudioFormatALaw
#define DD_MATROSKA_FORMATS                                                           \
    kPcm, DD_AAC_FORMATS, kAudioFormatAC3, kAudioFormatEnhancedAC3, kAudioFormatFLAC, \
        kAudioFormatAppleLossless, kAudioFormatMPEGLayer2, kAudioFormatMPEGLayer3,    \
        kAudioFormatOpus, kAudioFormatDD_Vorbis

// Row order is the order callers see, and a repeated type would stay hidden behind the first row
// that has it. The two format lists need not agree: CAF can hold AAC, but its writable list is PCM
// alone. The 8-bit WAVE entry leaves out the signed flag and so means unsigned samples, while the
// wider integers are signed.
const FileTypeInfo kTypes[] = {
    {kAudioFileAAC_ADTSType,
     "AAC ADTS",
     {"aac", "adts"},
     {DD_AAC_FORMATS},
     {Sd(kAudioFormatMPEG4AAC, 0, 0), Sd(kAudioFormatMPEG4AAC_HE, 0, 0),
      Sd(kAudioFormatMPEG4AAC_HE_V2, 0, 0)}},
    {kAudioFileWAVEType,
     "WAVE",
     {"wav"},
     {DD_PCM_FORMATS, kAudioFormatDVIIntelIMA, kAudioFormatMicrosoftADPCM, kAudioFormatMPEGLayer3},
     {Sd(kPcm, kAudioFormatFlagIsPacked, 8), Sd(kPcm, kInt, 16), Sd(kPcm, kInt, 24),
      Sd(kPcm, kInt, 32), Sd(kPcm, kFloat, 32), Sd(kPcm, kFloat, 64)}},
    {kAudioFileAIFFType,
     "AIFF",
     {"aif", "aiff"},
     {kPcm},
     {Sd(kPcm, kIntBE, 8), Sd(kPcm, kIntBE, 16), Sd(kPcm, kIntBE, 24), Sd(kPcm, kIntBE, 32)}},
    {kAudioFileAIFCType,
     "AIFC",
     {"aifc"},
     {DD_PCM_FORMATS},
     {Sd(kPcm, kIntBE, 8), Sd(kPcm, kIntBE, 16), Sd(kPcm, kIntBE, 24), Sd(kPcm, kIntBE, 32),
      Sd(kPcm, kFloatBE, 32), Sd(kPcm, kFloatBE, 64)}},
    {kAudioFileCAFType,
     "CAF",
     {"caf"},
     {DD_PCM_FORMATS, DD_AAC_FORMATS, kAudioFormatAppleLossless, kAudioFormatFLAC,
      kAudioFormatMPEGLayer1, kAudioFormatMPEGLayer2, kAudioFormatMPEGLayer3, kAudioFormatAC3,
      kAudioFormatEnhancedAC3, kAudioFormatAMR, kAudioFormatAMR_WB},
     {Sd(kPcm, kInt, 8), Sd(kPcm, kInt, 16), Sd(kPcm, kInt, 24), Sd(kPcm, kInt, 32),
      Sd(kPcm, kIntBE, 16), Sd(kPcm, kIntBE, 24), Sd(kPcm, kIntBE, 32), Sd(kPcm, kFloat, 32),
      Sd(kPcm, kFloat, 64), Sd(kPcm, kFloatBE, 32), Sd(kPcm, kFloatBE, 64)}},
    {kAudioFileRF64Type, "RF64", {"rf64"}, {DD_PCM_FORMATS}, {}},
    {kAudioFileBW64Type, "BW64", {"bw64"}, {DD_PCM_FORMATS}, {}},
    {kAudioFileWave64Type, "Wave64", {"w64"}, {DD_PCM_FORMATS}, {}},
    {kAudioFileNextType, "NeXT/Sun", {"snd", "au"}, {DD_PCM_FORMATS}, {}},
    {kAudioFileMP1Type, "MPEG Layer 1", {"mp1", "mpeg", "mpa"}, {kAudioFormatMPEGLayer1}, {}},
    {kAudioFileMP2Type, "MPEG Layer 2", {"mp2", "mpeg", "mpa"}, {kAudioFormatMPEGLayer2}, {}},
    {kAudioFileMP3Type, "MPEG Layer 3", {"mp3", "mpeg", "mpa"}, {kAudioFormatMPEGLayer3}, {}},
    {kAudioFileAC3Type, "AC-3", {"ac3"}, {kAudioFormatAC3}, {}},
    {kAudioFileLATMInLOASType, "LATM/LOAS", {"loas", "latm", "xhe"}, {DD_AAC_FORMATS}, {}},
    {kAudioFileAMRType, "AMR", {"amr"}, {kAudioFormatAMR, kAudioFormatAMR_WB}, {}},
    {kAudioFileFLACType, "FLAC", {"flac"}, {kAudioFormatFLAC}, {}},
    {kAudioFileM4AType, "M4A", {"m4a"}, {DD_MPEG4_FORMATS}, {}},
    // QuickTime movies are read as this type too: PCM, G.711 and IMA 4:1 come in those.
    {kAudioFileMPEG4Type,
     "MPEG-4 Audio",
     {"mp4", "mov"},
     {DD_MPEG4_FORMATS, kAudioFormatFLAC, kAudioFormatOpus, DD_PCM_FORMATS, kAudioFormatAppleIMA4},
     {}},
    {kAudioFileM4BType, "M4B", {"m4b"}, {DD_MPEG4_FORMATS}, {}},
    {kAudioFile3GPType, "3GPP", {"3gp"}, {DD_AAC_FORMATS, kAudioFormatAMR, kAudioFormatAMR_WB}, {}},
    {kAudioFile3GP2Type,
     "3GPP2",
     {"3g2"},
     {DD_AAC_FORMATS, kAudioFormatAMR, kAudioFormatAMR_WB},
     {}},
    {kAudioFileDD_OggType,
     "Ogg",
     {"ogg", "oga", "opus"},
     {kAudioFormatDD_Vorbis, kAudioFormatOpus, kAudioFormatFLAC},
     {},
     {"audio/ogg", "audio/opus", "application/ogg"}},
    {kAudioFileDD_MatroskaType,
     "Matroska",
     {"mkv", "mka"},
     {DD_MATROSKA_FORMATS},
     {},
     {"audio/x-matroska", "video/x-matroska"}},
    {kAudioFileDD_WebMType,
     "WebM",
     {"webm"},
     {kAudioFormatOpus, kAudioFormatDD_Vorbis},
     {},
     {"audio/webm", "video/webm"}},
    {kAudioFileDD_MXFType, "MXF", {"mxf"}, {kPcm}, {}, {"application/mxf"}},
    {kHintMp1, "MPEG Layer 1", {"mp1"}, {kAudioFormatMPEGLayer1}, {}},
    {kHintMp2, "MPEG Layer 2", {"mp2"}, {kAudioFormatMPEGLayer2}, {}},
    {kHintMp3, "MPEG Layer 3", {"mp3"}, {kAudioFormatMPEGLayer3}, {}},
    {kHintAac, "AAC ADTS", {"aac"}, {DD_AAC_FORMATS}, {}},
    {kHintEac3, "Enhanced AC-3", {"ec3"}, {kAudioFormatEnhancedAC3}, {}},
    {kHintAmr, "AMR", {"amr"}, {kAudioFormatAMR}, {}},
    {kHintAmrWb, "AMR Wideband", {"awb", "amr"}, {kAudioFormatAMR_WB}, {}},
};

#undef DD_AAC_FORMATS
#undef DD_MPEG4_FORMATS
#undef DD_PCM_FORMATS
#undef DD_MATROSKA_FORMATS

}  // namespace

// The result points into the table itself, so the caller must not free it.
const FileTypeInfo* FindFileType(AudioFileTypeID type) {
    // Taken by reference because the address of t is returned; a copy would leave the caller a
    // pointer to a dead local.
    for (const FileTypeInfo& t : kTypes)
        if (t.type == type) return &t;
    return nullptr;
}

std::span<const FileTypeInfo> FileTypes() {
    return kTypes;
}

// Only a non-empty writable list counts, whatever the formats list says. As the table stands this
// gives ADTS, WAVE, AIFF, AIFC and CAF; a first writable entry in another row announces that type
// too.
std::vector<AudioFileTypeID> WritableFileTypes() {
    std::vector<AudioFileTypeID> types;
    for (const FileTypeInfo& t : kTypes)
        if (t.writable.size() != 0) types.push_back(t.type);
    return types;
}

// WAVE with linear PCM gives six descriptions; with MPEG Layer 3 it gives none, although WAVE can
// hold that format. An unknown type gives an empty result as well, so callers cannot tell the two
// cases apart here.
std::vector<AudioStreamBasicDescription> WritableDescriptions(AudioFileTypeID type,
                                                              AudioFormatID format) {
    std::vector<AudioStreamBasicDescription> out;
    if (const FileTypeInfo* t = FindFileType(type))
        for (const AudioStreamBasicDescription& d : t->writable)
            if (d.mFormatID == format) out.push_back(d);
    return out;
}

}  // namespace ddat
