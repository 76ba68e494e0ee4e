/*
 * Builds the test containers by handing ffmpeg command lines to the shared fixture helper, and
 * asks ffmpeg and ffprobe what those containers hold. Each container function joins the common
 * ffmpeg prefix, generated inputs and output options into one command and returns the helper's
 * string. The push tests use that as the path to open, then compare the demuxer's bytes with
 * ffmpeg's stream copy, picking the track by hexadecimal id and the muxer by format code.
 */
#include "McDemuxFixtures.h"

#include <cstdio>
#include <cstdlib>

#include "TestSupport.h"

namespace demuxfixtures {

namespace {

// The pieces are glued together as plain text, so each one ends in a space. -nostdin keeps ffmpeg
// off the test's own input, and -y lets it overwrite without asking.
const std::string kFf = "ffmpeg -nostdin -v error -y ";
const std::string kVideo = "-f lavfi -i testsrc=size=128x96:rate=25 ";
std::string Sine(int rate, int freq) {
    return "-f lavfi -i sine=sample_rate=" + std::to_string(rate) +
           ":frequency=" + std::to_string(freq) + " ";
}

}  // namespace

std::string TsAc3Video() {
    return ddtest::Fixture("mcd_ts_ac3_video.ts",
                           kFf + kVideo + Sine(48000, 440) +
                               "-t 2 -c:v mpeg2video -b:v 300k -c:a ac3 -b:a 128k -f mpegts {out}");
}

std::string TsAc3VideoB() {
    return ddtest::Fixture(
        "mcd_ts_ac3_video_b.ts",
        kFf + kVideo + Sine(48000, 660) +
            "-t 1.5 -c:v mpeg2video -b:v 300k -c:a ac3 -b:a 192k -f mpegts {out}");
}

// Inputs are numbered in command order: 0 is the 48 kHz tone, 1 the 44.1 kHz tone, 2 the video.
// The maps make output streams 0 video, 1 E-AC-3 from input 0, 2 AAC from input 1 and 3 MP2 from
// input 0 again. The st= numbers are those output indexes, so reordering the maps changes the
// programs.
std::string TsMultiProgram() {
    return ddtest::Fixture(
        "mcd_ts_multi.ts",
        kFf + Sine(48000, 300) + Sine(44100, 500) + kVideo +
            "-t 2 -map 2 -map 0 -map 1 -map 0 -c:v mpeg2video -b:v 200k -c:a:0 eac3 -c:a:1 aac "
            "-c:a:2 mp2 -program title=P1:st=0:st=1 -program title=P2:st=2:st=3 -f mpegts {out}");
}

std::string TsAudioOnly() {
    return ddtest::Fixture("mcd_ts_audio_only.ts",
                           kFf + Sine(48000, 1000) + Sine(44100, 700) +
                               "-t 2 -map 0 -map 1 -c:a:0 ac3 -c:a:1 mp2 -b:a:1 160k "
                               "-metadata:s:a:0 language=eng -metadata:s:a:1 language=deu "
                               "-f mpegts {out}");
}

std::string TsMp3() {
    return ddtest::Fixture("mcd_ts_mp3.ts",
                           kFf + Sine(44100, 440) + "-t 2 -c:a libmp3lame -f mpegts {out}");
}

std::string TsLatm() {
    return ddtest::Fixture(
        "mcd_ts_latm.ts",
        kFf + Sine(48000, 440) + "-t 2 -c:a aac -f mpegts -mpegts_flags latm {out}");
}

// ffmpeg marks its dca encoder experimental and refuses it without -strict -2.
std::string TsDts() {
    return ddtest::Fixture(
        "mcd_ts_dts.ts", kFf + Sine(48000, 440) + "-t 2 -ac 2 -c:a dca -strict -2 -f mpegts {out}");
}

std::string TsSystemB() {
    return ddtest::Fixture("mcd_ts_system_b.ts",
                           kFf + Sine(48000, 440) + Sine(48000, 880) +
                               "-t 2 -map 0 -map 1 -c:a:0 ac3 -c:a:1 eac3 -f mpegts "
                               "-mpegts_flags system_b {out}");
}

// The one tone is mapped twice, and -c:a:0 and -c:a:1 count output audio streams, so it is encoded
// both ways. M2TS mode puts 4 bytes before each 188-byte packet, giving 192.
std::string M2tsAc3Video() {
    return ddtest::Fixture("mcd_m2ts.m2ts",
                           kFf + kVideo + Sine(48000, 440) +
                               "-t 2 -map 0 -map 1 -map 1 -c:v mpeg2video -b:v 300k -c:a:0 ac3 "
                               "-c:a:1 pcm_bluray -f mpegts -mpegts_m2ts_mode 1 {out}");
}

std::string PsMp2Video() {
    return ddtest::Fixture(
        "mcd_ps_mp2.mpg",
        kFf + kVideo + Sine(44100, 440) + "-t 2 -c:v mpeg1video -b:v 300k -c:a mp2 -f mpeg {out}");
}

std::string VobAc3Lpcm() {
    return ddtest::Fixture("mcd_vob.vob",
                           kFf + kVideo + Sine(48000, 440) +
                               "-t 2 -map 0 -map 1 -map 1 -c:v mpeg2video -b:v 300k -c:a:0 ac3 "
                               "-c:a:1 pcm_s16be -f vob {out}");
}

std::string Hex(uint32_t id) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", id);
    return text;
}

std::vector<uint8_t> FfmpegCopy(const std::string& path, uint32_t id, const std::string& format) {
    int status = 0;
    const std::string out = ddtest::RunOutput(
        kFf + "-i " + ddtest::Quote(path) + " -map 0:i:" + Hex(id) + " -c copy -f " + format + " -",
        &status);
    // A failure is recorded but does not stop the test; the caller still gets whatever ffmpeg
    // wrote.
    EXPECT_EQ(status, 0) << "ffmpeg could not copy stream " << Hex(id) << " of " << path;
    return std::vector<uint8_t>(out.begin(), out.end());
}

double FfprobeSpan(const std::string& path, uint32_t id) {
    const std::string out = ddtest::RunOutput(
        "ffprobe -v error -select_streams i:" + Hex(id) +
        " -show_entries packet=pts_time,duration_time -of csv=p=0 " + ddtest::Quote(path));
    double first = -1, last = -1, lastDuration = 0;
    size_t pos = 0;
    while (pos < out.size()) {
        size_t end = out.find('\n', pos);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(pos, end - pos);
        pos = end + 1;
        const size_t comma = line.find(',');
        if (comma == std::string::npos || line.compare(0, 3, "N/A") == 0) continue;
        const double pts = std::atof(line.c_str());
        if (first < 0) first = pts;
        // Packets come in stored order, which need not be time order, so the largest PTS is kept
        // with its own duration. Lines "1.400,0.032" and "1.432,0.032" give 1.432 + 0.032 - 1.400
        // = 0.064.
        if (pts >= last) {
            last = pts;
            lastDuration = std::atof(line.c_str() + comma + 1);
        }
    }
    return first < 0 ? -1 : last + lastDuration - first;
}

std::string RawFormatFor(uint32_t code) {
    switch (code) {
        case 132:
            return "mp2";
        case 150:
            return "ac3";
        case 151:
            return "eac3";
        default:
            return "data";  // every other format: packets as they are
    }
}

}  // namespace demuxfixtures
