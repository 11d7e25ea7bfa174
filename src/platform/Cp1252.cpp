#include "platform/Cp1252.h"

#include <array>
#include <cstdint>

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

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        // Every code point in the table is in the Basic Multilingual Plane.
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Byte for a code point, or '?' when Windows-1252 has no form for it.
char byteOf(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
    for (std::size_t i = 0; i < kHigh.size(); ++i) {
        if (kHigh[i] == cp) return static_cast<char>(0x80 + i);
    }
    return '?';
}

// Decodes one UTF-8 sequence at `pos` and advances past it. A malformed sequence gives
// kInvalid and consumes exactly one byte, so decoding resynchronises on the next one.
constexpr char32_t kInvalid = 0xFFFFFFFF;

char32_t decodeUtf8(std::string_view s, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(s[pos]);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t len;
    char32_t cp;
    char32_t min;
    if ((lead & 0xE0) == 0xC0) {
        len = 2, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        len = 3, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        len = 4, cp = lead & 0x07, min = 0x10000;
    } else {
        ++pos;
        return kInvalid;
    }
    if (pos + len > s.size()) {
        ++pos;
        return kInvalid;
    }
    for (std::size_t i = 1; i < len; ++i) {
        const auto c = static_cast<unsigned char>(s[pos + i]);
        if ((c & 0xC0) != 0x80) {
            ++pos;
            return kInvalid;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return kInvalid;
    }
    pos += len;
    return cp;
}

// Calls fn(codePoint, firstByte) for each UTF-8 sequence of `utf8` (kInvalid for a stray byte).
template <class Fn>
void forEachCodePoint(std::string_view utf8, Fn fn) {
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const char first = utf8[pos];
        fn(decodeUtf8(utf8, pos), first);
    }
}

}  // namespace

std::string cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char c : bytes) appendUtf8(out, codePointOf(static_cast<unsigned char>(c)));
    return out;
}

std::string utf8ToCp1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    forEachCodePoint(
        utf8, [&out](char32_t cp, char) { out.push_back(cp == kInvalid ? '?' : byteOf(cp)); });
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
        if (cp == kInvalid) {  // a stray byte stands for itself, apart from every character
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
