// The localiser and the placeholder fill of ZString.
#include "host/moxcore/Localizer.h"

#include <gtest/gtest.h>

namespace {

using moxcore::ZString;
using moxcore::config::Localizer;
using moxcore::string::UTF16toStdString;

// Each call goes through the shared Localizer::Get() instance, so a translation installed earlier
// in the process affects the result. The text comes back as UTF-8 to compare with plain literals.
std::string Look(const char* key) {
    return UTF16toStdString(Localizer::Get().GetString(key));
}

TEST(Localizer, GivesTheEnglishTextWithLineBreaks) {
    // The key carries its own fallback: with no translation installed, the text after the '=' is
    // returned.
    EXPECT_EQ(Look("$$$/appleaudiotoolbox/kATError_AudioFileOpenURL=Apple AudioToolbox cannot "
                   "open the specified file."),
              "Apple AudioToolbox cannot open the specified file.");
    EXPECT_EQ(Look("$$$/appleaudiotoolbox/ErrorNumber=#{endl}Error Code: @0"), "\nError Code: @0");
    // Complete #{endl} marks turn into line breaks one by one; a mark without its closing brace
    // stays as literal text.
    EXPECT_EQ(Look("$$$/x/y=a#{endl}#{endl}b#{endl"), "a\n\nb#{endl");
    // Only the first '=' separates key and text, so later ones belong to the text.
    EXPECT_EQ(Look("$$$/x/y=two=signs"), "two=signs");
    EXPECT_EQ(Look("$$$/x/empty="), "");
    EXPECT_EQ(Look("no equals sign"), "no equals sign");
    EXPECT_EQ(Look("$$$/x/utf8=Caf\xC3\xA9"), "Caf\xC3\xA9");
}

TEST(Localizer, UsesATranslationWhenTheHostInstallsOne) {
    const char* key = "$$$/appleaudiotoolbox/Error4CC=#{endl}Error Code: '@0'";
    // The translation is registered under the part before the '=', and its own #{endl} is expanded
    // too.
    Localizer::Get().SetTranslation("$$$/appleaudiotoolbox/Error4CC", u"#{endl}Fehlercode: '@0'");
    EXPECT_EQ(Look(key), "\nFehlercode: '@0'");
    EXPECT_EQ(UTF16toStdString(ZString(key, u"wht?")), "\nFehlercode: 'wht?'");
    // An empty translation brings the English fallback back. It also keeps the German text from
    // reaching later tests, since the instance is shared.
    Localizer::Get().SetTranslation("$$$/appleaudiotoolbox/Error4CC", u"");
    EXPECT_EQ(Look(key), "\nError Code: '@0'");
}

TEST(ZString, FillsPlaceholders) {
    EXPECT_EQ(UTF16toStdString(ZString("$$$/appleaudiotoolbox/UnnamedFileType=(Unnamed File "
                                       "Type: '@0', 0x@1)",
                                       u"abcd", u"61626364")),
              "(Unnamed File Type: 'abcd', 0x61626364)");
    // Arguments count from zero: @9 takes the tenth (9), @8 the ninth (8) and @0 the first (0).
    // The empty ones only hold their positions.
    EXPECT_EQ(UTF16toStdString(
                  ZString("$$$/x/y=@9@8@0", u"0", u"", u"", u"", u"", u"", u"", u"", u"8", u"9")),
              "980");
    EXPECT_EQ(UTF16toStdString(ZString("$$$/x/y=[@0]")), "[]");
}

}  // namespace
