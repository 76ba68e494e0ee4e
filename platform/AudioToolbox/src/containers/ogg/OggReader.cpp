#include "containers/ogg/OggReader.h"

#include <algorithm>
#include <cstring>

#include "codecs/CodecInfo.h"
#include "containers/ogg/OggHeaders.h"
#include "containers/ogg/OggLocator.h"

namespace ddat {
namespace {

constexpr AudioFileTypeID kOggTypes[] = {kAudioFileDD_OggType};
// Files up to this size are indexed whole at open: as quick as finding their ends.
constexpr int64_t kWholeIndexBytes = 256 << 10;
// The end of a stream is looked for in steps back from the end of the file.
constexpr int64_t kTailStep = 64 << 10;

bool ProbeOgg(std::span<const uint8_t> p, AudioFileTypeID) {
    return p.size() >= 4 && std::memcmp(p.data(), "OggS", 4) == 0;
}

// What the open finds at the end of the stream: its last two pages with a granule position,
// and whether another logical stream follows (a chained file).
struct OggTail {
    OggPage last;
    OggPage before;
    bool haveLast = false;
    bool haveBefore = false;
    bool chained = false;  // another stream begins after this one
};

// Parses the first audio stream's headers and measures it.
class OggParser {
public:
    explicit OggParser(ByteSource& source) : source_(source), window_(source) {}
    std::unique_ptr<TrackReader> Parse(Refusal* refusal);
    const OggHeaders& Headers() const { return headers_; }

private:
    OSStatus FindFirstStream(OggPage* bos, OggCodec* codec, Refusal* refusal);
    OSStatus FindTail(uint32_t serial, int64_t from, OggTail* tail);
    bool FollowChain(int64_t at, OggLink* link);
    OSStatus Measure(OggLocator& locator, const OggHeaders& h, Refusal* refusal);

