// Which files a refused Initialize may touch: a refusal before anything is created leaves the
// file at its path alone, and the file of an earlier, good call is closed whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EncoderTestSupport.h"
#include "TestSupport.h"

namespace encodedaudio {
namespace {

using DivaradoDudurIzudod::Encoder;

const std::vector<uint8_t> kHostBytes = {'h', 'o', 's', 't', ' ', 'd', 'a', 't', 'a', '\n'};

struct Refusal {
    const char* what;
    int channels;
    int bytesPerSample;
};
const Refusal kRefusals[] = {{"7 channels", 7, 2}, {"8 bytes a sample", 2, 8}};

// A second Initialize of the path form, refused, at a path that holds a file of the host's.
TEST(EncoderInitializeFiles, ARefusedPathFormLeavesTheHostsFileAndClosesTheFirst) {
    for (const bool firstTemporary : {false, true}) {
        for (const Refusal& r : kRefusals) {
            SCOPED_TRACE(std::string(r.what) + (firstTemporary ? ", first temporary" : ""));
            TempDirScope tmp("enc-refused-path");
            const std::string first = tmp.Dir() + "/first.aac";
            const std::string host = tmp.Dir() + "/host.aac";
            ddtest::WriteFile(host, kHostBytes.data(), kHostBytes.size());
            const std::vector<char> bytes = ToBytes(Tones(2, 44100, 44100), 2);
            {
                Encoder e;
                if (firstTemporary)
                    ASSERT_TRUE(e.Initialize(kAACCode, 0, 2, 44100, 128, 2, 2));
                else
                    ASSERT_TRUE(e.Initialize(moxcore::string::UTF8to16(first), kAACCode, 0, 2,
                                             44100, 128, 2, 2));
                ASSERT_TRUE(e.WriteSampleBytes(bytes.data(), bytes.size()));
                EXPECT_FALSE(e.Initialize(moxcore::string::UTF8to16(host), kAACCode, 0, r.channels,
                                          44100, 128, 2, r.bytesPerSample));
                EXPECT_EQ(ddtest::ReadFile(host), kHostBytes);
                // The first file is closed: nothing more goes into it.
                EXPECT_FALSE(e.WriteSampleBytes(bytes.data(), bytes.size()));
            }
            EXPECT_EQ(ddtest::ReadFile(host), kHostBytes);
            if (!firstTemporary) {
                // Whole: every frame written before the refusal decodes.
                const std::vector<float> decoded = ddtest::FfmpegDecodeF32(first);
                EXPECT_GE(decoded.size() / 2, 44100u);
                EXPECT_GT(ToneAmplitude(decoded, 2, 0, ToneHz(0), 44100, 4096, 40000), 0.3);
            }
        }
    }
}

// The same refusals in the temporary-file form make nothing and leave nothing behind.
TEST(EncoderInitializeFiles, ARefusedTemporaryFormMakesNothing) {
    for (const Refusal& r : kRefusals) {
        SCOPED_TRACE(r.what);
        TempDirScope tmp("enc-refused-temp");
        const std::string host = tmp.Dir() + "/host.aac";
        ddtest::WriteFile(host, kHostBytes.data(), kHostBytes.size());
        Encoder e;
        ASSERT_TRUE(e.Initialize(kAACCode, 0, 2, 44100, 128, 2, 2));
        EXPECT_FALSE(e.Initialize(kAACCode, 0, r.channels, 44100, 128, 2, r.bytesPerSample));
        EXPECT_EQ(tmp.Files(), std::vector<std::string>{"host.aac"});
        EXPECT_EQ(ddtest::ReadFile(host), kHostBytes);
    }
}

// A refusal after the file was made (a bit rate the encoder does not take) removes that file.
TEST(EncoderInitializeFiles, AFileMadeByTheRefusedCallIsRemoved) {
    TempDirScope tmp("enc-refused-made");
    const std::string path = tmp.Dir() + "/made.aac";
    Encoder e;
    EXPECT_FALSE(e.Initialize(moxcore::string::UTF8to16(path), kAACCode, 0, 2, 44100, 1, 2, 2));
    EXPECT_TRUE(tmp.Files().empty());
}

}  // namespace
}  // namespace encodedaudio
