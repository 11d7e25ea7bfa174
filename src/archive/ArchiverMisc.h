#pragma once
// Platform helpers of the archive component: a positioned file, the tick counter, file dates
// in the archive's date-time form, attributes, the directory filter and name shortening.

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "platform/FileLayer.h"

namespace vertek::archive {

// A file addressed by explicit positions, opened through the platform's file layer; every call
// reports failure instead of throwing, so the caller raises the error with its own message.
class FileStream {
public:
    using Mode = platform::OpenMode;

    FileStream() = default;
    ~FileStream();
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    // `path` is UTF-8 text.
    bool open(const std::string& path, Mode mode);
    bool isOpen() const { return file_ != nullptr; }
    // Exchanges the open files of two streams.
    void swap(FileStream& other) noexcept {
        file_.swap(other.file_);
        std::swap(openError_, other.openError_);
    }
    bool close();  // false when the final write-back failed
    // Why the last open failed.
    std::error_code openError() const { return openError_; }

    std::int64_t size() const;
    // Reads exactly n bytes at pos; false on a short read or an error.
    bool readAt(std::int64_t pos, void* data, std::size_t n) const;
    bool writeAt(std::int64_t pos, const void* data, std::size_t n);
    bool truncate(std::int64_t length);
    // Sets the last-write time (seconds since the epoch).
    bool setModified(std::time_t when);

private:
    std::unique_ptr<platform::OpenFile> file_;
    std::error_code openError_;
};

// Milliseconds since the machine started, as a 32-bit counter that wraps.
std::uint32_t tickCount();

// The system's temporary folder with a trailing separator.
std::string systemTempDir();

// Date-time values: days since 1899-12-30, time of day as the fraction, local time.
// A file date passes through the 2-second date-and-time form the archive keeps (years 1980 to
// 2107); outside it there is no date and 0 is used.
double fileTimeToDateTime(std::time_t when);
std::optional<std::time_t> dateTimeToFileTime(double dateTime);
std::string formatDateTime(double dateTime);  // dd/mm/yyyy hh:mm:ss
double nowDateTime();

// File facts for the archive: exists as a regular file, its size, date and attribute bits.
struct FileFacts {
    std::int64_t size = 0;
    double date = 0;
    std::int32_t attr = 0;
};
std::optional<FileFacts> regularFileFacts(const std::string& path);
bool fileExists(const std::string& path);  // any kind of file, links not followed

// Applies the read-only attribute bit to a file (others have no meaning here); clears it when
// `attr` lacks it.
void applyAttributes(const std::string& path, std::int32_t attr);
void clearReadOnly(const std::string& path);

// File mask matching of the directory listing: '*' and '?', case-insensitive; "*.*" and "*"
// match every name.
bool matchesFilter(const std::string& name, const std::string& filter);

// The characters that separate folders in a host path: '/' everywhere, and '\' as well on
// Windows, where paths given by the user or the system (C:\...) use it.
#ifdef _WIN32
inline constexpr const char* kHostSeparators = "/\\";
#else
inline constexpr const char* kHostSeparators = "/";
#endif
bool isHostSeparator(char c);

// `dir` ending in a host separator (one is added when missing; empty stays empty).
std::string withHostSeparator(std::string dir);

// The last component of a host path (the text after its last separator).
std::string hostBareName(const std::string& path);

// A backslash-separated name shortened for a dialog line to at most about n characters.
std::string shortenName(const std::string& name, std::size_t n = 50);

}  // namespace vertek::archive
