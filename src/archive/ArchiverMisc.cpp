/*
 * Implements the archive component's platform helpers over the platform file layer: a positioned
 * file that reports failure by its return values, clock readings, conversion between host file
 * times and the day-count date-time form, file attributes, mask matching and shortening of names
 * for dialogs. Dates pass through a broken-down local time and a civil-date day count relative to
 * 1970-01-01, which kUnixEpochDays moves to the archive's origin. Path text stays UTF-8 and
 * becomes a native path only at the file layer.
 */
#include "archive/ArchiverMisc.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "archive/ArchiveFormat.h"
#include "platform/Cp1252.h"
#include "platform/Locale.h"

namespace vertek::archive {

FileStream::~FileStream() { close(); }

// Any file already open is closed first, so a failed open leaves the stream closed, with
// openError_ set by the file layer.
bool FileStream::open(const std::string& path, Mode mode) {
    close();
    file_ = platform::fileLayer().open(platform::PathFromUtf8(path), mode, openError_);
    return file_ != nullptr;
}

// A stream with no file closes successfully; the pointer is released even when the close reports
// an error, so a second close returns true.
bool FileStream::close() {
    if (!file_) return true;
    std::error_code ec;
    file_->close(ec);
    file_.reset();
    return !ec;
}

// Gives 0 both when no file is open and when the size query fails.
std::int64_t FileStream::size() const {
    std::error_code ec;
    const std::int64_t n = file_ ? file_->size(ec) : 0;
    return ec ? 0 : n;
}

bool FileStream::readAt(std::int64_t pos, void* data, std::size_t n) const {
    return file_ && file_->readExactly(pos, data, n);
}

bool FileStream::writeAt(std::int64_t pos, const void* data, std::size_t n) {
    return file_ && file_->writeAll(pos, data, n);
}

bool FileStream::truncate(std::int64_t length) {
    std::error_code ec;
    if (file_) file_->truncate(length, ec);
    return file_ && !ec;
}

bool FileStream::setModified(std::time_t when) {
    std::error_code ec;
    if (file_) file_->setModified(when, ec);
    return file_ && !ec;
}

std::uint32_t tickCount() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return static_cast<std::uint32_t>(ms);
}

std::string systemTempDir() {
    std::error_code ec;
    std::string dir = platform::PathToUtf8(std::filesystem::temp_directory_path(ec));
    if (ec || dir.empty()) dir = "/tmp";
    return withHostSeparator(dir);
}

namespace {

// Days from 1899-12-30 to 1970-01-01.
constexpr double kUnixEpochDays = 25569.0;

// Civil date <-> days since 1970-01-01 (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Moving January and February into the previous year puts the leap day at the end of a
    // March-based year; 146097 is the day count of a 400-year cycle. Trace for 1970-01-01: y
    // becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil: the count is split into era, day of era, year of era and day of a
// March-based year; month indexes 10 and 11 are January and February of the next civil year.
void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

}  // namespace

double fileTimeToDateTime(std::time_t when) {
    std::tm tm{};
    if (!platform::ToLocalTime(when, tm)) return 0;
    const int year = tm.tm_year + 1900;
    // Years outside 1980 to 2107 have no 2-second form, so 0 stands for no date, as it does when
    // the local-time conversion fails.
    if (year < 1980 || year > 2107) return 0;
    const int seconds = tm.tm_sec / 2 * 2;  // the 2-second steps of the date-and-time form
    const std::int64_t days = daysFromCivil(year, static_cast<unsigned>(tm.tm_mon + 1),
                                            static_cast<unsigned>(tm.tm_mday));
    // Example: 1980-01-01 12:00:59 local is 3652 days after 1970 with the seconds rounded down to
    // 58, giving 3652 + 25569 + 43258 / 86400, about 29221.5007.
    return static_cast<double>(days) + kUnixEpochDays +
           (tm.tm_hour * 3600 + tm.tm_min * 60 + seconds) / 86400.0;
}

namespace {

bool splitDateTime(double dateTime, std::tm& tm) {
    // NaN, infinities and values outside the accepted day range are refused before any conversion
    // to integers.
    if (!std::isfinite(dateTime) || dateTime < -657434.0 || dateTime > 2958466.0) return false;
    double whole = std::floor(dateTime);
    // Rounding to whole seconds can reach 86400: 29221.999999 rounds to 86400 seconds, which
    // carries into day 29222 at 00:00:00.
    std::int64_t secs = std::llround((dateTime - whole) * 86400.0);
    if (secs >= 86400) {
        whole += 1;
        secs -= 86400;
    }
    std::int64_t y;
    unsigned m, d;
    civilFromDays(static_cast<std::int64_t>(whole - kUnixEpochDays), y, m, d);
    tm = {};
    tm.tm_year = static_cast<int>(y - 1900);
    tm.tm_mon = static_cast<int>(m) - 1;
    tm.tm_mday = static_cast<int>(d);
    tm.tm_hour = static_cast<int>(secs / 3600);
    tm.tm_min = static_cast<int>(secs / 60 % 60);
    tm.tm_sec = static_cast<int>(secs % 60);
    return true;
}

}  // namespace

std::optional<std::time_t> dateTimeToFileTime(double dateTime) {
    std::tm tm{};
    if (!splitDateTime(dateTime, tm)) return std::nullopt;
    if (tm.tm_year + 1900 < 1980 || tm.tm_year + 1900 > 2107) return std::nullopt;
    tm.tm_sec = tm.tm_sec / 2 * 2;
    // A tm_isdst of -1 lets mktime decide whether daylight saving time applies; mktime returns -1
    // when it cannot represent the time.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return std::nullopt;
    return t;
}

