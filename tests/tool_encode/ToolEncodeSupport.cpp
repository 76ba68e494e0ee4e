/*
 * Builds shell commands for divarado, ffmpeg, ffprobe and faad, and turns what they print or write
 * into values a test can compare. The generated input and the measuring side share one tone
 * amplitude, so the onset threshold follows the signal if that constant changes. Command output is
 * captured through ddtest, which also keeps the generated audio files as fixtures.
 */
#include "ToolEncodeSupport.h"

#include <cmath>
#include <cstdio>

#include "TestSupport.h"

namespace toolencode {

// The two output streams go to separate files in a temporary folder, so binary audio on standard
// output never mixes with messages. Both must be read before the folder is deleted.
ToolRun Divarado(const std::vector<std::string>& args) {
    const std::string dir = ddtest::TempDir("divarado-run");
    std::string command = ddtest::Quote(DIVARADO_PATH);
    for (const std::string& a : args) command += " " + ddtest::Quote(a);
    const std::string outPath = dir + "/out", errPath = dir + "/err";
    command += " </dev/null >" + ddtest::Quote(outPath) + " 2>" + ddtest::Quote(errPath);
    ToolRun run;
    run.status = ddtest::Run(command);
    const std::vector<std::uint8_t> out = ddtest::ReadFile(outPath);
    const std::vector<std::uint8_t> err = ddtest::ReadFile(errPath);
    run.out.assign(out.begin(), out.end());
    run.err.assign(err.begin(), err.end());
    ddtest::Run("rm -rf " + ddtest::Quote(dir));
    return run;
}

double ToneHz(int channel, int channels) {
    // The low-frequency channel of 5.1 and 7.1 (the fourth) gets a tone it can carry.
    if ((channels == 6 || channels == 8) && channel == 3) return 60.0;
    // Each channel gets its own pitch so that swapped channels can be told apart: 5.1 has 440,
    // 660, 880, 60, 1320 and 1540 Hz.
    return 440.0 + 220.0 * channel;
}

std::string ToneWav(const std::string& name, int rate, const std::string& layout, int channels,
                    double seconds, double onsetSeconds) {
    std::string exprs;
    char expr[160];
    for (int c = 0; c < channels; ++c) {
        // Commas separate filters in an ffmpeg graph, so those inside the expression carry a
        // backslash, which the single quotes in the command protect from the shell. The bar
        // separates channels.
        std::snprintf(expr, sizeof expr, "%sif(gte(t\\,%g)\\,%g*sin(2*PI*%g*t)\\,0)", c ? "|" : "",
                      onsetSeconds, kToneAmplitude, ToneHz(c, channels));
        exprs += expr;
    }
    char command[1024];
    std::snprintf(command, sizeof command,
                  "ffmpeg -nostdin -v error -y -f lavfi -i 'aevalsrc=exprs=%s:s=%d:d=%g:c=%s' "
                  "-c:a pcm_s16le -f %s {out}",
                  exprs.c_str(), rate, seconds, layout.c_str(),
                  name.size() > 4 && name.compare(name.size() - 4, 4, ".caf") == 0 ? "caf" : "wav");
    return ddtest::Fixture(name, command);
}

// Returns the frame count, one past the last index, when the channel stays at or below 0.15.
std::size_t Onset(const std::vector<float>& interleaved, int channels, int channel) {
    const std::size_t frames = interleaved.size() / channels;
    for (std::size_t f = 0; f < frames; ++f)
        if (std::fabs(interleaved[f * channels + channel]) > kToneAmplitude / 2) return f;
    return frames;
}

FaadResult FaadDecode(const std::string& path, const std::string& dir) {
    FaadResult r;
    const std::string wav = dir + "/faad.wav";
    // Without -q: faad says "Error: ..." when it gives up on a frame (and still exits 0).
    const std::string output = ddtest::RunOutput(
        "faad -o " + ddtest::Quote(wav) + " " + ddtest::Quote(path) + " 2>&1 | tr '\\r' '\\n'",
        &r.status);
    for (std::size_t at = 0, end = 0; at < output.size(); at = end + 1) {
        end = output.find('\n', at);
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(at, end - at);
        // Leaving out the first letter matches both "Error" and "error".
        if (line.find("rror") != std::string::npos) r.messages += line + "\n";
    }
    const std::string samples = ddtest::RunOutput(
        "ffprobe -v error -show_entries stream=duration_ts "
        "-of default=noprint_wrappers=1:nokey=1 " +
        ddtest::Quote(wav));
    r.frames = samples.empty() ? -1 : std::stoll(samples);
    return r;
}

}  // namespace toolencode
