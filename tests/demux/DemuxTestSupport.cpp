/*
 * Has ffmpeg generate small containers with test tones, and collects their audio in two ways that
 * a test can compare: ffmpeg's own stream copy and reads through a demuxer. A Container ties the
 * two together, with the path to open, the stream type to expect and the muxer name to pass to
 * FfmpegAudioCopy as raw.
 */
#include "DemuxTestSupport.h"

#include "TestSupport.h"

namespace demuxtest {

namespace {

const std::string kFf = "ffmpeg -nostdin -v error -y ";
// Neither this source nor Sine's sets a length, so both run on without end; the -t after the last
// input is what ends each file.
const std::string kVideo = "-f lavfi -i testsrc=size=128x96:rate=25 ";

std::string Sine(int rate, int frequency) {
    return "-f lavfi -i sine=sample_rate=" + std::to_string(rate) +
           ":frequency=" + std::to_string(frequency) + " ";
}

Container Make(const std::string& name, const std::string& args, std::uint32_t code,
               const std::string& raw) {
    return {name, ddtest::Fixture("demux_" + name, kFf + args + " {out}"), code, raw};
}

}  // namespace

Container TsAc3() {
    return Make(
        "ts_ac3.ts",
        kVideo + Sine(48000, 440) + "-t 2 -c:v mpeg2video -b:v 300k -c:a ac3 -b:a 128k -f mpegts",
        150, "ac3");
}

Container TsAc3Long() {
    // About 640000 / 8 * 20 = 1,600,000 bytes of AC-3, against 32,000 for TsAc3's two seconds at
    // 128 kb/s.
    return Make("ts_ac3_long.ts", Sine(48000, 440) + "-t 20 -ac 2 -c:a ac3 -b:a 640k -f mpegts",
                150, "ac3");
}

std::vector<Container> MpegContainers() {
    // Files that share a codec differ in tone, so their audio differs too. AAC packets in a
    // transport stream already carry ADTS headers, so the data muxer keeps them.
    return {
        TsAc3(),
        Make("ts_mp2.ts",
             kVideo + Sine(44100, 500) + "-t 2 -c:v mpeg2video -b:v 300k -c:a mp2 -f mpegts", 132,
             "mp2"),
        Make("ts_aac.ts", Sine(48000, 600) + "-t 2 -c:a aac -f mpegts", 140, "data"),
        Make("ts_eac3.ts",
             kVideo + Sine(48000, 700) + "-t 2 -c:v mpeg2video -b:v 300k -c:a eac3 -f mpegts", 151,
             "eac3"),
        Make("m2ts_ac3.m2ts",
             kVideo + Sine(48000, 800) +
                 "-t 2 -c:v mpeg2video -b:v 300k -c:a ac3 -f mpegts -mpegts_m2ts_mode 1",
             150, "ac3"),
        Make("m2ts_eac3.m2ts",
             Sine(48000, 900) + "-t 2 -ac 2 -c:a eac3 -f mpegts -mpegts_m2ts_mode 1", 151, "eac3"),
        Make("ps_mp2.mpg",
             kVideo + Sine(44100, 1000) + "-t 2 -c:v mpeg1video -b:v 300k -c:a mp2 -f mpeg", 132,
             "mp2"),
        Make("ps_ac3.vob",
             kVideo + Sine(48000, 1100) + "-t 2 -c:v mpeg2video -b:v 300k -c:a ac3 -f vob", 150,
             "ac3"),
    };
}

std::string TsVideoAndOpus() {
    return ddtest::Fixture(
        "demux_ts_opus.ts",
        kFf + kVideo + Sine(48000, 440) + "-t 1 -c:v mpeg2video -c:a libopus -f mpegts {out}");
}

std::string TsOpusThenMp2() {
    // Without the maps ffmpeg would keep only one audio stream. Their order puts Opus first, and
    // a:0 and a:1 count the output's audio streams.
    return ddtest::Fixture("demux_ts_opus_mp2.ts",
                           kFf + Sine(48000, 440) + Sine(48000, 660) +
                               "-t 1 -map 0 -map 1 -c:a:0 libopus -c:a:1 mp2 -f mpegts {out}");
}

std::string TsVideoProgramFirst() {
    // The st numbers are output stream indexes, which follow the order of the maps: 0 is the
    // video, 1 the AAC, 2 the MP2.
    return ddtest::Fixture(
        "demux_ts_programs.ts",
        kFf + kVideo + Sine(48000, 440) + Sine(44100, 660) +
            "-t 1 -map 0 -map 1 -map 2 -c:v mpeg2video -c:a:0 aac -c:a:1 mp2 "
            "-program title=P1:st=0 -program title=P2:st=1:st=2 -f mpegts {out}");
}

std::vector<Container> AviContainers() {
    const std::string video = kVideo + "-t 2 -c:v mjpeg ";
    // No -f is given, so ffmpeg picks the muxer by the .avi ending. The expected codes depend on
    // the container: AC-3 is 86019 here but 150 in MpegContainers.
    return {
        Make("ac3.avi", video + Sine(48000, 440) + "-t 2 -c:a ac3", 86019, "data"),
        // Raw AAC is served with ADTS headers, as ffmpeg copies it to an ADTS stream.
        Make("aac.avi", video + Sine(44100, 550) + "-t 2 -c:a aac", 86018, "adts"),
        Make("mp3.avi", video + Sine(44100, 660) + "-t 2 -c:a libmp3lame", 86017, "data"),
        Make("pcm.avi", video + Sine(48000, 770) + "-t 2 -c:a pcm_s16le", 65536, "data"),
    };
}

std::string AviPcmStereo() {
    // amerge joins two mono tones into one stream, 440 Hz in the first channel and 880 Hz in the
    // second, so swapped channels can be told apart.
    return ddtest::Fixture("demux_pcm_stereo.avi",
                           kFf + Sine(44100, 440) + Sine(44100, 880) +
                               "-t 2 -filter_complex amerge -c:a pcm_s16le {out}");
}

std::string AviVideoOnly() {
    return ddtest::Fixture("demux_video_only.avi", kFf + kVideo + "-t 1 -c:v mjpeg {out}");
}

std::vector<std::uint8_t> FfmpegAudioCopy(const std::string& path, const std::string& raw,
                                          int track) {
    int status = 0;
    const std::string out =
        ddtest::RunOutput(kFf + "-i " + ddtest::Quote(path) + " -map 0:a:" + std::to_string(track) +
                              " -c copy -f " + raw + " -",
                          &status);
    EXPECT_EQ(status, 0) << "ffmpeg could not copy the audio of " << path;
    return std::vector<std::uint8_t>(out.begin(), out.end());
}

std::vector<std::uint8_t> ReadAll(ExternalAudioDemuxer& demuxer, std::uint64_t size) {
    // size must be at least 1, since with 0 no read could count as short.
    std::vector<std::uint8_t> all, buffer(size);
    std::int64_t position = 0;
    // A demuxer that never comes to an end still ends the test.
    const std::uint64_t limit =
        2 * std::uint64_t(std::max<std::int64_t>(demuxer.GetStreamSize(), 0)) + size;
    // A 1000-byte stream read 4096 bytes at a time has a limit of 6096. The stream size is clamped
    // at 0 because a negative one would wrap to a huge unsigned limit.
    while (all.size() <= limit) {
        std::uint64_t got = 0;
        if (!demuxer.ReadBytes(position, buffer.data(), size, &got)) break;
        all.insert(all.end(), buffer.begin(), buffer.begin() + long(got));
        position += std::int64_t(got);
        // When the stream is an exact multiple of size, such as 8192 bytes in reads of 4096, the
        // end shows only on a further read that fails or brings nothing.
        if (got < size) break;
    }
    return all;
}

moxcore::UTF16String U16(const std::string& text) {
    return moxcore::string::UTF8to16(text);
}

double Seconds(const boost::rational<long long>& r) {
    // Both parts become doubles before the division, so 3/2 gives 1.5 and not 1.
    return double(r.numerator()) / double(r.denominator());
}

}  // namespace demuxtest
