/*
 * DecodeUtf8 reads one code point at pos and moves pos past it; on any malformed sequence it moves
 * one byte and returns kInvalidUtf8, so the caller resumes at the next byte. AppendUtf8 writes one
 * code point as one to four bytes.
 */
#include "platform/Utf8.h"

namespace vertek::platform {

char32_t DecodeUtf8(std::string_view s, std::size_t& pos) {
    // pos must be below s.size().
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
        // A stray continuation byte (0x80 to 0xBF) or a byte from 0xF8 up leads no sequence.
        ++pos;
        return kInvalidUtf8;
    }
    if (pos + len > s.size()) {
        ++pos;
        return kInvalidUtf8;
    }
    for (std::size_t i = 1; i < len; ++i) {
        const auto c = static_cast<unsigned char>(s[pos + i]);
        if ((c & 0xC0) != 0x80) {
            ++pos;
            return kInvalidUtf8;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    // Rejects overlong forms (C0 80 gives 0, below 0x80), values past U+10FFFF (F4 90 80 80) and
    // encoded surrogates (ED A0 80).
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return kInvalidUtf8;
    }
    pos += len;
    return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        // Example: U+00E9 gives 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace vertek::platform
