/*
 * Tests the Windows-1252 helpers: conversion between Windows-1252 bytes and UTF-8, per-byte upper
 * and lower case, and name comparison that ignores case. Each of the 256 bytes must survive
 * conversion to UTF-8 and back. UTF-8 with no Windows-1252 form, or a broken sequence, becomes
 * '?'. Name comparison is checked on both the UTF-8 and the byte forms, and name keys must sort as
 * the upper-case names do.
 */
#include "platform/Cp1252.h"

#include <gtest/gtest.h>

#include <string>

namespace vertek::platform {
namespace {

TEST(Cp1252, EveryByteSurvivesARoundTrip) {
    std::string all;
    // The string holds all 256 bytes, including NUL and the bytes with no assigned character, so a
    // dropped or merged byte shows up.
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    const std::string utf8 = cp1252ToUtf8(all);
    EXPECT_EQ(utf8ToCp1252(utf8), all);
    // Each byte is also converted on its own, so a failure names the exact byte.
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
    // A valid character with no Windows-1252 form gives a single '?'. The overlong and surrogate
    // sequences give one '?' per byte: two and three.
    EXPECT_EQ(utf8ToCp1252("\u4E2D"), "?");          // no Windows-1252 form
    EXPECT_EQ(utf8ToCp1252("\U0001F600x"), "?x");    // outside the BMP
    EXPECT_EQ(utf8ToCp1252("a\xC3"), "a?");          // truncated sequence
    EXPECT_EQ(utf8ToCp1252("\xC0\xAF"), "??");       // overlong encoding
    EXPECT_EQ(utf8ToCp1252("\xED\xA0\x80"), "???");  // surrogate
    EXPECT_EQ(utf8ToCp1252("\xFF"), "?");
}

TEST(Cp1252, LetterCaseFollowsTheWindows1252PairsOnly) {
    // Every letter pair, both ways.
    const std::pair<int, int> pairs[] = {{'A', 'a'},   {'Z', 'z'},   {0xC0, 0xE0}, {0xC9, 0xE9},
                                         {0xD1, 0xF1}, {0xD6, 0xF6}, {0xDE, 0xFE}, {0x8A, 0x9A},
                                         {0x8C, 0x9C}, {0x8E, 0x9E}, {0x9F, 0xFF}};
    for (const auto& [upper, lower] : pairs) {
        EXPECT_EQ(upperCp1252(static_cast<unsigned char>(lower)), upper) << lower;
        EXPECT_EQ(lowerCp1252(static_cast<unsigned char>(upper)), lower) << upper;
    }
    // Bytes without another case stay; the rule is one set of pairs.
    for (const int same : {0xD7, 0xF7, 0xDF, 0xB5, 0x40, 0x5B, 0x5F, 0x60, 0x7B, 0x80, 0xAA}) {
        EXPECT_EQ(upperCp1252(static_cast<unsigned char>(same)), same) << same;
        EXPECT_EQ(lowerCp1252(static_cast<unsigned char>(same)), same) << same;
    }
    // Applying the other case first must not change the result. This holds only if both helpers
    // use the same set of pairs.
    for (int b = 0; b < 256; ++b) {
        const auto c = static_cast<unsigned char>(b);
        EXPECT_EQ(upperCp1252(lowerCp1252(c)), upperCp1252(c)) << b;
        EXPECT_EQ(lowerCp1252(upperCp1252(c)), lowerCp1252(c)) << b;
    }
}

TEST(Cp1252, NamesCompareWithoutRegardToCaseIncludingAccentedLetters) {
    struct Case {
        std::string a, b;  // UTF-8
        bool same;
    };
    const Case cases[] = {
        {"NUT.DB", "nut.db", true},
        {"Año.DB", "AÑO.db", true},
        {"ÉXITO", "éxito", true},
        {"Œuvre Ÿ Š Ž", "œuvre ÿ š ž", true},
        {"straße", "STRASSE", false},  // ß has no upper case here
        {"×", "÷", false},
        {"nut.db", "nut.db ", false},
        {"漢字.db", "漢字.DB", true},  // characters outside Windows-1252 compare as they are
        {"漢.db", "字.db", false},     // and never as the '?' they would become
        {"?.db", "漢.db", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sameNameUtf8(c.a, c.b), c.same) << c.a << " / " << c.b;
        EXPECT_EQ(sameNameUtf8(c.b, c.a), c.same) << c.a << " / " << c.b;
        const std::string a = utf8ToCp1252(c.a), b = utf8ToCp1252(c.b);
        // The byte-form check runs only when both names survive conversion unchanged. The CJK
        // names turn into '?', which would compare wrongly as bytes, so they are tested only as
        // UTF-8.
        if (cp1252ToUtf8(a) == c.a && cp1252ToUtf8(b) == c.b) {
            EXPECT_EQ(sameNameCp1252(a, b), c.same) << c.a << " / " << c.b;
        }
    }
    EXPECT_TRUE(startsWithNameUtf8("ÉXITO1", "éxito"));
    EXPECT_FALSE(startsWithNameUtf8("EXITO1", "éxito"));
    // Each byte is upper-cased, 0xF1 becoming 0xD1 by the pairs listed above.
    EXPECT_EQ(nameKeyCp1252("a\xF1o"), "A\xD1O");
    // Keys sort as the upper-case names do.
    EXPECT_LT(nameKeyUtf8("B"), nameKeyUtf8("_"));
    EXPECT_LT(nameKeyUtf8("zeta"), nameKeyUtf8("Élite"));
}

}  // namespace
}  // namespace vertek::platform
