// The container kinds AudioFile knows, recognition by content, and what every kind's track
// goes through once opened.
#include "audiofile/ContainerRegistry.h"

#include <algorithm>
#include <vector>

#include "containers/aiff/AiffReader.h"
#include "containers/caf/CafReader.h"
#include "containers/es/EsReader.h"
#include "containers/mkv/MkvReader.h"
#include "containers/mp4/Mp4Reader.h"
#include "containers/mxf/MxfReader.h"
#include "containers/next/NextReader.h"
#include "containers/ogg/OggReader.h"
#include "containers/shared/CompressedStream.h"
#include "containers/w64/W64Reader.h"
#include "containers/wave/WaveReader.h"
#include "formats/Recognise.h"

namespace ddat {
namespace {

// Probe order. Kinds with a strong signature come first; elementary streams, whose
// recognition needs several frames in a row, go last.
const ContainerKind* const kContainerKinds[] = {
    &kWaveKind, &kAiffKind, &kCafKind, &kW64Kind, &kNextKind,
    &kMp4Kind,  &kMkvKind,  &kOggKind, &kMxfKind, &kElementaryStreamKind,
};

bool Answers(const ContainerKind& kind, AudioFileTypeID type) {
    return std::find(kind.fileTypes.begin(), kind.fileTypes.end(), type) != kind.fileTypes.end();
}

// The refusal's line, prefixed with who refused (an empty name: the line names itself).
std::string Reason(const ContainerKind& kind, const Refusal& r) {
    if (r.why.empty()) return {};
    const char* who = r.who ? r.who : kind.name;
    return *who ? std::string(who) + ": " + r.why : r.why;
}

bool IsCompressed(AudioFormatID id) {
    return id != kAudioFormatLinearPCM && id != kAudioFormatALaw && id != kAudioFormatULaw;
}

// How the decoder sees the first packets settles what the container could not say: the
// channel count where only the payload gives it, the AAC layers, the decoded channel order.
OSStatus DescribeThroughDecoder(Container& c, TrackReader& t, Refusal* r) {
    StreamInfo& info = t.Info();
    std::vector<uint8_t> storage;
    std::vector<PacketBytes> first;
    if (OSStatus st = c.FirstPackets(t, &storage, &first); st != noErr) return st;
    if (OSStatus st = c.FromFirstPackets(t, first, r); st != noErr) return st;
    const DecoderView view = ViewThroughDecoder(info.format, info.magicCookie, first);
    // Nothing but concealment would come out: the decoder's own complaint.
    if (view.noneDecoded)
        return r->Set(kAudioCodecBadDataError, "none of the first packets decodes", c.Name());
    AudioStreamBasicDescription& f = info.format;
    // ADTS with a program config element names its channels only in the payload.
    if (f.mChannelsPerFrame == 0 && view.decoded) f.mChannelsPerFrame = view.channels;
    if (f.mChannelsPerFrame == 0 || !(f.mSampleRate > 0))
        return r->Set(kAudioFileUnsupportedDataFormatError,
                      "a stream of " + std::to_string(f.mChannelsPerFrame) + " channels at " +
                          RateText(f.mSampleRate) + " Hz",
                      c.Name());
    c.WithView(t, view);
    const uint32_t coreChannels = f.mChannelsPerFrame;
    DescribeAacLayers(info, view);
    SettleChannelLayout(
        info, view,
        info.formatList.empty() ? coreChannels : info.formatList.front().mASBD.mChannelsPerFrame);
    return noErr;
}

}  // namespace

std::span<const ContainerKind* const> ContainerKinds() {
    return kContainerKinds;
}

OpenedContainer RecogniseContainer(ByteSource& source, AudioFileTypeID hint, OSStatus* status,
                                   std::string* reason) {
    std::vector<uint8_t> prefix(kOpenPrefixBytes);
    uint32_t got = 0;
    OSStatus st = source.Read(0, kOpenPrefixBytes, prefix.data(), &got);
    if (st != noErr) {
        *status = st;
        return {};
    }
    prefix.resize(got);

    // The hinted kinds first, then the rest in their usual order.
    std::vector<const ContainerKind*> order;
    for (const ContainerKind* k : kContainerKinds)
        if (hint != 0 && Answers(*k, hint)) order.push_back(k);
    for (const ContainerKind* k : kContainerKinds)
        if (std::find(order.begin(), order.end(), k) == order.end()) order.push_back(k);

    for (const ContainerKind* k : order) {
        if (!k->probe(prefix, hint)) continue;
        Refusal refusal;
        OpenedContainer opened{k, k->open(source, prefix, hint, &refusal)};
        if (!opened.container) {
            *status = refusal.status != noErr ? refusal.status : kAudioFileUnsupportedFileTypeError;
            *reason = Reason(*k, refusal);
        }
        return opened;
    }
    *status = kAudioFileUnsupportedFileTypeError;
    *reason = UnrecognisedReason(prefix.data(), prefix.size(), got < kOpenPrefixBytes);
    return {};
}

std::unique_ptr<TrackReader> OpenContainerTrack(const OpenedContainer& opened, size_t i,
                                                OSStatus* status, std::string* reason) {
    Container& c = *opened.container;
    Refusal refusal;
    std::unique_ptr<TrackReader> track = c.OpenTrack(i, &refusal);
    if (!refusal.who) refusal.who = c.Name();
    OSStatus st = refusal.status;
    if (track) {
        st = noErr;
        if (c.ViewsFirstPackets() && IsCompressed(track->Info().format.mFormatID))
            st = DescribeThroughDecoder(c, *track, &refusal);
        if (st == noErr) {
            c.Described(*track);
            st = track->CheckStream(&refusal.why);
        }
    }
    if (st == noErr) return track;
    *status = st;
    *reason = Reason(*opened.kind, refusal);
    return nullptr;
}

std::unique_ptr<TrackReader> OpenContainer(ByteSource& source, AudioFileTypeID hint,
                                           OSStatus* status, std::string* reason,
                                           OpenedContainer* out) {
    OpenedContainer opened = RecogniseContainer(source, hint, status, reason);
    if (!opened.container) return nullptr;
    std::unique_ptr<TrackReader> track =
        OpenContainerTrack(opened, opened.container->DefaultTrack(), status, reason);
    if (track && out) *out = std::move(opened);
    return track;
}

}  // namespace ddat
