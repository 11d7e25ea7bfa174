// The locale settings on Windows: the user's regional settings.
#ifdef _WIN32

#include <windows.h>

#include <string>

#include "platform/Locale.h"

namespace vertek::platform {
namespace {

// One setting of the user's locale as UTF-16; empty when it cannot be read.
std::wstring localeInfo(LCTYPE type) {
    wchar_t buffer[128] = {};
    const int n = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, buffer, 128);
    return n > 1 ? std::wstring(buffer, static_cast<std::size_t>(n - 1)) : std::wstring();
}

// A Windows date picture ("dd/MM/yyyy", "d.M.yy", "yyyy'年'M'月'd'日'") as the strftime-style
// pattern Locale holds. Days and months always get two digits (the pattern has no form
// without the leading zero); names of days, months or eras make the pattern unusable, and
// non-ASCII literals are left in for the formatter to refuse.
std::string fromDatePicture(const std::wstring& picture) {
    std::string out;
    for (std::size_t i = 0; i < picture.size();) {
        const wchar_t c = picture[i];
        std::size_t run = 1;
        while (i + run < picture.size() && picture[i + run] == c) ++run;
        if (c == L'\'') {
            // A quoted literal; '' inside is one quote.
            std::size_t j = i + 1;
            for (; j < picture.size(); ++j) {
                if (picture[j] == L'\'') {
                    if (j + 1 < picture.size() && picture[j + 1] == L'\'') {
                        out.push_back('\'');
                        ++j;
                        continue;
                    }
                    break;
                }
                if (picture[j] >= 0x80) return "?";
                if (picture[j] == L'%') out.push_back('%');
                out.push_back(static_cast<char>(picture[j]));
            }
            i = j + 1;
            continue;
        }
        if (c == L'd') {
            if (run > 2) return "%A";  // a day name: unusable
            out += "%d";
        } else if (c == L'M') {
            if (run > 2) return "%B";  // a month name: unusable
            out += "%m";
        } else if (c == L'y') {
            out += run <= 2 ? "%y" : "%Y";
        } else if (c == L'g') {
            return "%E";  // an era: unusable
        } else {
            for (std::size_t k = 0; k < run; ++k) {
                const wchar_t l = picture[i + k];
                if (l >= 0x80) return "?";
                if (l == L'%') out.push_back('%');
                out.push_back(static_cast<char>(l));
            }
        }
        i += run;
    }
    return out;
}

}  // namespace

Locale Locale::fromEnvironment() {
    Locale locale;
    // Files only ever carry '.' or ','; any other separator is read as the point.
    const std::wstring radix = localeInfo(LOCALE_SDECIMAL);
    if (radix == L"." || radix == L",") locale.decimalSeparator = static_cast<char>(radix[0]);
    const std::wstring picture = localeInfo(LOCALE_SSHORTDATE);
    if (!picture.empty()) locale.shortDateFormat = fromDatePicture(picture);
    return locale;
}

}  // namespace vertek::platform

#endif  // _WIN32
