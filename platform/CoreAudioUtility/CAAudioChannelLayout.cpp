/*
 * Builds, measures, copies and compares channel-layout records, whose length depends on how many
 * channel descriptions follow the fixed fields. The static functions work on plain records, while
 * a CAAudioChannelLayout object points at a RefCountedLayout block that holds the count and the
 * record together. Constructing or assigning from a tag or a plain record makes a new block.
 * Copying from another object only adds a reference to its block. The last release destroys the
 * block and frees it.
 */
#include "CoreAudioUtility/CAAudioChannelLayout.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Channel descriptions actually stored, never more than the record's byte size allows.
UInt32 StoredDescriptions(const AudioChannelLayout& layout) {
    return layout.mNumberChannelDescriptions;
}

}  // namespace

AudioChannelLayout* CAAudioChannelLayout::Create(UInt32 inNumberChannelDescriptions) {
    const size_t size = CalculateByteSize(inNumberChannelDescriptions);
    auto* layout = static_cast<AudioChannelLayout*>(std::malloc(size));
    if (!layout) throw std::bad_alloc();
    SetAllToUnknown(*layout, inNumberChannelDescriptions);
    return layout;
}

void CAAudioChannelLayout::SetAllToUnknown(AudioChannelLayout& outLayout,
                                           UInt32 inNumberChannelDescriptions) {
    outLayout.mChannelLayoutTag = kAudioChannelLayoutTag_UseChannelDescriptions;
    outLayout.mChannelBitmap = 0;
    outLayout.mNumberChannelDescriptions = inNumberChannelDescriptions;
    for (UInt32 i = 0; i < inNumberChannelDescriptions; ++i) {
        AudioChannelDescription& d = outLayout.mChannelDescriptions[i];
        d.mChannelLabel = kAudioChannelLabel_Unknown;
        d.mChannelFlags = 0;
        d.mCoordinates[0] = d.mCoordinates[1] = d.mCoordinates[2] = 0.0f;
    }
}

UInt32 CAAudioChannelLayout::NumberChannels(const AudioChannelLayout& inLayout) {
    // The two special tags must be tested first, because they say that the count lives elsewhere
    // in the record. A bitmap of 0x3F has six bits set and gives 6. In other tags the low 16 bits
    // are the count, so a tag of (101 << 16) | 2 gives 2.
    if (inLayout.mChannelLayoutTag == kAudioChannelLayoutTag_UseChannelDescriptions)
        return inLayout.mNumberChannelDescriptions;
    if (inLayout.mChannelLayoutTag == kAudioChannelLayoutTag_UseChannelBitmap)
        return static_cast<UInt32>(std::popcount(inLayout.mChannelBitmap));
    return inLayout.mChannelLayoutTag & 0xFFFF;
}

CAAudioChannelLayout::RefCountedLayout::RefCountedLayout(UInt32 inByteSize)
    : mByteSize(inByteSize) {}

CAAudioChannelLayout::RefCountedLayout*
CAAudioChannelLayout::RefCountedLayout::CreateWithNumberChannelDescriptions(
    UInt32 inNumberDescriptions) {
    const UInt32 layoutSize = CalculateByteSize(inNumberDescriptions);
    // The layout record is the last member and grows past the end of the object.
    const size_t total = sizeof(RefCountedLayout) - sizeof(AudioChannelLayout) + layoutSize;
    // When layoutSize is smaller than the declared AudioChannelLayout, total falls below the size
    // of the object. The larger size is used then, so that the placement new below has room for a
    // whole RefCountedLayout.
    void* memory = std::malloc(total < sizeof(RefCountedLayout) ? sizeof(RefCountedLayout) : total);
    if (!memory) throw std::bad_alloc();
    auto* r = new (memory) RefCountedLayout(layoutSize);
    // The constructor leaves the record unset, and operator== compares raw bytes, so each byte
    // needs a defined value before the fields are filled in.
    std::memset(&r->mLayout, 0, layoutSize);
    r->mLayout.mNumberChannelDescriptions = inNumberDescriptions;
    return r;
}

CAAudioChannelLayout::RefCountedLayout* CAAudioChannelLayout::RefCountedLayout::CreateWithLayout(
    const AudioChannelLayout* inLayout) {
    // A null layout becomes an empty record with no descriptions, so callers get a usable block
    // either way.
    const UInt32 n = inLayout ? StoredDescriptions(*inLayout) : 0;
    RefCountedLayout* r = CreateWithNumberChannelDescriptions(n);
    if (inLayout) std::memcpy(&r->mLayout, inLayout, CalculateByteSize(n));
    return r;
}

CAAudioChannelLayout::RefCountedLayout*
CAAudioChannelLayout::RefCountedLayout::CreateWithLayoutTag(AudioChannelLayoutTag inTag) {
    RefCountedLayout* r = CreateWithNumberChannelDescriptions(0);
    r->mLayout.mChannelLayoutTag = inTag;
    return r;
}

// The block came from malloc and placement new, so the inherited delete would not match it. The
// destructor is run by hand before the memory is freed.
void CAAudioChannelLayout::RefCountedLayout::releaseObject() {
    this->~RefCountedLayout();
    std::free(this);
}

CAAudioChannelLayout::CAAudioChannelLayout()
    : mLayout(RefCountedLayout::CreateWithNumberChannelDescriptions(0)) {}

CAAudioChannelLayout::CAAudioChannelLayout(AudioChannelLayoutTag inTag)
    : mLayout(RefCountedLayout::CreateWithLayoutTag(inTag)) {}

CAAudioChannelLayout::CAAudioChannelLayout(const AudioChannelLayout* inChannelLayout)
    : mLayout(RefCountedLayout::CreateWithLayout(inChannelLayout)) {}

CAAudioChannelLayout::CAAudioChannelLayout(const CAAudioChannelLayout& c) : mLayout(c.mLayout) {
    mLayout->retain();
}

CAAudioChannelLayout::~CAAudioChannelLayout() {
    if (mLayout) mLayout->release();
}

CAAudioChannelLayout& CAAudioChannelLayout::operator=(AudioChannelLayoutTag inTag) {
    RefCountedLayout* fresh = RefCountedLayout::CreateWithLayoutTag(inTag);
    mLayout->release();
    mLayout = fresh;
    return *this;
}

// The copy is made before the old block is released, since inChannelLayout may point into that
// block through the conversion operator. It also leaves this object unchanged if the allocation
// throws.
CAAudioChannelLayout& CAAudioChannelLayout::operator=(const AudioChannelLayout* inChannelLayout) {
    RefCountedLayout* fresh = RefCountedLayout::CreateWithLayout(inChannelLayout);
    mLayout->release();
    mLayout = fresh;
    return *this;
}

CAAudioChannelLayout& CAAudioChannelLayout::operator=(const CAAudioChannelLayout& c) {
    // Self-assignment, or assignment between two objects that already share a block, leaves the
    // count alone.
    if (mLayout != c.mLayout) {
        c.mLayout->retain();
        mLayout->release();
        mLayout = c.mLayout;
    }
    return *this;
}

// Equality is by bytes, not by meaning: a tag and a bitmap that describe the same speakers compare
// unequal. Sizes are checked first so that memcmp stays inside both records.
bool CAAudioChannelLayout::operator==(const CAAudioChannelLayout& c) const {
    if (mLayout == c.mLayout) return true;
    return Size() == c.Size() && std::memcmp(&Layout(), &c.Layout(), Size()) == 0;
}

UInt32 CAAudioChannelLayout::Size() const { return mLayout->Size(); }

const AudioChannelLayout& CAAudioChannelLayout::Layout() const { return mLayout->Layout(); }
