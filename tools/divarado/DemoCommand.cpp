// divarado demo: the main job on a signal of its own. It makes a short stereo test signal,
// writes it as a WAV file to a temporary directory, opens it with the Decoder, prints what
// `info` prints, decodes it and checks every sample.
#include <stdlib.h>

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <numbers>
#include <vector>

#include "Cli.h"
#include "AacRoundTrip.h"
#include "DivaradoDudurIzudod/Encoder.h"
#include "FileInfo.h"
#include "Reading.h"
#include "WavWriter.h"
#include "host/Orv/PathUtils.h"
#include "host/moxcore/String.h"

namespace divarado {

namespace {

const char kDemoHelpHead[] =
    "Usage: divarado demo [--keep]\n"
    "\n"
    "Makes a one-second stereo test signal (48000 Hz, 16-bit: 440 Hz on the left, 660 Hz on\n"
    "the right), writes it as a WAV file to a new temporary directory, opens it with the\n"
    "Decoder, prints what `info` prints, decodes it and checks every sample against the\n"
    "signal. Then it encodes the signal with the Encoder to each of its formats, AAC\n"
    "(AAC-LC), AAC1 (HE-AAC) and AAC2 (HE-AAC v2), decodes each file with the Decoder and\n"
    "reports its length and how closely it agrees with the signal.\n"
    "\n";
const char kDemoHelpTail[] =
    "\n"
    "Exit status: 0 when every check passed, 1 when one failed, 2 on bad usage.\n";

// The help text, the names of the checks and the line Run prints spell these figures out again, so
// a change here needs those texts changed too. kFrames equals kRate, which makes the signal one
// second long.
constexpr std::uint32_t kRate = 48000;
constexpr std::uint32_t kChannels = 2;
constexpr std::int64_t kFrames = 48000;

// The test signal, interleaved 16-bit samples.
std::vector<std::int16_t> MakeSignal() {
    // Frame f has its left sample at f * 2 and its right one at f * 2 + 1. The two sides differ in
    // pitch and peak, so swapped channels show up as mismatches. Frame 0 is 0 on both sides; frame
    // 1 is 921 on the left (16000 * sin(0.0576)) and 690 on the right (8000 * sin(0.0864)).
    std::vector<std::int16_t> samples(kFrames * kChannels);
    const double step = 2.0 * std::numbers::pi / kRate;
    for (std::int64_t f = 0; f < kFrames; ++f) {
        samples[f * 2] = static_cast<std::int16_t>(std::lround(16000.0 * std::sin(step * 440 * f)));
        samples[f * 2 + 1] =
            static_cast<std::int16_t>(std::lround(8000.0 * std::sin(step * 660 * f)));
    }
    return samples;
}

bool WriteSignal(const std::string& path, const std::vector<std::int16_t>& samples) {
    const auto header = WavHeader(WavSampleFormat::kPcm16, kChannels, kRate, kFrames, 0);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || !header) {
        // The header can be refused although the file opened, so the handle is closed here before
        // giving up.
        if (f) std::fclose(f);
        return false;
    }
    const bool ok =
        std::fwrite(header->data(), 1, header->size(), f) == header->size() &&
        std::fwrite(samples.data(), sizeof(std::int16_t), samples.size(), f) == samples.size();
    // fclose comes first in the expression so that the file is closed even after a short write.
    // Its own result counts too, since buffered bytes may reach the disk only here.
    return std::fclose(f) == 0 && ok;
}

// State of one run, made by Run and passed by reference to each step. The failure count decides
// the closing line and the exit status, so a problem counts only when it goes through Check.
struct Demo {
    std::filesystem::path dir;
    std::vector<std::int16_t> signal;
    int failures = 0;

