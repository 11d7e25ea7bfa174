/*
 * Checks Locale in two ways: formatting a year_month_day through its shortDateFormat, and
 * Locale::fromEnvironment reading the process locale. Formatting falls back to dd/mm/yyyy when the
 * format is empty or unusable. The environment tests set LC_ALL, and LOCPATH for a compiled
 * locale, through ScopedEnv objects held for the rest of the test, and they are skipped on
 * Windows. Under AddressSanitizer the leak checker is turned off around the call that loads a
 * locale from LOCPATH.
 */
#include "platform/Locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#if defined(__SANITIZE_ADDRESS__)
// Either compiler's way of detecting AddressSanitizer defines this, so the leak-check interface is
// included only in sanitized builds.
#define VERTEK_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VERTEK_LSAN 1
#endif
#endif
#ifdef VERTEK_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace vertek::platform {
namespace {

using namespace std::chrono;
using test::ScopedEnv;

TEST(Locale, FormatsShortDatesOrFallsBackToDayMonthYear) {
    const year_month_day date{year{2026}, month{3}, day{7}};
    struct Case {
        const char* format;
        const char* expected;
    };
    // %e pads the day to width two with a space, giving " 7". The five fallback cases are: no
    // format, no year field, day and month names, a dangling %, and non-ASCII literals.
    const Case cases[] = {
        {"%d/%m/%Y", "07/03/2026"},
        {"%m/%d/%y", "03/07/26"},
        {"%d.%m.%Y", "07.03.2026"},
        {"%F", "2026-03-07"},
        {"%D", "03/07/26"},
        {"%e-%m-%Y", " 7-03-2026"},
        // None, or not usable: dd/mm/yyyy.
        {"", "07/03/2026"},
        {"%d/%m", "07/03/2026"},
        {"%A %d %B %Y", "07/03/2026"},
        {"%d/%m/%Y %", "07/03/2026"},
        {"%Y\xEB\x85\x84 %m\xEC\x9B\x94 %d\xEC\x9D\xBC", "07/03/2026"},  // non-ASCII literals
    };
    for (const auto& c : cases) {
        // A fresh Locale for each case, so only shortDateFormat differs between cases.
        Locale locale;
        locale.shortDateFormat = c.format;
        EXPECT_EQ(locale.formatShortDate(date), c.expected) << c.format;
    }
}

TEST(Locale, ReadsTheEnvironmentsLocale) {
    // Compiles a Spanish locale into a scratch folder; skipped where the locale sources or
    // localedef are not installed.
#ifdef _WIN32
    GTEST_SKIP() << "Windows takes the locale from the user's regional settings, not LC_ALL";
#endif
    vertek::test::TempDir dir;
    const std::string target = (dir / "es_ES.UTF-8").string();
    const std::string command = "localedef -i es_ES -f UTF-8 '" + target + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "localedef cannot build es_ES";
    // LOCPATH makes the C library look for es_ES.UTF-8 in the scratch folder, and LC_ALL overrides
    // every other locale variable.
    ScopedEnv path("LOCPATH", dir.path().string());
    ScopedEnv all("LC_ALL", "es_ES.UTF-8");
#ifdef VERTEK_LSAN
    // The C library keeps a path list of LOCPATH that the leak checker reports as lost.
    __lsan::ScopedDisabler knownLibraryLeak;
#endif
    const Locale locale = Locale::fromEnvironment();
    EXPECT_EQ(locale.decimalSeparator, ',');
    // The compiled es_ES format has a two-digit year, so 9 February 2026 gives 09/02/26.
    EXPECT_EQ(locale.shortDateFormat, "%d/%m/%y");
    EXPECT_EQ(locale.formatShortDate(year_month_day{year{2026}, month{2}, day{9}}), "09/02/26");
}

TEST(Locale, PlainCLocaleHasNoDateFormatAndAPoint) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows takes the locale from the user's regional settings, not LC_ALL";
#endif
    // xx_NOWHERE.UTF-8 names no installed locale and is expected to behave like C: a point, an
    // empty format and the dd/mm/yyyy fallback.
    for (const char* name : {"C", "POSIX", "C.UTF-8", "xx_NOWHERE.UTF-8"}) {
        ScopedEnv all("LC_ALL", name);
        const Locale locale = Locale::fromEnvironment();
        EXPECT_EQ(locale.decimalSeparator, '.') << name;
        EXPECT_EQ(locale.shortDateFormat, "") << name;
        EXPECT_EQ(locale.formatShortDate(year_month_day{year{1999}, month{12}, day{31}}),
                  "31/12/1999");
    }
}

}  // namespace
}  // namespace vertek::platform
