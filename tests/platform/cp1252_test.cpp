#include "platform/Cp1252.h"

#include <gtest/gtest.h>

#include <string>

namespace vertek::platform {
namespace {

TEST(Cp1252, EveryByteSurvivesARoundTrip) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    const std::string utf8 = cp1252ToUtf8(all);
    EXPECT_EQ(utf8ToCp1252(utf8), all);
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(utf8ToCp1252(cp1252ToUtf8(one)), one) << "byte " << b;
    }
}

TEST(Cp1252, DecodesKnownCharacters) {
    struct Case {
        std::string bytes;
        std::string utf8;
    };
    const Case cases[] = {
        {"abc", "abc"},
        {"\x80", "\u20AC"},        // euro sign
        {"\x9F", "\u0178"},        // Y with diaeresis
        {"Ma\xEDz", "Ma\u00EDz"},  // Maíz
        {"\xD1", "\u00D1"},        // Ñ
        {"\x81", "\u0081"},        // undefined bytes keep their value
        {"\x8D\x8F\x90\x9D", "\u008D\u008F\u0090\u009D"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cp1252ToUtf8(c.bytes), c.utf8);
        EXPECT_EQ(utf8ToCp1252(c.utf8), c.bytes);
    }
}

TEST(Cp1252, UnrepresentableAndMalformedBecomeQuestionMarks) {
    EXPECT_EQ(utf8ToCp1252("\u4E2D"), "?");          // no Windows-1252 form
    EXPECT_EQ(utf8ToCp1252("\U0001F600x"), "?x");    // outside the BMP
    EXPECT_EQ(utf8ToCp1252("a\xC3"), "a?");          // truncated sequence
    EXPECT_EQ(utf8ToCp1252("\xC0\xAF"), "??");       // overlong encoding
    EXPECT_EQ(utf8ToCp1252("\xED\xA0\x80"), "???");  // surrogate
    EXPECT_EQ(utf8ToCp1252("\xFF"), "?");
}

}  // namespace
}  // namespace vertek::platform