    void Check(bool ok, const std::string& what) {
        std::cout << (ok ? "  ok      " : "  FAILED  ") << what << '\n';
        if (!ok) ++failures;
    }
};

// The decoded signal equals the one written, sample for sample.
void DecodeAndCompare(Demo& demo, const std::string& path) {
    OpenedFile file = OpenFile(path);
    std::cout << "\nThe Decoder's view of it (as `divarado info` prints it):\n";
    PrintInfo(std::cout, file);
    std::cout << "\nChecks:\n";
    demo.Check(file.Ok(), "opens");
    // A file that does not open counts as one failure, and the checks below have nothing to look
    // at. Run still goes on to the round trips.
    if (!file.Ok()) return;
    demo.Check(file.sampleRate == int(kRate), "sample rate 48000 Hz");
    demo.Check(file.channels == kChannels, "2 channels");
    demo.Check(file.channelLabels == std::vector<std::uint32_t>{100, 101}, "stereo layout");
    demo.Check(file.durationFrames == kFrames, "duration 48000 frames");

    std::int64_t mismatches = 0;
    std::int64_t index = 0;
    double maxError = 0;
    const ReadOutcome outcome = ReadFrames(
        file, 0, kFrames, 4096,
        [&](const float* samples, std::uint32_t frames) {
            // i restarts with each block while index runs on through the whole signal, so both
            // must advance together for every sample.
            for (std::uint32_t i = 0; i < frames * kChannels; ++i, ++index) {
                const double expected = demo.signal[index] / 32768.0;
                const double error = std::fabs(samples[i] - expected);
                maxError = std::max(maxError, error);
                // No tolerance is needed: a 16-bit value divided by 32768 fits a float exactly, so
                // a lossless decode gives an error of exactly 0.
                if (error != 0) ++mismatches;
            }
            return true;
        },
        nullptr);
    if (outcome.result != 0) ReportResult(path, "cannot decode", outcome.result);
    // A result of 0 with too few frames must fail as well. The mismatch count alone would miss it,
    // because it covers just the samples that arrived.
    demo.Check(outcome.result == 0 && outcome.frames == kFrames, "decodes 48000 frames");
    char text[128];
    std::snprintf(text, sizeof text, "every sample equals the signal (%lld differ, largest %.3g)",
                  static_cast<long long>(mismatches), maxError);
    demo.Check(outcome.result == 0 && mismatches == 0, text);
}

// Round trips through the encoders join the demo here, each on demo.signal in demo.dir.
void RunRoundTrips(Demo& demo) {
    const DemoCheck check = [&](bool ok, const std::string& what) { demo.Check(ok, what); };
    using DivaradoDudurIzudod::Encoder;
    for (int format : {Encoder::kFormat_AAC, Encoder::kFormat_AAC_HE, Encoder::kFormat_AAC_HEv2})
        RunAACRoundTrip(demo.dir, demo.signal, kRate, check, format);
}

int Run(bool keep) {
    Demo demo;
    std::string pattern = moxcore::string::UTF16toStdString(Orv::PathUtils::GetTempDirectory()) +
                          moxcore::string::UTF16toStdString(Orv::PathUtils::GetPathSeparator()) +
                          "divarado-demo-XXXXXX";
    // mkdtemp replaces the XXXXXX in the string's own buffer, so pattern holds the real directory
    // name afterwards.
    if (!mkdtemp(pattern.data())) {
        ReportError(pattern, "cannot make a temporary directory");
        return kExitFailed;
    }
    demo.dir = pattern;
    demo.signal = MakeSignal();
    const std::string wav = (demo.dir / "signal.wav").string();
    // The directory exists by now, so this way out removes it, even with --keep.
    if (!WriteSignal(wav, demo.signal)) {
        ReportError(wav, "cannot write the test signal");
        std::filesystem::remove_all(demo.dir);
        return kExitFailed;
    }
    std::cout << "Test signal: " << wav << "\n  1 s of stereo at 48000 Hz, 16-bit PCM: "
              << "440 Hz left, 660 Hz right\n";

    DecodeAndCompare(demo, wav);
    RunRoundTrips(demo);

    std::cout << '\n'
              << (demo.failures == 0 ? "All checks passed."
                                     : std::to_string(demo.failures) + " check(s) failed.")
              << '\n';
    if (keep) {
        std::cout << "Files kept in " << demo.dir.string() << '\n';
    } else {
        // With an error code, remove_all reports a failed clean-up without throwing, and the exit
        // status stays that of the checks.
        std::error_code ec;
        std::filesystem::remove_all(demo.dir, ec);
    }
    return demo.failures == 0 ? kExitSuccess : kExitFailed;
}

}  // namespace

Command AddDemo(CLI::App& parent) {
    // CLI11 writes the flag through a reference when it parses, after this function has returned.
    // The callback's copy of the pointer keeps the bool alive until Run reads it.
    auto keep = std::make_shared<bool>(false);
    CLI::App* app = parent.add_subcommand("demo");
    SetHelpText(*app, kDemoHelpHead, kDemoHelpTail);
    app->add_flag("--keep", *keep, "leave the temporary directory and its files in place");
    return {app, [keep] { return Run(*keep); }};
}

}  // namespace divarado
