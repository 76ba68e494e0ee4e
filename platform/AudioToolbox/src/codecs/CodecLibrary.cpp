/*
 * Both functions ask the loader for the codec library; one turns the answer into a status, the
 * other into a reason.
 */
#include "codecs/CodecLibrary.h"

#include "avloader/AvLoader.h"

namespace ddat {

OSStatus CodecLibraryStatus() {
    return ddav::Require(ddav::Library::kCodec) ? OSStatus(noErr)
                                                : OSStatus(kAudio_DD_CodecLibraryMissingError);
}

std::string CodecLibraryFailure() {
    std::string why;
    if (ddav::Require(ddav::Library::kCodec, &why)) return {};
    return why;
}

}  // namespace ddat
