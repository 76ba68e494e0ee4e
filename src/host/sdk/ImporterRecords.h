// The host importer SDK's records, byte-packed where their fields are unaligned. Only the named
// fields are read or written; the reserved bytes belong to the host.
#pragma once

#include <cstddef>
#include <cstdint>

// An SDK channel label: the host channel label numbers (0 discrete, 100 left, ...).
using TkAudioChannelLabel = std::uint32_t;

// Room for channel labels in imGetAudioChannelLayoutRec.
constexpr int kTkMaxAudioChannelLabels = 32;

// Host sample-type numbers written to imFileInfoRec8::sampleType.
enum : std::uint32_t {
    kTkSampleType_8Bit = 2,
    kTkSampleType_16Bit = 3,
    kTkSampleType_24Bit = 4,
    kTkSampleType_32Float = 6,
    kTkSampleType_64Float = 7,
    kTkSampleType_Compressed = 12,
};

#pragma pack(push, 1)

struct imFileOpenRec8 {
    std::uint8_t reserved0[0x0C];
    const char16_t* filepath;  // 0x0C: NUL-terminated UTF-16 path
    std::uint8_t reserved1[0x20];
};

struct imFileInfoRec8 {
    std::uint8_t reserved0;
    std::uint8_t hasAudio;  // 0x01: 1 once the audio fields are filled
    std::uint8_t reserved1[0xAE - 0x02];
    std::uint32_t numChannels;  // 0xAE
    float sampleRate;           // 0xB2
    std::uint32_t sampleType;   // 0xB6: kTkSampleType_...
    std::int64_t audDuration;   // 0xBA: sample frames
    std::uint8_t accessFlags;   // 0xC2: bit 0 set when the stream cannot seek
    std::uint8_t reserved2[0x100 - 0xC3];
};

struct imImportAudioRec7 {
    std::int64_t position;  // 0x00: first sample frame to deliver
    std::uint32_t size;     // 0x08: sample frames to deliver
    float** buffer;         // 0x0C: one pointer per channel, 32-bit float samples
    std::uint8_t reserved0[0x20];
};

struct imAnalysisRec {
    std::uint8_t reserved0[0x10];
    std::int32_t buffersize;  // 0x10: bytes in buffer
    char* buffer;             // 0x14: text out
    std::uint8_t reserved1[0x20];
};

#pragma pack(pop)

// Its fields fall on their natural alignment, so it needs no packing, and the label array can
// be handed on as a plain pointer.
struct imGetAudioChannelLayoutRec {
    std::uint8_t reserved0[0x08];
    TkAudioChannelLabel channelLabels[kTkMaxAudioChannelLabels];  // 0x08
    std::uint8_t reserved1[0x20];
};

// The host's error-reporting suite; the system only keeps a pointer to it.
struct TkSDKErrorSuite3 {
    void* functions[8];
};

static_assert(offsetof(imFileOpenRec8, filepath) == 0x0C);
static_assert(offsetof(imFileInfoRec8, hasAudio) == 0x01);
static_assert(offsetof(imFileInfoRec8, numChannels) == 0xAE);
static_assert(offsetof(imFileInfoRec8, sampleRate) == 0xB2);
static_assert(offsetof(imFileInfoRec8, sampleType) == 0xB6);
static_assert(offsetof(imFileInfoRec8, audDuration) == 0xBA);
static_assert(offsetof(imFileInfoRec8, accessFlags) == 0xC2);
static_assert(sizeof(imFileInfoRec8) == 0x100);
static_assert(offsetof(imImportAudioRec7, position) == 0x00);
static_assert(offsetof(imImportAudioRec7, size) == 0x08);
static_assert(offsetof(imImportAudioRec7, buffer) == 0x0C);
static_assert(offsetof(imAnalysisRec, buffersize) == 0x10);
static_assert(offsetof(imAnalysisRec, buffer) == 0x14);
static_assert(offsetof(imGetAudioChannelLayoutRec, channelLabels) == 0x08);
static_assert(sizeof(float) == 4 && sizeof(void*) == 8);
