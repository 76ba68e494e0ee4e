/*
 * Runs the built tool through the shell and turns what comes back into values a test can compare.
 * Standard output and the status come from RunOutput, while standard error goes through a file
 * that is read once the command is done. InfoJson and ExpectInfoLine build on that run and report
 * through non-fatal expectations, so a test goes on after a mismatch.
 */
#include "ToolSupport.h"

#include <cstring>
#include <sstream>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace tooltest {

Run Divarado(const std::vector<std::string>& args) {
    return Divarado("", args);
}

Run Divarado(const std::string& environment, const std::vector<std::string>& args) {
    // Numbers the error files, so that no two runs in one process share a name.
    static int counter = 0;
    const std::string errPath =
        ddtest::TempDir("tool-run") + "/stderr" + std::to_string(counter++) + ".txt";
    // The environment stays unquoted here: the shell must see NAME=value as an assignment, not as
    // the command's name.
    std::string command =
        environment + (environment.empty() ? "" : " ") + ddtest::Quote(DIVARADO_PATH);
    for (const std::string& a : args) command += " " + ddtest::Quote(a);
    command += " </dev/null 2>" + ddtest::Quote(errPath);
    Run run;
    run.out = ddtest::RunOutput(command, &run.status);
    const std::vector<std::uint8_t> err = ddtest::ReadFile(errPath);
    run.err.assign(err.begin(), err.end());
    return run;
}

nlohmann::json InfoJson(const std::string& path) {
    const Run run = Divarado({"info", "--json", path});
    EXPECT_EQ(run.status, 0) << run.err;
    // With exceptions off, output that is not JSON gives a discarded value instead of a throw.
    return nlohmann::json::parse(run.out, nullptr, false);
}

void ExpectInfoLine(const std::string& path, const char* line, const std::string& absent) {
    const Run text = Divarado({"info", path});
    if (line)
        EXPECT_NE(text.out.find(line), std::string::npos) << text.out;
    else
        EXPECT_EQ(text.out.find("\n  " + absent), std::string::npos) << text.out;
}

std::vector<float> Floats(const std::string& bytes) {
    // The division drops an incomplete last sample: 10 bytes give 2 floats, and 8 bytes are
    // copied.
    std::vector<float> samples(bytes.size() / sizeof(float));
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
    return samples;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // Empty lines are kept, but a final line break adds none: "a\n\nb\n" gives "a", "" and "b".
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string StereoWav() {
    return ddtest::Fixture("tool_stereo.wav",
                           "sox -n -r 44100 -c 2 -b 16 {out} synth 0.2 sine 440 sine 660");
}

std::string SurroundWav() {
    return ddtest::Fixture(
        "tool_51.wav",
        "ffmpeg -nostdin -v error -f lavfi -i \"aevalsrc=0.1*sin(2*PI*200*t)|0.1*sin(2*PI*300*t)"
        "|0.1*sin(2*PI*400*t)|0.1*sin(2*PI*50*t)|0.1*sin(2*PI*600*t)|0.1*sin(2*PI*700*t)"
        ":c=5.1:s=48000:d=0.25\" -c:a pcm_s24le {out}");
}

std::string MonoAiff() {
    return ddtest::Fixture("tool_mono.aiff", "sox -n -r 22050 -c 1 -b 24 {out} synth 0.3 sine 300");
}

std::string ToneMp3() {
    return ddtest::Fixture(
        "tool_tone.mp3",
        "ffmpeg -nostdin -v error -f lavfi -i sine=f=440:d=0.5 -c:a libmp3lame {out}");
}

}  // namespace tooltest
