#pragma once
// Profile ("ini") files: "[Section]" lines open sections, "Key=Value" lines follow.
//
// Reading never fails: a missing, unreadable or malformed file, section, key or value reads
// as the caller's default. Section and key names are matched without regard to letter case
// (the first matching section, then the first matching key in it); values are trimmed of
// blanks, lose one pair of matching outer quotes (' or ") and are read up to kMaxValueLength
// characters. Writing keeps every line it does not
// change: an existing key is replaced in place, a missing key is added at the end of its
// section, a missing section at the end of the file. save() replaces the file atomically.
//
// Names and string values in this interface are UTF-8 unless the function says Windows-1252;
// the file itself holds Windows-1252 bytes.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Error.h"

namespace vertek::platform {

// A profile file could not be written; the message is "Unable to write to <path>".
class ProfileWriteError : public Error {
public:
    explicit ProfileWriteError(const std::filesystem::path& path);
};

class ProfileFile {
public:
    static constexpr std::size_t kMaxValueLength = 2047;
    // Larger files are treated as unreadable rather than loaded whole.
    static constexpr std::uintmax_t kMaxFileSize = 16u * 1024 * 1024;

    // Loads `path`; a file that is missing or cannot be read gives an empty profile.
    explicit ProfileFile(std::filesystem::path path);
    // A profile holding `bytes`, to be saved (if ever) to `path`.
    static ProfileFile fromBytes(std::filesystem::path path, std::string_view bytes);

    const std::filesystem::path& path() const { return path_; }

    // The value as stored (Windows-1252), or nullopt when the key is absent.
    std::optional<std::string> readRaw(std::string_view section, std::string_view key) const;
    std::string readString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    // As readString, but the value and the default are Windows-1252 bytes.
    std::string readBytes(std::string_view section, std::string_view key,
                          std::string_view defaultValue) const;
    // Decimal with an optional sign, or hexadecimal with a 0x prefix (up to 0xFFFFFFFF, taken
    // as the 32-bit two's complement). Anything else, or out of range, gives the default.
    std::int32_t readInteger(std::string_view section, std::string_view key,
                             std::int32_t defaultValue) const;
    // An integer as readInteger; non-zero is true.
    bool readBool(std::string_view section, std::string_view key, bool defaultValue) const;

    // Line breaks and NUL characters in a value would break the file's structure; they are
    // written as blanks. A value with outer blanks or outer quotes is written in double quotes
    // so that it reads back unchanged.
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeBytes(std::string_view section, std::string_view key, std::string_view value);
    void writeInteger(std::string_view section, std::string_view key, std::int32_t value);
    void writeBool(std::string_view section, std::string_view key, bool value);  // "1" or "0"

    // The file's content as it would be saved (CR LF line ends).
    std::string toBytes() const;

    // Writes the content beside the file, flushes it to disk and renames it over the file, so
    // that a failure leaves the previous file as it was. Refuses (ProfileWriteError) when the
    // file could not be read at load, is read-only, or the file system refuses any step.
    void save() const;

private:
    ProfileFile(std::filesystem::path path, std::string_view bytes, bool readable);
    std::optional<std::size_t> findSection(std::string_view section) const;
    std::optional<std::size_t> findKey(std::size_t sectionLine, std::string_view key) const;

    std::filesystem::path path_;
    std::vector<std::string> lines_;  // Windows-1252, without line ends
    bool loadFailed_ = false;         // the file exists but could not be read
};

}  // namespace vertek::platform
