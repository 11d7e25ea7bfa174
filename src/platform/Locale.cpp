/*
 * Provides the user's decimal separator and short-date pattern, and formats dates with that
 * pattern. On POSIX, fromEnvironment resolves both through a private C-library locale object built
 * from the environment. system() builds that Locale once and returns the same instance afterwards.
 * formatShortDate expands the pattern with a small strftime-like expander and falls back to
 * "%d/%m/%Y" when the pattern cannot be used. ToLocalTime and localToday convert the clock into a
 * calendar date.
 */
#include "platform/Locale.h"

#ifndef _WIN32
#include <langinfo.h>
#include <locale.h>
#endif

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string_view>

namespace vertek::platform {
namespace {

std::string twoDigits(unsigned value) {
    // Taking % 100 keeps the result to two digits, and the padding gives 7 -> "07".
    std::string s = std::to_string(value % 100);
    return s.size() < 2 ? "0" + s : s;
}

std::string fourDigits(int value) {
    // The magnitude is padded to four digits before the sign is restored: 33 -> "0033", -5 ->
    // "-0005".
    std::string s = std::to_string(value < 0 ? -value : value);
    while (s.size() < 4) s.insert(0, "0");
    return value < 0 ? "-" + s : s;
}

// Expands `format` for `date`; nullopt when the pattern uses anything outside the supported
// set, has non-ASCII literals, or leaves out the day, the month or the year.
std::optional<std::string> expand(std::string_view format, std::chrono::year_month_day date) {
    const unsigned day = static_cast<unsigned>(date.day());
    const unsigned month = static_cast<unsigned>(date.month());
    const int year = static_cast<int>(date.year());
    // Adding 100 before the second % keeps the result non-negative for years before zero: year -1
    // gives -1 % 100 = -1, then 99.
    const auto shortYear = static_cast<unsigned>((year % 100 + 100) % 100);
    std::string out;
    bool hasDay = false, hasMonth = false, hasYear = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (static_cast<unsigned char>(c) >= 0x80 || c < 0x20) return std::nullopt;
        if (c != '%') {
            out.push_back(c);
            continue;
        }
        // A pattern that ends in a lone '%' is rejected rather than read past its end.
        if (++i == format.size()) return std::nullopt;
        const char conversion = format[i];
        if (conversion == 'd' || conversion == 'e') {
            // %e pads single digits with a space and %d with a zero: day 5 gives " 5" or "05".
            out += conversion == 'd' || day >= 10 ? twoDigits(day) : " " + std::to_string(day);
            hasDay = true;
        } else if (conversion == 'm') {
            out += twoDigits(month);
            hasMonth = true;
        } else if (conversion == 'y' || conversion == 'Y') {
            out += conversion == 'Y' ? fourDigits(year) : twoDigits(shortYear);
            hasYear = true;
        } else if (conversion == 'D' || conversion == 'F') {
            out += conversion == 'D'
                       ? twoDigits(month) + "/" + twoDigits(day) + "/" + twoDigits(shortYear)
                       : fourDigits(year) + "-" + twoDigits(month) + "-" + twoDigits(day);
            hasDay = hasMonth = hasYear = true;
        } else if (conversion == '%') {
            out.push_back('%');
        } else {
            return std::nullopt;
        }
    }
    // A pattern such as "%d/%m" is rejected so that the caller's fallback shows a complete date.
    // An empty pattern also ends here.
    if (!hasDay || !hasMonth || !hasYear) return std::nullopt;
    return out;
}

#ifndef _WIN32
// The locale name the C library resolves from the environment for the category whose
// variable is `categoryVariable`.
std::string environmentLocaleName(const char* categoryVariable) {
    // The variables are checked in the C library's order of precedence, and a set but empty
    // variable is skipped.
    for (const char* name : {"LC_ALL", categoryVariable, "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return "C";
}

bool isPlainCLocale(std::string_view name) {
    return name == "C" || name == "POSIX" || name.starts_with("C.");
}

std::string langinfo(int categoryMask, const char* categoryVariable, nl_item item) {
    // For a plain C locale, the empty result leaves the Locale's defaults in place, and an empty
    // date pattern later falls back in formatShortDate.
    if (isPlainCLocale(environmentLocaleName(categoryVariable))) return {};
    locale_t loc = newlocale(categoryMask, "", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) return {};  // not installed: as if none were set
    // The text is copied into a std::string before freelocale, because the pointer that
    // nl_langinfo_l returns may belong to loc.
    std::string value = nl_langinfo_l(item, loc);
    freelocale(loc);
    return value;
}

#endif  // _WIN32

}  // namespace

#ifndef _WIN32
Locale Locale::fromEnvironment() {
    Locale locale;
    // Files only ever carry '.' or ','; any other separator is read as the point.
    const std::string radix = langinfo(LC_NUMERIC_MASK, "LC_NUMERIC", RADIXCHAR);
    if (radix == "." || radix == ",") locale.decimalSeparator = radix[0];
    locale.shortDateFormat = langinfo(LC_TIME_MASK, "LC_TIME", D_FMT);
    return locale;
}

#endif  // _WIN32 (LocaleWin32.cpp)

const Locale& Locale::system() {
    // The Locale is built on first use, so changes to the environment after that point are not
    // seen.
    static const Locale instance = fromEnvironment();
    return instance;
}

std::string Locale::formatShortDate(std::chrono::year_month_day date) const {
    if (auto text = expand(shortDateFormat, date)) return *text;
    // The fallback pattern contains a day, a month and a year and only ASCII, so expand always
    // succeeds and the dereference holds.
    return *expand("%d/%m/%Y", date);
}

bool ToLocalTime(std::time_t when, std::tm& out) {
#ifdef _WIN32
    return localtime_s(&out, &when) == 0;
#else
    return localtime_r(&when, &out) != nullptr;
#endif
}

std::chrono::year_month_day localToday() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    ToLocalTime(now, parts);
    // tm_year counts from 1900 and tm_mon from 0, hence the +1900 and +1 adjustments.
    return std::chrono::year_month_day{std::chrono::year{parts.tm_year + 1900},
                                       std::chrono::month{static_cast<unsigned>(parts.tm_mon + 1)},
                                       std::chrono::day{static_cast<unsigned>(parts.tm_mday)}};
}

}  // namespace vertek::platform
