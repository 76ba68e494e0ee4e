/*
 * Checks the CoreFoundation calls for URLs, strings, arrays and reference counts. Strings go in as
 * UTF-8 and are compared as UTF-16 units through one helper. The ownership tests take the count of
 * live objects first and expect the same count after their last release, so an object leaked or
 * released in between shows up there.
 */
#include <CoreFoundation/CoreFoundation.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Copies the string out as UTF-16 code units. The length is in units too, so a character outside
// the BMP fills two elements.
std::u16string Chars(CFStringRef s) {
    std::u16string out(static_cast<size_t>(CFStringGetLength(s)), u'\0');
    CFStringGetCharacters(s, CFRangeMake(0, CFStringGetLength(s)),
                          reinterpret_cast<UniChar*>(out.data()));
    return out;
}

TEST(CoreFoundation, UrlKeepsThePathBytes) {
    // The space and the accented letters would be percent-escaped in a URL, yet the path must come
    // back byte for byte.
    const char* path = "/tmp/some dir/\xC3\xA9t\xC3\xA9.wav";
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(
        kCFAllocatorDefault, reinterpret_cast<const UInt8*>(path),
        static_cast<CFIndex>(std::strlen(path)), false);
    ASSERT_NE(url, nullptr);
    UInt8 buf[256];
    ASSERT_TRUE(CFURLGetFileSystemRepresentation(url, true, buf, sizeof buf));
    EXPECT_STREQ(reinterpret_cast<char*>(buf), path);
    // The path does not fit in 5 bytes: the call must fail, not hand back a shortened path.
    EXPECT_FALSE(CFURLGetFileSystemRepresentation(url, true, buf, 5));
    CFRelease(url);
}

TEST(CoreFoundation, StringRoundTripsAllOfUnicode) {
    // A, e-acute, CJK, and a character outside the BMP (a surrogate pair in UTF-16).
    const char* text = "A\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x8E\xB5";
    CFStringRef s = CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingUTF8);
    ASSERT_NE(s, nullptr);
    // Four characters, but five units: 1 + 1 + 1 + 2 for the surrogate pair.
    EXPECT_EQ(CFStringGetLength(s), 5);
    EXPECT_EQ(Chars(s), u"A\u00E9\u4E2D\U0001F3B5");
    EXPECT_STREQ(CFStringGetCStringPtr(s, kCFStringEncodingUTF8), text);

    // An upper bound worked out from the length alone. The text itself needs 1 + 2 + 3 + 4 = 10
    // bytes, which arrives in used, while the call returns the 5 units it converted.
    const CFIndex max = CFStringGetMaximumSizeForEncoding(CFStringGetLength(s),
                                                          kCFStringEncodingUTF8);
    std::vector<UInt8> bytes(static_cast<size_t>(max));
    CFIndex used = 0;
    EXPECT_EQ(CFStringGetBytes(s, CFRangeMake(0, CFStringGetLength(s)), kCFStringEncodingUTF8, 0,
                               false, bytes.data(), max, &used),
              5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes.data()), static_cast<size_t>(used)), text);
    EXPECT_EQ(CFStringConvertNSStringEncodingToEncoding(4), kCFStringEncodingUTF8);
    CFRelease(s);
}

TEST(CoreFoundation, InvalidUtf8BecomesReplacementCharacters) {
    const UInt8 bad[] = {'a', 0xC3, 'b', 0xFF, 0xED, 0xA0, 0x80};  // truncated, invalid, surrogate
    CFStringRef s = CFStringCreateWithBytes(nullptr, bad, sizeof bad, kCFStringEncodingUTF8, false);
    ASSERT_NE(s, nullptr);
    std::u16string c = Chars(s);
    // The lead byte 0xC3 lacks its continuation byte and becomes one replacement; the 'b' after it
    // must not be swallowed.
    EXPECT_EQ(c.substr(0, 3), u"a\uFFFDb");
    // How many replacements the last four bytes give is left open; only their value is checked.
    for (size_t i = 3; i < c.size(); ++i) EXPECT_EQ(c[i], u'\uFFFD');
    CFRelease(s);
}

TEST(CoreFoundation, ArrayRetainsItsValues) {
    const CFIndex before = CFDebugLiveObjectCount();
    CFStringRef a = CFStringCreateWithCString(nullptr, "aac", kCFStringEncodingUTF8);
    CFStringRef b = CFStringCreateWithCString(nullptr, "adts", kCFStringEncodingUTF8);
    const void* values[] = {a, b};
    CFArrayRef array = CFArrayCreate(nullptr, values, 2, &kCFTypeArrayCallBacks);
    // One reference from the create call, one taken by the array.
    EXPECT_EQ(CFGetRetainCount(a), 2);
    // From here the array holds the only references, so reading "adts" below shows that it kept
    // its values alive.
    CFRelease(a);
    CFRelease(b);
    ASSERT_EQ(CFArrayGetCount(array), 2);
    EXPECT_EQ(Chars(static_cast<CFStringRef>(CFArrayGetValueAtIndex(array, 1))), u"adts");
    // One past the end gives null.
    EXPECT_EQ(CFArrayGetValueAtIndex(array, 2), nullptr);
    CFRelease(array);
    EXPECT_EQ(CFDebugLiveObjectCount(), before);
}

TEST(CoreFoundation, ReferenceCountsAreThreadSafe) {
    const CFIndex before = CFDebugLiveObjectCount();
    CFStringRef s = CFStringCreateWithCString(nullptr, "shared", kCFStringEncodingUTF8);
    std::vector<std::thread> threads;
    // The pairs are balanced and the test keeps its own reference, so the count cannot properly
    // reach zero here. An update lost among the 80000 pairs would leave a count other than 1 or
    // free the string early.
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([s] {
            for (int i = 0; i < 10000; ++i) {
                CFRetain(s);
                CFRelease(s);
            }
        });
    }
    // The count means something only once the threads are done with the string.
    for (auto& t : threads) t.join();
    EXPECT_EQ(CFGetRetainCount(s), 1);
    CFRelease(s);
    EXPECT_EQ(CFDebugLiveObjectCount(), before);
}

}  // namespace
