// A scripted platform with one writable type ('adts') holding AAC, for tests of the catalogue,
// the variant enumeration, the capability queries and the encoding engine; and a capture of the
// trace records they write.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FakePlatform.h"

namespace encodertest {

using fakeplatform::Fcc;

constexpr UInt32 kADTS = 0x61647473;   // 'adts'
constexpr UInt32 kAAC = 0x61616320;    // 'aac '
constexpr UInt32 kAACHE = 0x61616368;  // 'aach'
constexpr UInt32 kTagMono = 0x00640001;
constexpr UInt32 kTagStereo = 0x00650002;
constexpr UInt32 kTagMPEG_5_1_D = 0x007C0006;

// The stream description the platform lists for format ID id (1024 frames per packet).
AudioStreamBasicDescription CompressedDescription(UInt32 id, double rate = 0.0);

// What the converter answers for 'aebr' in each mode (a mode without an entry fails the query).
using ModeRanges = std::map<UInt32, std::vector<AudioValueRange>>;
ModeRanges DefaultModeRanges();

// The platform a test scripts. Tests that reach the process's catalogue (which is built once
// per process) use the default script, so that it holds the same whoever builds it first.
struct Script {
    std::vector<UInt32> writableTypes{kADTS};
    std::vector<UInt32> formatIDs{kAAC, kAACHE};         // 'fmid' of 'adts'
    std::vector<UInt32> encoders{kAAC, kAACHE};          // 'acof'
    std::vector<std::string> extensions{"adts", "aac"};  // 'fext'
    std::vector<AudioStreamBasicDescription> descriptions{CompressedDescription(kAAC),
                                                          CompressedDescription(kAACHE)};
    std::vector<UInt32> channelCounts{0xFFFFFFFF};  // 'avnc'
    std::vector<UInt32> layoutTags{kTagMono, kTagStereo, kTagMPEG_5_1_D};
    std::vector<AudioValueRange> sampleRates{{44100, 44100}, {48000, 48000}};
    ModeRanges modeRanges = DefaultModeRanges();
    std::vector<UInt32> refusedModes;     // 'acbf' refuses these
    std::vector<UInt32> refusedBitRates;  // 'brat' refuses these
    // Every value written to 'acbf' and 'brat' of any converter, in order.
    std::shared_ptr<std::vector<UInt32>> modesTried = std::make_shared<std::vector<UInt32>>();
    std::shared_ptr<std::vector<UInt32>> bitRatesTried = std::make_shared<std::vector<UInt32>>();
};

// Scripts fake with s: global info, format properties and the converter. Each answer of the
// extensions query is a new CFArray, which the caller owns.
void Apply(fakeplatform::FakePlatform& fake, const Script& s);

// Collects the records written while it lives, with every level of "appleaudiotoolbox" on.
class TraceCapture {
public:
    struct Record {
        int level;
        std::string text;
    };
    TraceCapture();
    ~TraceCapture();
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    std::vector<Record> records;
    // The texts at one level, in order.
    std::vector<std::string> At(int level) const;
};

}  // namespace encodertest
