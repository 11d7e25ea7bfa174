#include "platform/Cp1252.h"

#include <array>
#include <cstdint>

#include "platform/Utf8.h"

namespace vertek::platform {
namespace {

// Code points of bytes 0x80..0x9F. The five bytes Windows-1252 leaves undefined keep their
// own value (a C1 control) so that they survive a round trip.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

char32_t codePointOf(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F) return kHigh[byte - 0x80];
    return byte;
}

// Byte for a code point, or '?' when Windows-1252 has no form for it.
char byteOf(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
    for (std::size_t i = 0; i < kHigh.size(); ++i) {
        if (kHigh[i] == cp) return static_cast<char>(0x80 + i);
    }
    return '?';
}

// Calls fn(codePoint, firstByte) for each UTF-8 sequence of `utf8` (kInvalidUtf8 for a stray byte).
template <class Fn>
void forEachCodePoint(std::string_view utf8, Fn fn) {
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const char first = utf8[pos];
        fn(DecodeUtf8(utf8, pos), first);
    }
}

}  // namespace

std::string cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char c : bytes) AppendUtf8(out, codePointOf(static_cast<unsigned char>(c)));
    return out;
}

std::string utf8ToCp1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    forEachCodePoint(
        utf8, [&out](char32_t cp, char) { out.push_back(cp == kInvalidUtf8 ? '?' : byteOf(cp)); });
    return out;
}

unsigned char upperCp1252(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 0x20);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 0x20);
    switch (c) {
        case 0x9A:  // s caron
        case 0x9C:  // oe
        case 0x9E:  // z caron
            return static_cast<unsigned char>(c - 0x10);
        case 0xFF:  // y diaeresis
            return 0x9F;
        default:
            return c;
    }
}

unsigned char lowerCp1252(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 0x20);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 0x20);
    switch (c) {
        case 0x8A:
        case 0x8C:
        case 0x8E:
            return static_cast<unsigned char>(c + 0x10);
        case 0x9F:
            return 0xFF;
        default:
            return c;
    }
}

std::string nameKeyCp1252(std::string_view bytes) {
    std::string key(bytes);
    for (char& c : key) c = static_cast<char>(upperCp1252(static_cast<unsigned char>(c)));
    return key;
}

bool sameNameCp1252(std::string_view a, std::string_view b) {
    return a.size() == b.size() && nameKeyCp1252(a) == nameKeyCp1252(b);
}

std::u32string nameKeyUtf8(std::string_view utf8) {
    std::u32string key;
    key.reserve(utf8.size());
    forEachCodePoint(utf8, [&key](char32_t cp, char first) {
        if (cp == kInvalidUtf8) {  // a stray byte stands for itself, apart from every character
            key.push_back(0x110000 + static_cast<unsigned char>(first));
            return;
        }
        const char b = byteOf(cp);
        const bool known = b != '?' || cp == '?';
        key.push_back(known ? codePointOf(upperCp1252(static_cast<unsigned char>(b))) : cp);
    });
    return key;
}

bool sameNameUtf8(std::string_view a, std::string_view b) {
    return nameKeyUtf8(a) == nameKeyUtf8(b);
}

bool startsWithNameUtf8(std::string_view name, std::string_view prefix) {
    return nameKeyUtf8(name).starts_with(nameKeyUtf8(prefix));
}

}  // namespace vertek::platform
