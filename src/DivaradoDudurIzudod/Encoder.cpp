// The Encoder's own half: the temporary file's name and life, and the read-back of what each
// write added to it. The platform half is in EncoderPlatform.cpp.
#include "DivaradoDudurIzudod/Encoder.h"

#include <algorithm>

#include "DivaradoDudurIzudod/Engine/EncoderEngine.h"
#include "host/Orv/PathUtils.h"
#include "host/moxcore/Guid.h"

namespace DivaradoDudurIzudod {

Encoder::Encoder() {
    OS_Init();
}

Encoder::~Encoder() {
    OS_Terminate();
    if (tempFile.IsOpen()) tempFile.Close();
    if (!tempPath.empty()) Orv::File::Delete(tempPath);
}

bool Encoder::Initialize(int format, int bitRateMode, int channelCount, int sampleRate, int bitRate,
                         int quality, int bytesPerSample) {
    tempFileMode = true;
    const ExtensionSet extensions = GetSupportedExtensions(format);
    if (extensions.empty()) return false;
    moxcore::UTF16String path = Orv::PathUtils::GetTempDirectory();
    path.append(Orv::PathUtils::GetPathSeparator());
    path.append(moxcore::utility::Guid::CreateUnique().AsString());
    path.push_back(u'.');
    path.append(moxcore::string::UTF8to16(*extensions.begin()));
    // A file from an earlier call would otherwise be left behind.
    DiscardTemporaryFile();
    tempPath = std::move(path);
    if (Initialize(tempPath, format, bitRateMode, channelCount, sampleRate, bitRate, quality,
                   bytesPerSample))
        return true;
    // Nothing of a refused encoding stays: the path form has removed the file if it made one,
    // and writes fail until an Initialize succeeds.
    return false;
}

bool Encoder::GetEncodedBuffer(const char* data, std::uint32_t size, ByteVector& out) {
    if (!tempFileMode) return false;
    if (!tempFile.IsOpen() &&
        Orv::Failed(Orv::File::Open(tempPath, Orv::kAccess_Read, tempFile, true)))
        return false;
    if (!engine) return false;
    if (size == 0 && engine->closingBytesDue) {
        // What closing wrote: the host would otherwise lose the stream's last blocks.
        engine->closingBytesDue = false;
        return ReadBack(engine->readBackEnd, out);
    }
    const std::uint64_t before = tempFile.SizeOnDisk();
    if (!WriteSampleBytes(data, size)) return false;
    return ReadBack(before, out);
}

bool Encoder::ReadBack(std::uint64_t from, ByteVector& out) {
    const std::uint64_t after = tempFile.SizeOnDisk();
    if (engine) engine->readBackEnd = after;
    const std::uint64_t grown = after > from ? after - from : 0;
    out.resize(static_cast<std::size_t>(grown));
    if (Orv::Failed(tempFile.SetFilePointer(static_cast<std::int64_t>(from), Orv::kSeek_Begin)))
        return false;
    std::size_t got = 0;
    while (got < out.size()) {
        const std::uint32_t ask =
            static_cast<std::uint32_t>(std::min<std::size_t>(out.size() - got, 1u << 30));
        std::uint32_t read = 0;
        // A failed read would hand back less than the file holds as if it were all.
        if (Orv::Failed(tempFile.Read(out.data() + got, ask, read))) {
            out.resize(got);
            return false;
        }
        if (read == 0) break;
        got += read;
    }
    out.resize(got);
    return true;
}

void Encoder::Terminate() {
    OS_Terminate();
    if (tempFile.IsOpen()) tempFile.Close();
    // The path stays, so that the destructor tries once more.
    if (!tempPath.empty()) Orv::File::Delete(tempPath);
}

void Encoder::DiscardTemporaryFile() {
    if (tempFile.IsOpen()) tempFile.Close();
    if (tempPath.empty()) return;
    if (engine) {
        appleaudiotoolbox::ATError ignored;
        engine->CloseOutputFile(ignored);
    }
    Orv::File::Delete(tempPath);
    tempPath.clear();
    if (engine) {
        engine->readBackEnd = 0;
        engine->closingBytesDue = false;
    }
}

}  // namespace DivaradoDudurIzudod
