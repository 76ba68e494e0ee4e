// The Encoder's temporary-file form on the real platform: the file's name and life, and the
// bytes GetEncodedBuffer hands back.
#include <regex>

#include <gtest/gtest.h>

#include "DivaradoDudurIzudod/Encoder.h"
#include "DivaradoDudurIzudod/Module.h"
#include "EncoderTestSupport.h"
#include "TestSupport.h"

namespace {

using DivaradoDudurIzudod::Encoder;
using namespace encodedaudio;

// The form without a path: format, mode 0, channels, 44100 Hz, bit rate, quality 0 and 2 bytes a
// sample. The last value has to agree with the ToBytes(..., 2) that makes the input in these
// tests. The refusal cases change only the format, channels or bit rate.
bool InitializeTemp(Encoder& e, int format = kAACCode, int channels = 2, int kbps = 128) {
    return e.Initialize(format, 0, channels, 44100, kbps, 0, 2);
}

// Everything one temporary-file encode returns, call after call; the closing bytes, asked
// for after FinishWrite, in *closing.
std::vector<std::uint8_t> Stream(const std::vector<char>& bytes, std::size_t chunk,
                                 std::vector<std::size_t>* sizes = nullptr,
                                 std::vector<std::uint8_t>* closing = nullptr) {
    Encoder e;
    EXPECT_TRUE(InitializeTemp(e));
    std::vector<std::uint8_t> all;
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
        // Filled beforehand with a marker byte: a call that appended to the vector, or left it
        // alone, would put 0xEE into the stream and break the comparison with the whole file.
        Encoder::ByteVector out{0xEE};
        // The last piece may be shorter. Three seconds of 16-bit stereo are 529200 bytes, so
        // pieces of 10000 give 52 full calls and one of 9200.
        const std::size_t n = std::min(chunk, bytes.size() - at);
        EXPECT_TRUE(e.GetEncodedBuffer(bytes.data() + at, static_cast<std::uint32_t>(n), out));
        all.insert(all.end(), out.begin(), out.end());
        // Calls that return nothing are recorded as 0, so a caller can see where the encoder held
        // samples back.
        if (sizes) sizes->push_back(out.size());
    }
    // FinishWrite comes before the closing read: the same empty call made earlier would only
    // return what had been written so far, without the encoder's last blocks.
    EXPECT_TRUE(e.FinishWrite());
    if (closing) {
        Encoder::ByteVector out{0xEE};
        EXPECT_TRUE(e.GetEncodedBuffer(nullptr, 0, out));
        closing->assign(out.begin(), out.end());
        // Once only; then, as every write after FinishWrite, false.
        EXPECT_FALSE(e.GetEncodedBuffer(nullptr, 0, out));
    }
    // Terminate deletes the temporary file, so the closing bytes have to be fetched before it.
    e.Terminate();
    return all;
}

// The Encoder is given no path, yet its file is looked for in tmp, so the scope has to exist
// before Initialize. It also outlives the inner block, which lets the directory be listed again
// after the destructor.
TEST(EncoderTempFile, IsNamedFromAnIdentifierAndTheFirstExtensionAndGoesAtTerminate) {
    TempDirScope tmp("enc-name");
    {
        Encoder e;
        ASSERT_TRUE(InitializeTemp(e));
        const std::vector<std::string> files = tmp.Files();
        ASSERT_EQ(files.size(), 1u);
        // The pattern is a random (version 4) UUID in lower case: the third group starts with 4,
        // the fourth with 8, 9, a or b. regex_match takes the whole name, so a prefix or a second
        // extension would fail.
        EXPECT_TRUE(std::regex_match(
            files[0], std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
                                 "[0-9a-f]{12}\\.aac")))
            << files[0];
        e.Terminate();
        EXPECT_TRUE(tmp.Files().empty());
    }  // the destructor's second deletion finds nothing, harmlessly
    EXPECT_TRUE(tmp.Files().empty());
}