    ByteSource& source_;
    ReadWindow window_;
    OggHeaders headers_;
};

class OggContainer final : public SingleTrackContainer {
public:
    OggContainer(std::unique_ptr<TrackReader> track, const OggHeaders& h, int64_t frames)
        : SingleTrackContainer(std::move(track)) {
        viewsFirstPackets_ = true;
        TrackDescription& d = tracks_.front();
        d.id = h.serial;
        d.isDefault = true;
        d.duration = MediaTime{frames, uint32_t(h.format.mSampleRate)};
    }
    const char* Name() const override { return "Ogg"; }
};

OSStatus OggParser::FindFirstStream(OggPage* bos, OggCodec* codec, Refusal* refusal) {
    // Every stream's first page comes before any other page; the first of audio is read.
    bool found = false;
    OggPage page;
    if (OSStatus st = FindOggPage(window_, 0, kOggMaxPageBytes, &page, &found); st != noErr)
        return st;
    if (!found)
        return refusal->Set(kAudioFileInvalidChunkError,
                            "no whole page with a good CRC at the start");
    for (;;) {
        if (!page.First()) break;
        std::span<const uint8_t> first;
        if (OSStatus st = window_.Get(page.Body(), std::min<uint32_t>(page.bodyBytes, 64), &first);
            st != noErr)
            return st;
        const OggCodec c = IdentifyOggStream(first);
        if (c != OggCodec::kNone) {
            *bos = page;
            *codec = c;
            return noErr;
        }
        if (OSStatus st = FindOggPage(window_, page.End(), -1, &page, &found); st != noErr)
            return st;
        if (!found) break;
    }
    return refusal->Set(kAudioFileUnsupportedFileTypeError, "no Vorbis, Opus or FLAC stream");
}

OSStatus OggParser::FindTail(uint32_t serial, int64_t from, OggTail* tail) {
    const int64_t size = source_.Size();
    for (int64_t step = kTailStep;; step *= 4) {
        *tail = OggTail{};
        const int64_t start = std::max(from, size - step);
        bool found = true;
        OggPage page;
        for (int64_t at = start; found;) {
            if (OSStatus st = FindOggPage(window_, at, -1, &page, &found); st != noErr) return st;
            if (!found) break;
            at = page.End();
            // Streams begin only at the start of a file, or of a link of a chained one.
            if (page.First()) tail->chained = true;
            if (page.serial != serial || page.granule == -1 || tail->chained) continue;
            if (tail->haveLast) {
                tail->before = tail->last;
                tail->haveBefore = true;
            }
            tail->last = page;
            tail->haveLast = true;
        }
        if (tail->chained || (tail->haveLast && tail->haveBefore) || start <= from) return noErr;
    }
}

// The next link of a chained file, when its configuration is the first link's.
bool OggParser::FollowChain(int64_t at, OggLink* link) {
    OggPage bos;
    bool found = false;
    if (FindOggPage(window_, at, -1, &bos, &found) != noErr || !found || !bos.First()) return false;
    std::span<const uint8_t> first;
    if (window_.Get(bos.Body(), std::min<uint32_t>(bos.bodyBytes, 64), &first) != noErr)
        return false;
    const OggCodec codec = IdentifyOggStream(first);
    if (codec != headers_.codec) return false;
    OggHeaders next;
    std::string why;
    if (ReadOggHeaders(window_, bos, codec, &next, &why) != noErr) return false;
    // The decoder goes on without a new configuration: it must be the same one.
    if (next.cookie != headers_.cookie) return false;
    link->serial = next.serial;
    link->firstAudioPage = next.firstAudioPage;
    link->skipPieces = next.skipPieces;
    return true;
}

// The stream's length: from its last granule position, or by reading it whole.
OSStatus OggParser::Measure(OggLocator& loc, const OggHeaders& h, Refusal* refusal) {
    OggStreamLayout& layout = loc.Layout();
    const int64_t size = source_.Size();
    // The chain is known before the first page is read: a link may be a page long.
    OggTail tail;
    if (OSStatus st = FindTail(h.serial, h.firstAudioPage, &tail); st != noErr) return st;
    if (tail.chained) {
        loc.SetChain([this](int64_t at, OggLink* link) { return FollowChain(at, link); });
    }
    if (OSStatus st = loc.Begin(); st != noErr) return st;
    // Packet numbers away from the start are estimated from the first packet's length.
    if (h.codec == OggCodec::kOpus && loc.Index().Count() > 0 && loc.Index().At(0).frames > 0)
        layout.nominalFrames = loc.Index().At(0).frames;
    bool whole = size <= kWholeIndexBytes;
    {
        const int64_t lastFrame = tail.haveLast ? tail.last.granule - layout.startGranule : -1;
        // The end is believed when the stream's bytes bear it out: a granule position that
        // jumps far ahead does not say how long the audio is. No codec here takes fewer
        // than a byte for every 1024 frames (FLAC of silence comes nearest).
        const int64_t bytes = size - h.firstAudioPage;
        whole = whole || tail.chained || !tail.haveBefore || lastFrame < loc.StretchEnd() ||
                lastFrame / 1024 > bytes + int64_t(h.format.mSampleRate);
    }
    if (whole) {
        if (OSStatus st = loc.LocateAll(); st != noErr) return st;
        layout.totalFrames = loc.StretchEnd();
    } else {
        // From the page before the last: the packets after it, and how much of the last the
        // final granule position keeps.
        uint32_t skip = 0;
        ForEachPiece(tail.before, [&](const OggPiece& p) { skip += p.ends ? 1 : 0; });
        loc.StartStretch(tail.before.offset, skip, tail.before.granule - layout.startGranule,
                         &tail.before);
        if (OSStatus st = loc.ReadToEnd(); st != noErr) return st;
        layout.totalFrames = loc.StretchEnd();
    }
    if (layout.totalFrames <= 0)
        return refusal->Set(kAudioFileInvalidChunkError, "no whole audio packet");
    return noErr;
}

std::unique_ptr<TrackReader> OggParser::Parse(Refusal* refusal) {
    if (source_.IsSequential()) {
        refusal->Set(kAudioFileUnsupportedDataFormatError, "a stream read in order");
        return nullptr;
    }
    OggPage bos;
    OggCodec codec = OggCodec::kNone;
    if (OSStatus st = FindFirstStream(&bos, &codec, refusal); st != noErr) {
        refusal->status = st;
        return nullptr;
    }
    std::string why;
    if (OSStatus st = ReadOggHeaders(window_, bos, codec, &headers_, &why); st != noErr) {
        refusal->Set(st, why);
        return nullptr;
    }
    const OggHeaders& h = headers_;
    OggStreamLayout layout;
    layout.serial = h.serial;
    layout.firstAudioPage = h.firstAudioPage;
    layout.skipPieces = h.skipPieces;
    layout.sizeBound = h.sizeBound;
    layout.nominalFrames = std::max<uint32_t>(h.nominalFrames, 1);
    layout.maxGapFrames = int64_t(h.format.mSampleRate) * 60;
    if (!layout.frames.Start(h.format, h.cookie)) {
        refusal->Set(kAudioFileUnsupportedDataFormatError, "packets whose length is unknown");
        return nullptr;
    }
    auto locator = std::make_unique<OggLocator>(source_, std::move(layout));
    if (OSStatus st = Measure(*locator, h, refusal); st != noErr) {
        refusal->status = st;  // a failed read says nothing more
        return nullptr;
    }
    StreamInfo info;
    info.fileType = kAudioFileDD_OggType;
    info.format = h.format;
    info.magicCookie = h.cookie;
    info.dataOffset = h.firstAudioPage;
    const OggStreamLayout& l = locator->Layout();
    // Priming: Opus's pre-skip, and frames the first granule position puts before the start.
    const int64_t priming = int64_t(h.preSkip) + std::max<int64_t>(0, -l.firstGranule);
    const int64_t remainder = std::clamp<int64_t>(l.endTrim, 0, l.totalFrames);
    const int64_t valid = std::max<int64_t>(0, l.totalFrames - priming - remainder);
    info.packetTable =
        AudioFilePacketTableInfo{valid, int32_t(std::min<int64_t>(priming, INT32_MAX)),
                                 int32_t(std::min<int64_t>(remainder, INT32_MAX))};
    if (h.codec == OggCodec::kOpus)
        info.prerollPackets = int32_t(OpusPrerollPackets(l.nominalFrames));
    return std::make_unique<TrackReader>(source_, std::move(info), std::move(locator));
}

std::unique_ptr<Container> OpenOgg(ByteSource& source, std::span<const uint8_t>, AudioFileTypeID,
                                   Refusal* refusal) {
    OggParser parser(source);
    std::unique_ptr<TrackReader> track = parser.Parse(refusal);
    if (!track) return nullptr;
    const int64_t frames = track->Info().packetTable->mNumberValidFrames;
    return std::make_unique<OggContainer>(std::move(track), parser.Headers(), frames);
}

}  // namespace

const ContainerKind kOggKind{"Ogg", kOggTypes, ProbeOgg, OpenOgg};

}  // namespace ddat
