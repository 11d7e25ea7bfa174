#include "platform/Utf16.h"

#include <gtest/gtest.h>

namespace vertek::platform {
namespace {

TEST(Utf16, RoundTripsEveryPlane) {
    // ASCII, Latin-1 letters, a BMP symbol, and a character beyond the BMP (a surrogate pair).
    const std::string text = "Señale la ubicación €\xF0\x9F\x90\x84";
    const std::u16string wide = Utf8ToUtf16(text);
    EXPECT_EQ(wide, u"Señale la ubicación €\U0001F404");
    EXPECT_EQ(Utf16ToUtf8(wide), text);
}

TEST(Utf16, MalformedInputBecomesReplacementCharacters) {
    struct Case {
        std::string utf8;
        std::u16string expected;
    };
    const Case cases[] = {
        {"a\xFF"
         "b",
         u"a\uFFFDb"},                            // a byte that starts nothing
        {"\xC3", u"\uFFFD"},                      // cut short
        {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong form
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8ToUtf16(c.utf8), c.expected) << c.utf8;

    EXPECT_EQ(Utf16ToUtf8(std::u16string{u'x', char16_t(0xD800)}), "x\xEF\xBF\xBD");
    EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t(0xDC00), u'y'}), "\xEF\xBF\xBDy");
}

}  // namespace
}  // namespace vertek::platform
