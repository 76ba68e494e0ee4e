// Each step of the open, failing in turn: the result, the kind and status it records (or
// that it leaves the record alone), and that a failed open still releases all it made.
#include <functional>

#include <gtest/gtest.h>

#include "FakeReaderSupport.h"

namespace {

using namespace fakeplatform;
using namespace readertest;
using appleaudiotoolbox::ATError;

// This is also what -1 becomes as a UInt32, so no row can expect a real status of -1.
constexpr UInt32 kUntouched = 0xFFFFFFFF;  // expected status: the record's own

// One row of the table: compressed picks the AAC or PCM file, script spoils it, and the rest is
// what the open must return and leave in the record.
struct StepCase {
    const char* name;
    bool compressed;
    // Runs after ScriptFile, so what it sets replaces the working values.
    std::function<void(FakePlatform&)> script;
    bool ok;
    std::uint32_t kind;
    std::uint32_t status;  // kUntouched: what the record held
};

// Gives the file two layers that differ only in format ID, which is what makes the reader consult
// the decoder list; a single item would be taken without asking.
void TwoLayers(FakePlatform& fake, UInt32 first, UInt32 second) {
    AudioStreamBasicDescription a = Pcm(44100, 2, 16), b = Pcm(44100, 2, 16);
    a.mFormatID = first;
    b.mFormatID = second;
    fake.file.properties.Set(kAudioFilePropertyFormatList,
                             Value(std::vector<AudioFormatListItem>{Item(a), Item(b)}));
}

// The three accessors below keep the rows short and show whether a row spoils the audio file, the
// converter or the extended file.
PropertyTable& FileProps(FakePlatform& f) {
    return f.file.properties;
}
PropertyTable& ConvProps(FakePlatform& f) {
    return f.converter.properties;
}
PropertyTable& ExtProps(FakePlatform& f) {
    return f.extFile.properties;
}

const AudioStreamBasicDescription kPcm = Pcm(44100, 2, 16);

// Rows mostly follow the order in which the open performs its steps, and the made-up negative
// statuses differ from row to row, so a wrong status points to the step it came from. A new row
// should use a number of its own. The lambdas capture by copy because they run after this function
// has returned and its locals are gone.
std::vector<StepCase> Cases() {
    // The data format is read on two paths: instead of the list when that yields no bytes, and
    // again once the converter exists. The "no list" rows reach the first, the "file format" rows
    // the second.
    const UInt32 dfmt = kAudioFilePropertyDataFormat, flst = kAudioFilePropertyFormatList;
    // The open reads both formats back from the converter. A stream description is 40 bytes, so a
    // reported 41 is already too large and fails without touching the record.
    const UInt32 acid = kAudioConverterCurrentInputStreamDescription,
                 acod = kAudioConverterCurrentOutputStreamDescription;
    // The packet bound rows all expect kind 7 with status 0, even where the platform gave -1029 or
    // -1031: the platform's own status is not passed on. A bound of zero counts as a failure too.
    const UInt32 prim = kAudioConverterPrimeInfo, pkub = kAudioFilePropertyPacketSizeUpperBound;
    // The client format has to be writable before its size or its setting matters, so the later
    // client format rows add Writable() to get past that check.
    const UInt32 ffmt = kExtAudioFileProperty_FileDataFormat,
                 cfmt = kExtAudioFileProperty_ClientDataFormat;
    // Decoders are asked for only when the list holds two or more items, so the rows for this
    // property start with TwoLayers.
    const UInt32 acif = kAudioFormatProperty_DecodeFormatIDs;
    const OSStatus wht = kAudioFileUnspecifiedError;
    // Rows copy this through Property(list1) before altering it, since a captured copy is const
    // inside these lambdas. The plain value is one valid 48-byte item.
    auto list1 = Value(std::vector<AudioFormatListItem>{Item(kPcm)});
    // Each row gives name, compressed, script, result, kind and status. A size failure that comes
    // from the platform carries its status, while a size the reader itself rejects does not: the
    // 40-byte list, shorter than one 48-byte item, gives kind 1 and leaves the status alone.
    return {
        {"open", false, [=](FakePlatform& f) { f.file.openStatus = wht; }, false, 3, UInt32(wht)},
        {"list size", false, [](FakePlatform& f) { FileProps(f).Set(flst, Missing(-1001)); }, false,
         5, UInt32(-1001)},
        {"list shorter than an item", false,
         [](FakePlatform& f) { FileProps(f).Set(flst, Bytes(std::vector<UInt8>(40))); }, false, 1,
         kUntouched},
        {"list read", false,
         [=](FakePlatform& f) { FileProps(f).Set(flst, Property(list1).FailGet(-1003)); }, false, 5,
         UInt32(-1003)},
        {"no list, data format size", false,
         [=](FakePlatform& f) {
             // Zero returned bytes is what sends the open to the data format. The later row that
             // returns 24 bytes, half an item, gets no such fallback and ends with kind 2 and
             // status 0.
             FileProps(f).Set(flst, Property(list1).ReturnSize(0));
             FileProps(f).Set(dfmt, Missing(-1005));
         },
         false, 1, UInt32(-1005)},
        {"no list, data format too large", false,
         [=](FakePlatform& f) {
             FileProps(f).Set(flst, Property(list1).ReturnSize(0));
             // 44 bytes exceed the 40-byte stream description. The open fails but writes neither
             // kind nor status, so callers cannot rely on the record alone to notice a failure.
             FileProps(f).Set(dfmt, Value(kPcm).ReportSize(44));
         },
         false, kUntouchedKind, kUntouched},
        {"no list, data format read", false,
         [=](FakePlatform& f) {
             FileProps(f).Set(flst, Property(list1).ReturnSize(0));
             // The size query succeeds here and only the read fails, yet the kind is 1 as for the
             // failed size query; the status tells the two apart.
             FileProps(f).Set(dfmt, Value(kPcm).FailGet(-1007));
         },
         false, 1, UInt32(-1007)},
        {"decoder list size", false,
         [=](FakePlatform& f) {
             TwoLayers(f, Fcc("zzzz"), kAudioFormatLinearPCM);
             // The second layer would decode, so the failure can only come from the missing
             // decoder list.
             f.format.Set(acif, Missing(-1008));
         },
         false, 8, UInt32(-1008)},
        {"decoder list empty", false,
         [=](FakePlatform& f) {
             TwoLayers(f, Fcc("zzzz"), kAudioFormatLinearPCM);
             // An empty decoder list is an error of its own, kind 1 with the status left alone,
             // and differs from a filled list that matches no layer, which gives kind 2 and status
             // 0.
             f.format.Set(acif, Bytes({}));
         },
         false, 1, kUntouched},
        {"decoder list read", false,
         [=](FakePlatform& f) {
             TwoLayers(f, Fcc("zzzz"), kAudioFormatLinearPCM);
             // The list has the right content and a valid size, so only the failing read can stop
             // this open.
             f.format.Set(acif, Value(std::vector<UInt32>{kAudioFormatLinearPCM}).FailGet(-1010));
         },
         false, 8, UInt32(-1010)},
        {"list of part of an item", false,
         [=](FakePlatform& f) { FileProps(f).Set(flst, Property(list1).ReturnSize(24)); }, false, 2,
         0},
        {"no layer decodes", false,
         [=](FakePlatform& f) { TwoLayers(f, Fcc("zzzz"), Fcc("yyyy")); }, false, 2, 0},
        {"converter", false,
         [](FakePlatform& f) { f.converter.newStatus = kAudioConverterErr_FormatNotSupported; },
         false, 9, UInt32(kAudioConverterErr_FormatNotSupported)},
        {"cookie read", false,
         [](FakePlatform& f) {
             // ScriptFile provides no cookie and such files open, so a missing cookie is fine. One
             // that is present but cannot be read is fatal, for PCM as well.
             FileProps(f).Set(kAudioFilePropertyMagicCookieData, Bytes({1, 2, 3}).FailGet(-1014));
         },
         false, 6, UInt32(-1014)},
        {"cookie refused", true,
         [](FakePlatform& f) {
             FileProps(f).Set(kAudioFilePropertyMagicCookieData, Bytes({1, 2, 3}));
             // The cookie itself reads correctly; the converter's refusal to take it gives kind 13
             // instead of the read's kind 6.
             ConvProps(f).Set(kAudioConverterDecompressionMagicCookie, Property().FailSet(-1015));
         },
         false, 13, UInt32(-1015)},
        {"converter input size", false,
         [=](FakePlatform& f) { ConvProps(f).Set(acid, Missing(-1016)); }, false, 1, UInt32(-1016)},
        {"converter input too large", false,
         [=](FakePlatform& f) { ConvProps(f).Set(acid, Value(kPcm).ReportSize(41)); }, false,
         kUntouchedKind, kUntouched},
        {"converter input read", false,
         [=](FakePlatform& f) { ConvProps(f).Set(acid, Value(kPcm).FailGet(-1018)); }, false, 1,
         UInt32(-1018)},
        {"converter output size", false,
         [=](FakePlatform& f) { ConvProps(f).Set(acod, Missing(-1019)); }, false, 1, UInt32(-1019)},
        {"converter output too large", false,
         [=](FakePlatform& f) { ConvProps(f).Set(acod, Value(kPcm).ReportSize(41)); }, false,
         kUntouchedKind, kUntouched},
        {"converter output read", false,
         [=](FakePlatform& f) { ConvProps(f).Set(acod, Value(kPcm).FailGet(-1021)); }, false, 1,
         UInt32(-1021)},
        {"file format size", false,
         [=](FakePlatform& f) { FileProps(f).Set(dfmt, Missing(-1022)); }, false, 1, UInt32(-1022)},
        {"file format too large", false,
         [=](FakePlatform& f) { FileProps(f).Set(dfmt, Value(kPcm).ReportSize(48)); }, false,
         kUntouchedKind, kUntouched},
        {"file format read", false,
         [=](FakePlatform& f) { FileProps(f).Set(dfmt, Value(kPcm).FailGet(-1024)); }, false, 1,
         UInt32(-1024)},
        {"prime info size", true, [=](FakePlatform& f) { ConvProps(f).Set(prim, Missing(-1025)); },
         false, 1, UInt32(-1025)},
        {"prime info not writable", true,
         [=](FakePlatform& f) { ConvProps(f).Set(prim, Value(AudioConverterPrimeInfo{})); }, false,
         kUntouchedKind, kUntouched},
        {"prime info too large", true,
         [=](FakePlatform& f) {
             // Prime info is two 32-bit counts, 8 bytes, so 12 is too large. Writable() matters
             // here: without it the open would fail as in the row above, with the same result, and
             // the size check would go untested.
             ConvProps(f).Set(prim, Value(AudioConverterPrimeInfo{}).Writable().ReportSize(12));
         },
         false, kUntouchedKind, kUntouched},
        {"prime info refused", true,
         [=](FakePlatform& f) {
             // Size and writability pass, so the failure comes from setting the value, and its
             // status is recorded.
             ConvProps(f).Set(prim, Value(AudioConverterPrimeInfo{}).Writable().FailSet(-1028));
         },
         false, 1, UInt32(-1028)},
        {"packet bound size", true,
         [=](FakePlatform& f) { FileProps(f).Set(pkub, Missing(-1029)); }, false, 7, 0},
        {"packet bound too large", true,
         [=](FakePlatform& f) { FileProps(f).Set(pkub, Value(UInt32(1000)).ReportSize(8)); }, false,
         7, 0},
        {"packet bound read", true,
         [=](FakePlatform& f) { FileProps(f).Set(pkub, Value(UInt32(1000)).FailGet(-1031)); },
         false, 7, 0},
        {"packet bound zero", true,
         [=](FakePlatform& f) { FileProps(f).Set(pkub, Value(UInt32(0))); }, false, 7, 0},
        {"wrap", false, [](FakePlatform& f) { f.extFile.wrapStatus = -1033; }, false, 17,
         UInt32(-1033)},
        {"wrap gives nothing", false, [](FakePlatform& f) { f.extFile.wrapGivesNull = true; },
         false, 1, kUntouched},
        {"ext file format size", false,
         [=](FakePlatform& f) { ExtProps(f).Set(ffmt, Missing(-1035)); }, false, 1, UInt32(-1035)},
        {"ext file format too large", false,
         [=](FakePlatform& f) { ExtProps(f).Set(ffmt, Value(kPcm).ReportSize(44)); }, false,
         kUntouchedKind, kUntouched},
        {"ext file format read", false,
         [=](FakePlatform& f) { ExtProps(f).Set(ffmt, Value(kPcm).FailGet(-1037)); }, false, 1,
         UInt32(-1037)},
        {"client format size", false,
         [=](FakePlatform& f) { ExtProps(f).Set(cfmt, Missing(-1038)); }, false, 1, UInt32(-1038)},
        {"client format not writable", false,
         [=](FakePlatform& f) { ExtProps(f).Set(cfmt, Value(kPcm)); }, false, kUntouchedKind,
         kUntouched},
        {"client format too large", false,
         [=](FakePlatform& f) { ExtProps(f).Set(cfmt, Value(kPcm).Writable().ReportSize(44)); },
         false, kUntouchedKind, kUntouched},
        {"client format refused", false,
         [=](FakePlatform& f) { ExtProps(f).Set(cfmt, Value(kPcm).Writable().FailSet(-1041)); },
         false, 1, UInt32(-1041)},
        // Not failures: a compressed file without a packet table is decoded whole.
        {"no packet table", true,
         [](FakePlatform& f) {
             // The open returns true although kind and status have been written, so a filled
             // record does not mean that the open failed; the return value decides.
             FileProps(f).Set(kAudioFilePropertyPacketTableInfo,
                              Missing(kAudioFileUnsupportedPropertyError));
         },
         true, 1, UInt32(kAudioFileUnsupportedPropertyError)},
        {"packet table too large", true,
         [](FakePlatform& f) {
             // The table is 16 bytes, a 64-bit count and two 32-bit ones, so 20 is rejected. The
             // open goes on without it and leaves the record as it was.
             FileProps(f).Set(kAudioFilePropertyPacketTableInfo,
                              Value(AudioFilePacketTableInfo{}).ReportSize(20));
         },
         true, kUntouchedKind, kUntouched},
        {"packet table read", true,
         [](FakePlatform& f) {
             // A failed read is tolerated like a missing table, but its status stays in the record
             // after the successful open.
             FileProps(f).Set(kAudioFilePropertyPacketTableInfo,
                              Value(AudioFilePacketTableInfo{}).FailGet(-1044));
         },
         true, 1, UInt32(-1044)},
        {"everything there", false, [](FakePlatform&) {}, true, kUntouchedKind, kUntouched},
    };
}

// Uses the extended reader because its open also performs the wrap and client format steps that
// come last in the table.
TEST(OpenSteps, EachFailingStepRecordsItsKindAndStatusAndReleasesWhatItMade) {
    for (const StepCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        FakePlatform fake;
        ScriptFile(fake, c.compressed ? Compressed(kAudioFormatMPEG4AAC, 44100, 2) : kPcm);
        // Must come after ScriptFile, which would otherwise put the working values back over the
        // spoiled ones.
        c.script(fake);
        {
            // The reader lives in an inner scope so that the counts below are taken after its
            // destructor. Whether the failed open or the destructor released a handle makes no
            // difference to them.
            TestExtReader reader;
            // Starting from marker values shows whether a step wrote kind or status, which a
            // zeroed record could not reveal.
            ATError err = Untouched();
            EXPECT_EQ(OpenPath(reader, err), c.ok);
            EXPECT_EQ(err.kind, c.kind);
            // Statuses are compared as unsigned, so -1001 appears as 4294966295 on both sides.
            EXPECT_EQ(UInt32(err.status),
                      c.status == kUntouched ? UInt32(kUntouchedStatus) : c.status);
            EXPECT_TRUE(err.message.empty());
        }
        EXPECT_EQ(fake.LiveFiles(), 0);
        EXPECT_EQ(fake.LiveConverters(), 0);
        EXPECT_EQ(fake.LiveExtFiles(), 0);
        // Zero live objects alone would not reveal a handle used after its release, so misuse is
        // counted separately.
        EXPECT_EQ(fake.BadHandleUses(), 0);
    }
}

TEST(OpenSteps, CallbackOpenNeedsClientDataAndBothProcedures) {
    FakePlatform fake;
    ScriptFile(fake, kPcm);
    // Only the address matters; the value is never read by the procedures used here.
    int client = 0;
    const appleaudiotoolbox::ATReaderCallbacks both{NullSource::Read, NullSource::Size};
    struct {
        void* client;
        appleaudiotoolbox::ATReaderCallbacks procs;
    } refused[] = {
        {nullptr, both},
        {&client, {nullptr, NullSource::Size}},
        {&client, {NullSource::Read, nullptr}},
    };
    // Each entry lacks exactly one of the three required pieces, so every check is exercised by
    // itself.
    for (const auto& r : refused) {
        TestExtReader reader;
        ATError err = Untouched();
        EXPECT_FALSE(reader.OpenWithCallbacks(r.client, r.procs, 0, err, false));
        EXPECT_EQ(err.kind, kUntouchedKind);
        EXPECT_EQ(err.status, kUntouchedStatus);
    }
    // No platform call at all was made, so the arguments are checked before anything is opened.
    EXPECT_TRUE(fake.Calls().empty());

    // The open hands the client data and the procedures on unchanged, with the hint.
    TestExtReader reader;
    ATError err;
    ASSERT_TRUE(reader.OpenWithCallbacks(&client, both, kAudioFileAC3Type, err, false));
    // The refused attempts created no files, so index 0 is the file of the accepted open.
    const FakeFile& f = *fake.Files().at(0);
    EXPECT_EQ(f.clientData, &client);
    EXPECT_EQ(f.readProc, both.readProc);
    EXPECT_EQ(f.getSizeProc, both.getSizeProc);
    // The reader supplies no write or set-size procedure, which makes the source read-only to the
    // platform.
    EXPECT_EQ(f.writeProc, nullptr);
    EXPECT_EQ(f.setSizeProc, nullptr);
    EXPECT_EQ(f.hint, kAudioFileAC3Type);
    // A callback source is reported as not seekable, in contrast to the path open in the next
    // test.
    EXPECT_FALSE(reader.CanSeek());
}

TEST(OpenSteps, PathIsHandedOverByteForByteForReading) {
    FakePlatform fake;
    ScriptFile(fake, kPcm);
    // The count covers the whole process, so the test compares against this starting value instead
    // of zero.
    const CFIndex liveBefore = CFDebugLiveObjectCount();
    {
        TestExtReader reader;
        ATError err;
        // The lone 0xFF byte would be lost or rejected if the path went through a decoded string.
        // In a literal like this a hex escape swallows any hex digits that follow it, so take care
        // when changing the characters after one.
        const char path[] = "/media/caf\xC3\xA9 \xFF.wav";  // not even valid UTF-8
        ASSERT_TRUE(OpenPath(reader, err, true, path));
        const FakeFile& f = *fake.Files().at(0);
        EXPECT_TRUE(f.byURL);
        EXPECT_EQ(f.path, path);
        EXPECT_EQ(f.permissions, kAudioFileReadPermission);
        EXPECT_EQ(f.hint, 0u);
        EXPECT_TRUE(reader.CanSeek());
        EXPECT_GT(CFDebugLiveObjectCount(), liveBefore);  // the URL is held
    }
    // The reader is gone by now, so the URL it held must have been released with it.
    EXPECT_EQ(CFDebugLiveObjectCount(), liveBefore);
}

// AAC is used because a compressed file takes the open through the packet table, prime info and
// packet bound steps as well.
TEST(OpenSteps, SetUpCallsComeInOrder) {
    FakePlatform fake;
    ScriptFile(fake, Compressed(kAudioFormatMPEG4AAC, 44100, 2));
    // ScriptFile sets no cookie, so one is added to bring the read and the hand-over to the
    // converter into the sequence.
    fake.file.properties.Set(kAudioFilePropertyMagicCookieData, Bytes({9, 9}));
    TestExtReader reader;
    ATError err;
    ASSERT_TRUE(OpenPath(reader, err));
    // The decoder query is absent because the list has one item. The cookie must reach the
    // converter before its formats are read back, and the extended file is wrapped only after the
    // converter set-up is complete.
    const std::vector<std::string> expected = {
        "AudioFileOpenURL",
        "AudioFileGetPropertyInfo 'flst'",
        "AudioFileGetProperty 'flst'",
        "AudioConverterNew #0",
        "AudioFileGetPropertyInfo 'mgic'",
        "AudioFileGetProperty 'mgic'",
        "AudioConverterSetProperty 'dmgc'",
        "AudioConverterGetPropertyInfo 'acid'",
        "AudioConverterGetProperty 'acid'",
        "AudioConverterGetPropertyInfo 'acod'",
        "AudioConverterGetProperty 'acod'",
        "AudioFileGetPropertyInfo 'dfmt'",
        "AudioFileGetProperty 'dfmt'",
        "AudioFileGetPropertyInfo 'pnfo'",
        "AudioFileGetProperty 'pnfo'",
        "AudioConverterGetPropertyInfo 'prim'",
        "AudioConverterSetProperty 'prim'",
        "AudioFileGetPropertyInfo 'pkub'",
        "AudioFileGetProperty 'pkub'",
        "ExtAudioFileWrapAudioFileID #0",
        "ExtAudioFileGetPropertyInfo 'ffmt'",
        "ExtAudioFileGetProperty 'ffmt'",
        "ExtAudioFileGetPropertyInfo 'cfmt'",
        "ExtAudioFileSetProperty 'cfmt'",
    };
    // The whole list is compared, so an extra, repeated or moved platform call fails the test just
    // as a missing one does.
    EXPECT_EQ(fake.Calls(), expected);
    // The cookie goes to the converter as the file holds it.
    EXPECT_EQ(fake.Converters().at(0)->script.properties.written.at(
                  kAudioConverterDecompressionMagicCookie),
              (std::vector<UInt8>{9, 9}));
}

}  // namespace
