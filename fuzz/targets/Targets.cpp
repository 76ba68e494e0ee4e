/*
 * Holds the table that maps target names to functions, and the scratch folder the targets write
 * to. The templates turn a type hint or file extension into a plain function of the TargetFunction
 * signature, so that one body serves many entries.
 */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <AudioToolbox/AudioFile.h>
#include <AudioToolbox/CoreAudioTypes.h>

#include "FuzzTargets.h"

namespace ddfuzz {

namespace {

template <std::uint32_t kHint>
int WithHint(const std::uint8_t* data, std::size_t size) {
    return AudioFileOverCallbacks(data, size, kHint);
}

template <const char* kExtension>
int WithExtension(const std::uint8_t* data, std::size_t size) {
    return DecoderOnFile(data, size, kExtension);
}

// Named arrays, because a string literal can't be a template argument for WithExtension.
constexpr char kWav[] = ".wav";
constexpr char kMp3[] = ".mp3";
constexpr char kTs[] = ".ts";
constexpr char kM2ts[] = ".m2ts";
constexpr char kAvi[] = ".avi";
constexpr char kM4a[] = ".m4a";
constexpr char kMxf[] = ".mxf";

}  // namespace

const std::vector<Target>& Targets() {
    // Built on the first call and kept until exit, so the pointers FindTarget returns into it stay
    // valid.
    static const std::vector<Target> targets = {
        {"audiofile_nohint", WithHint<0>},
        {"audiofile_wave", WithHint<kAudioFileWAVEType>},
        {"audiofile_aiff", WithHint<kAudioFileAIFFType>},
        {"audiofile_caf", WithHint<kAudioFileCAFType>},
        {"audiofile_m4a", WithHint<kAudioFileM4AType>},
        {"audiofile_adts", WithHint<kAudioFileAAC_ADTSType>},
        {"audiofile_mp3", WithHint<kAudioFileMP3Type>},
        {"audiofile_ac3", WithHint<kAudioFileAC3Type>},
        {"audiofile_amr", WithHint<kAudioFileAMRType>},
        {"audiofile_flac", WithHint<kAudioFileFLACType>},
        {"mcdemux", McDemux},
        {"playlist", Playlist},
        {"avi", Avi},
        {"decoder_wav", WithExtension<kWav>},
        {"decoder_mp3", WithExtension<kMp3>},
        {"decoder_ts", WithExtension<kTs>},
        {"decoder_m2ts", WithExtension<kM2ts>},
        {"decoder_avi", WithExtension<kAvi>},
        {"decoder_m4a", WithExtension<kM4a>},
        {"decoder_mxf", WithExtension<kMxf>},
    };
    return targets;
}

const Target* FindTarget(const std::string& name) {
    for (const Target& t : Targets())
        if (name == t.name) return &t;
    return nullptr;
}

const std::string& ScratchDir() {
    static const std::string dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "ddfuzz-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so pattern then holds the real path.
        if (!mkdtemp(pattern.data())) std::abort();
        // The exit handler must be a plain function pointer and so can't capture; it reaches the
        // path through this static. Being constructed before the handler is registered, made is
        // destroyed only after the handler has run.
        static std::string made = pattern;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(made, ignored);
        });
        return pattern;
    }();
    return dir;
}

// Replaces a file of the same name. Folders within name must exist already, or the open fails and
// aborts the process.
std::string WriteScratchFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
    const std::string path = ScratchDir() + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    return path;
}

}  // namespace ddfuzz
