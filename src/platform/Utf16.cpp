/*
 * Converts between UTF-8 and UTF-16 through DecodeUtf8 and AppendUtf8, with one template for
 * char16_t and one for wchar_t. Each bad input unit or sequence becomes U+FFFD and conversion
 * carries on.
 */
#include "platform/Utf16.h"

#include "platform/Utf8.h"

namespace vertek::platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

template <class Char>
std::basic_string<Char> toUtf16(std::string_view utf8) {
    std::basic_string<Char> out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp = DecodeUtf8(utf8, pos);
        if (cp == kInvalidUtf8) cp = kReplacement;
        if (cp < 0x10000) {
            out.push_back(static_cast<Char>(cp));
        } else {
            // Example: U+1F600 less 0x10000 is 0xF600; its top ten bits give 0xD83D and its low
            // ten bits 0xDE00.
            out.push_back(static_cast<Char>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<Char>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
    }
    return out;
}

template <class Char>
std::string fromUtf16(std::basic_string_view<Char> utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        // Read through char16_t so a wchar_t of any width or signedness counts as one 16-bit unit.
        const char32_t unit = static_cast<char16_t>(utf16[i]);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size()) {
            const char32_t low = static_cast<char16_t>(utf16[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // A low surrogate alone, or a high one at the end or before a non-low unit, becomes
        // U+FFFD; the unit after it is then handled on its own.
        AppendUtf8(out, unit >= 0xD800 && unit <= 0xDFFF ? kReplacement : unit);
    }
    return out;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) { return toUtf16<char16_t>(utf8); }
std::string Utf16ToUtf8(std::u16string_view utf16) { return fromUtf16(utf16); }

#ifdef _WIN32
std::wstring Utf8ToWide(std::string_view utf8) { return toUtf16<wchar_t>(utf8); }
std::string WideToUtf8(std::wstring_view wide) { return fromUtf16(wide); }
#endif

}  // namespace vertek::platform
