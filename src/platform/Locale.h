#pragma once
// The two locale settings the description file depends on: the decimal separator and the
// short date format. Code takes a Locale by reference so tests can hand in any setting;
// Locale::system() reads the process environment once.

#include <chrono>
#include <ctime>
#include <string>

namespace vertek::platform {

struct Locale {
    char decimalSeparator = '.';
    // A strftime-style pattern using %d, %e, %m, %y, %Y, %D, %F and %% with ASCII literals,
    // such as "%d/%m/%Y". Empty, or anything else, means "none": dates then use dd/mm/yyyy.
    std::string shortDateFormat;

    // The settings of the C/POSIX locale environment (LC_ALL, LC_NUMERIC/LC_TIME, LANG),
    // without changing the process's locale. The plain C/POSIX locale has no date format of
    // its own, so it yields none. On Windows, the user's regional settings. Read on the first
    // call, then cached.
    static const Locale& system();
    static Locale fromEnvironment();

    // `date` in the short date format, or as dd/mm/yyyy when the format is empty or unusable.
    std::string formatShortDate(std::chrono::year_month_day date) const;
};

// `when` broken down in the local time zone (localtime_r, localtime_s on Windows); false when
// the system cannot convert it.
bool ToLocalTime(std::time_t when, std::tm& out);

// Today's date in the local time zone.
std::chrono::year_month_day localToday();

}  // namespace vertek::platform