// Each case drives a fresh Encoder into one way of ending, and the directory has to be empty once
// that Encoder is destroyed. An ASSERT inside a case leaves only its lambda, so the directory
// checks after it still run.
TEST(EncoderTempFile, IsDeletedOnEveryPathOut) {
    const std::vector<char> bytes = ToBytes(Tones(2, 44100, 4096), 2);
    struct Case {
        const char* what;
        std::function<void(Encoder&)> run;
    };
    const Case cases[] = {
        {"destroyed without Terminate",
         [&](Encoder& e) {
             ASSERT_TRUE(InitializeTemp(e));
             Encoder::ByteVector out;
             ASSERT_TRUE(e.GetEncodedBuffer(bytes.data(), bytes.size(), out));
         }},
        {"finished, then destroyed",
         [&](Encoder& e) {
             ASSERT_TRUE(InitializeTemp(e));
             ASSERT_TRUE(e.WriteSampleBytes(bytes.data(), bytes.size()));
             ASSERT_TRUE(e.FinishWrite());
         }},
        {"a bit rate the encoder refuses, after the file was made",
         [&](Encoder& e) { EXPECT_FALSE(InitializeTemp(e, kAACCode, 2, 1)); }},
        {"a channel count without a layout",
         [&](Encoder& e) { EXPECT_FALSE(InitializeTemp(e, kAACCode, 7)); }},
        {"a second temporary-file Initialize",
         [&](Encoder& e) {
             ASSERT_TRUE(InitializeTemp(e));
             ASSERT_TRUE(InitializeTemp(e));
         }},
        {"a failed second Initialize after a good one",
         [&](Encoder& e) {
             ASSERT_TRUE(InitializeTemp(e));
             EXPECT_FALSE(InitializeTemp(e, kAACCode, 2, 1));
         }},
        {"terminated twice",
         [&](Encoder& e) {
             ASSERT_TRUE(InitializeTemp(e));
             e.Terminate();
             e.Terminate();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDirScope tmp("enc-life");
        {
            // The inner block destroys the Encoder before the last check. The check inside it runs
            // while the Encoder lives, so in the cases that initialize twice the first file has to
            // be gone already.
            Encoder e;
            c.run(e);
            EXPECT_LE(tmp.Files().size(), 1u);  // never more than the one in use
        }
        EXPECT_TRUE(tmp.Files().empty());
    }
}

TEST(EncoderTempFile, UnknownFormatsCreateNothing) {
    TempDirScope tmp("enc-unknown");
    for (int code : {0, 0x41414333, 0x4D503320, -1}) {
        Encoder e;
        EXPECT_FALSE(e.Initialize(code, 0, 2, 44100, 128, 0, 2));
        Encoder::ByteVector out;
        // One real byte, so that the refusal comes from the missing stream and not from an empty
        // input.
        const char byte = 0;
        EXPECT_FALSE(e.GetEncodedBuffer(&byte, 1, out));
        // The path lies inside tmp, so the final look at the directory covers the path form as
        // well as the temporary-file form.
        EXPECT_FALSE(e.Initialize(moxcore::string::UTF8to16(tmp.Dir() + "/x.aac"), code, 0, 2,
                                  44100, 128, 0, 2));
    }
    EXPECT_TRUE(tmp.Files().empty());
}

TEST(EncoderTempFile, GetEncodedBufferNeedsTheTemporaryFileForm) {
    TempDirScope tmp("enc-pathform");
    const std::string path = tmp.Dir() + "/out.aac";
    Encoder e;
    ASSERT_TRUE(e.Initialize(moxcore::string::UTF8to16(path), kAACCode, 0, 2, 44100, 128, 0, 2));
    // A full second of sound, 176400 bytes: had the refused call passed it to the encoder, frames
    // would have reached the file and the check for an empty file below would fail.
    const std::vector<char> bytes = ToBytes(Tones(2, 44100, 44100), 2);
    // Filled beforehand to show that a refused call leaves the caller's vector as it was, unlike a
    // successful one, which replaces its contents.
    Encoder::ByteVector out{1, 2, 3};
    EXPECT_FALSE(e.GetEncodedBuffer(bytes.data(), bytes.size(), out));
    EXPECT_EQ(out, (Encoder::ByteVector{1, 2, 3}));
    ASSERT_TRUE(e.FinishWrite());
    // Nothing was encoded: an ADTS file without audio is empty.
    EXPECT_TRUE(ddtest::ReadFile(path).empty());
}

// Before FinishWrite an empty write succeeds and clears the vector. After FinishWrite the same
// call hands back the closing bytes once, and then fails.
TEST(EncoderTempFile, AnEmptyWriteReturnsNothing) {
    TempDirScope tmp("enc-empty");
    Encoder e;
    ASSERT_TRUE(InitializeTemp(e));
    Encoder::ByteVector out{9};
    EXPECT_TRUE(e.GetEncodedBuffer(nullptr, 0, out));
    EXPECT_TRUE(out.empty());
}

TEST(EncoderTempFile, StreamedBytesAndTheClosingBytesAreThePathFormsFile) {
    TempDirScope tmp("enc-stream");
    const int frames = 44100 * 3;
    const std::vector<char> bytes = ToBytes(Tones(2, 44100, frames), 2);
    const std::string path = tmp.Dir() + "/whole.aac";
    // These settings have to match those of InitializeTemp, since the two forms are compared byte
    // for byte.
    EncodeParams p;
    p.mode = 0;
    p.quality = 0;
    ASSERT_TRUE(EncodeFile(path, p, bytes));
    const std::vector<std::uint8_t> file = ddtest::ReadFile(path);
    // Three seconds at 128 kbit/s are about 48000 bytes, so this is a loose lower bound that keeps
    // the comparisons below from passing on a nearly empty file.
    ASSERT_GT(file.size(), 10000u);

    // 4096 bytes are 1024 stereo frames of 16 bits, just one AAC block; 10000 bytes are 2500
    // frames, which straddle blocks; the last size sends everything in one call. The stream may
    // not depend on how the input was cut.
    for (std::size_t chunk : {std::size_t(4096), std::size_t(10000), bytes.size()}) {
        SCOPED_TRACE(chunk);
        std::vector<std::size_t> sizes;
        std::vector<std::uint8_t> closing;
        std::vector<std::uint8_t> streamed = Stream(bytes, chunk, &sizes, &closing);
        // What closing writes: the encoder's last blocks (its delay and the end).
        EXPECT_GT(closing.size(), 0u);
        // A block at 128 kbit/s and 44100 Hz takes about 372 bytes, so the limit leaves room for
        // some eight blocks. A larger remainder would mean that earlier calls had kept back bytes
        // already written.
        EXPECT_LT(closing.size(), 3000u);
        std::printf("[ stream ] chunk %zu: %zu of %zu bytes streamed, %zu written at close\n",
                    chunk, streamed.size(), file.size(), closing.size());
        streamed.insert(streamed.end(), closing.begin(), closing.end());
        EXPECT_TRUE(streamed == file);
        // Some calls return nothing: the encoder holds their samples back for a later block.
        if (chunk == 4096) {
            EXPECT_NE(std::count(sizes.begin(), sizes.end(), 0u), 0);
        }
    }
    // Without a call before closing, the closing call returns the whole file.
    Encoder e;
    ASSERT_TRUE(InitializeTemp(e));
    // WriteSampleBytes feeds the encoder without handing any bytes back, so nothing counts as
    // returned yet and the closing call starts at the beginning of the file.
    ASSERT_TRUE(e.WriteSampleBytes(bytes.data(), bytes.size()));
    ASSERT_TRUE(e.FinishWrite());
    Encoder::ByteVector all;
    EXPECT_TRUE(e.GetEncodedBuffer(nullptr, 0, all));
    // The form with four iterators compares the lengths too, so a file cut short does not pass as
    // a matching beginning.
    EXPECT_TRUE(std::equal(all.begin(), all.end(), file.begin(), file.end()));
}

TEST(EncoderTempFile, AFailedInitializeWritesNothingUntilOneSucceeds) {
    TempDirScope tmp("enc-refused");
    const std::vector<char> bytes = ToBytes(Tones(2, 44100, 8192), 2);
    const auto n = static_cast<std::uint32_t>(bytes.size());
    // Refused after the file was made (the bit rate), and before (the channel count).
    for (int kbps : {1, 128}) {
        SCOPED_TRACE(kbps);
        // 1 kbit/s goes with a valid 2 channels, and 7 channels with a valid 128 kbit/s, so each
        // pass has just one reason to be refused.
        const int channels = kbps == 1 ? 2 : 7;
        Encoder e;
        // Both passes use the same Encoder. In the second, a good Initialize has made a file
        // first, and the failed one has to remove that file and stop the old stream from taking
        // samples.
        for (bool afterGoodOne : {false, true}) {
            if (afterGoodOne) {
                ASSERT_TRUE(InitializeTemp(e));
            }
            EXPECT_FALSE(InitializeTemp(e, kAACCode, channels, kbps));
            EXPECT_TRUE(tmp.Files().empty());
            Encoder::ByteVector out{7};
            EXPECT_FALSE(e.GetEncodedBuffer(bytes.data(), n, out));
            EXPECT_FALSE(e.GetEncodedBuffer(nullptr, 0, out));
            EXPECT_FALSE(e.WriteSampleBytes(bytes.data(), n));
            EXPECT_TRUE(e.FinishWrite());  // none open
            // FinishWrite succeeded with nothing open, but that does not earn a closing read:
            // there is no stream whose last bytes could be returned.
            EXPECT_FALSE(e.GetEncodedBuffer(nullptr, 0, out));
            EXPECT_TRUE(tmp.Files().empty());
        }
        // A good one afterwards encodes as ever.
        ASSERT_TRUE(InitializeTemp(e));
        Encoder::ByteVector out;
        EXPECT_TRUE(e.GetEncodedBuffer(bytes.data(), n, out));
        EXPECT_TRUE(e.FinishWrite());
        EXPECT_TRUE(e.GetEncodedBuffer(nullptr, 0, out));
        EXPECT_FALSE(out.empty());
    }
    // The path form leaves no file either, and writes nothing.
    const std::string path = tmp.Dir() + "/refused.aac";
    Encoder e;
    EXPECT_FALSE(e.Initialize(moxcore::string::UTF8to16(path), kAACCode, 0, 2, 44100, 1, 0, 2));
    EXPECT_FALSE(e.WriteSampleBytes(bytes.data(), n));
    EXPECT_TRUE(tmp.Files().empty());
}

// Nothing is compared: the test passes when two nested pairs of calls return normally.
TEST(EncoderModule, InitializeAndTerminateOnlyCount) {
    DivaradoDudurIzudod::Initialize();
    DivaradoDudurIzudod::Initialize();
    DivaradoDudurIzudod::Terminate();
    DivaradoDudurIzudod::Terminate();
}

}  // namespace