std::string formatDateTime(double dateTime) {
    std::tm tm{};
    if (!splitDateTime(dateTime, tm)) return "";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", tm.tm_mday, tm.tm_mon + 1,
                  tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

// Milliseconds of the system clock since its epoch become days after kUnixEpochDays; 12 hours
// after the epoch gives 25569.5.
double nowDateTime() {
    const auto now = std::chrono::system_clock::now();
    const double ms = static_cast<double>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
    return kUnixEpochDays + ms / 86400000.0;
}

// Anything other than a regular file, or a failed status query, yields no facts; a date outside
// 1980 to 2107 becomes 0.
std::optional<FileFacts> regularFileFacts(const std::string& path) {
    const auto st = platform::fileLayer().status(platform::PathFromUtf8(path));
    if (!st || st->kind != platform::FileKind::Regular) return std::nullopt;
    FileFacts f;
    f.size = st->size;
    f.date = fileTimeToDateTime(st->modified);
    f.attr = faArchive;  // a file ready to be archived
    if (st->readOnly) f.attr |= faReadOnly;
    return f;
}

bool fileExists(const std::string& path) {
    return platform::fileLayer().status(platform::PathFromUtf8(path), false).has_value();
}

void applyAttributes(const std::string& path, std::int32_t attr) {
    std::error_code ec;
    // Only faReadOnly is consulted, and a failure to change the attribute is ignored.
    platform::fileLayer().setReadOnly(platform::PathFromUtf8(path), (attr & faReadOnly) != 0, ec);
}

void clearReadOnly(const std::string& path) {
    const auto p = platform::PathFromUtf8(path);
    const auto st = platform::fileLayer().status(p, false);
    if (!st || st->kind != platform::FileKind::Regular || !st->readOnly) return;
    std::error_code ec;
    platform::fileLayer().setReadOnly(p, false, ec);
}

namespace {

// '*' and '?' over name keys, so letters match without regard to case.
bool wildMatch(std::u32string_view n, std::u32string_view f) {
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] == U'*') {
            while (i + 1 < f.size() && f[i + 1] == U'*') ++i;
            if (i + 1 == f.size()) return true;
            // Otherwise every suffix of n, the empty one included, is tried against the rest of
            // the mask, so '*' may match no characters; "a*c" against "abbc" succeeds at the
            // suffix "c".
            for (std::size_t s = 0; s <= n.size(); ++s)
                if (wildMatch(n.substr(s), f.substr(i + 1))) return true;
            return false;
        }
        if (n.empty()) return false;
        if (f[i] != U'?' && f[i] != n.front()) return false;
        n.remove_prefix(1);
    }
    return n.empty();
}

}  // namespace

bool matchesFilter(const std::string& name, const std::string& filter) {
    if (filter.empty() || filter == "*.*" || filter == "*") return true;
    const std::u32string n = platform::nameKeyUtf8(name);
    const std::u32string f = platform::nameKeyUtf8(filter);
    // Example of the rule below: "README" against "readme.*" fails here because no '.' follows;
    // the name has no '.', so the mask without ".*" is tried and matches.
    if (wildMatch(n, f)) return true;
    // A mask "x.*" also matches a name without an extension, as on the systems the files come from.
    return name.find('.') == std::string::npos && f.size() > 2 && f.ends_with(U".*") &&
           wildMatch(n, std::u32string_view(f).substr(0, f.size() - 2));
}

std::string shortenName(const std::string& name, std::size_t n) {
    // Only a name shorter than n is returned unchanged; one of exactly n characters is still
    // shortened.
    if (name.size() < n) return name;
    std::string drive, dir, file;
    std::size_t start = 0;
    if (name.size() >= 2 && name[1] == ':') {
        drive = name.substr(0, 2) + "\\";
        start = 2;
    }
    const std::size_t lastSep = name.rfind('\\');
    if (lastSep == std::string::npos || lastSep < start) {
        file = name.substr(start);
    } else {
        file = name.substr(lastSep + 1);
        dir = name.substr(start, lastSep - start);
    }
    while (!dir.empty() && dir.front() == '\\') dir.erase(0, 1);
    while (!dir.empty() && dir.back() == '\\') dir.pop_back();
    if (file.size() > n) return file.substr(0, n - 3) + "...";
    const std::size_t sep = dir.find('\\');
    if (sep != std::string::npos) {
        const std::string first = dir.substr(0, sep);
        const std::string last = dir.substr(dir.rfind('\\') + 1);
        const std::string candidates[] = {
            drive + first + "\\...\\" + last + "\\" + file,
            drive + "...\\" + last + "\\" + file,
            drive + first + "\\...\\" + file,
        };
        for (const auto& c : candidates)
            if (c.size() + 4 < n) return c;
    }
    return drive + "...\\" + file;
}

// '\0' is excluded because strchr finds the terminating null of kHostSeparators and would report
// it as a separator.
bool isHostSeparator(char c) { return c != '\0' && std::strchr(kHostSeparators, c) != nullptr; }

std::string withHostSeparator(std::string dir) {
    if (!dir.empty() && !isHostSeparator(dir.back())) dir.push_back('/');
    return dir;
}

// A path ending in a separator gives an empty name; a path without any separator is returned
// whole.
std::string hostBareName(const std::string& path) {
    const auto pos = path.find_last_of(kHostSeparators);
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

}  // namespace vertek::archive
