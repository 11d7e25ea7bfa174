/*
 * Keeps a profile as its lines in Windows-1252, without line ends, and edits them in place, so a
 * save writes back every untouched line byte for byte. Each reader goes through readRaw, which
 * finds the section, then the key inside it, and returns the value unquoted and cut to length.
 * Each writer goes through writeBytes, which builds one "key=value" line. save refuses when the
 * load had failed and otherwise writes toBytes() atomically.
 */
#include "platform/ProfileFile.h"

#include <system_error>

#include "platform/Cp1252.h"
#include "platform/DurableSave.h"
#include "platform/FileLayer.h"

namespace vertek::platform {
namespace fs = std::filesystem;

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && (isBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The name of a "[Section]" line, or nullopt for any other line. A missing closing bracket
// takes the rest of the line as the name.
std::optional<std::string_view> sectionName(std::string_view line) {
    // Example: "  [ Main ]  " gives "Main", "[Main" gives "Main", and "[]" gives an empty name,
    // which still counts as a section line and so ends the section before it.
    line = trim(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
    line.remove_prefix(1);
    const auto close = line.find(']');
    return trim(line.substr(0, close));
}

struct Entry {
    std::string_view key;
    std::string_view value;
};

// The key and value of a "Key=Value" line; nullopt for comments, blank lines, section lines
// and lines without a key.
std::optional<Entry> entryOf(std::string_view line) {
    line = trim(line);
    if (line.empty() || line.front() == ';' || line.front() == '[') return std::nullopt;
    // Only the first '=' splits: "a=b=c" has key "a" and value "b=c"; "Key=" is an entry with an
    // empty value, while "=v" has no key and is skipped.
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    const auto key = trim(line.substr(0, eq));
    if (key.empty()) return std::nullopt;
    return Entry{key, trim(line.substr(eq + 1))};
}

std::optional<std::int32_t> parseInteger(std::string_view s) {
    // Needs a digit after the prefix: "0x" alone falls through to the decimal branch and fails on
    // 'x'. A sign before the prefix is not accepted.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        std::uint64_t value = 0;
        for (std::size_t i = 2; i < s.size(); ++i) {
            const char c = s[i];
            int digit;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                digit = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                digit = c - 'A' + 10;
            } else {
                return std::nullopt;
            }
            value = value * 16 + static_cast<std::uint64_t>(digit);
            // Checked after every digit, so the value stays small enough for uint64 and leading
            // zeros cost nothing: "0x00000001" is 1.
            if (value > 0xFFFFFFFFu) return std::nullopt;
        }
        // Example: "0xFFFFFFFF" is 4294967295, which becomes -1 as int32; "0x80000000" gives
        // -2147483648.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    }
    std::size_t pos = 0;
    bool negative = false;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) negative = s[pos++] == '-';
    if (pos == s.size()) return std::nullopt;
    std::int64_t value = 0;
    for (; pos < s.size(); ++pos) {
        if (s[pos] < '0' || s[pos] > '9') return std::nullopt;
        value = value * 10 + (s[pos] - '0');
        // The bound is one past INT32_MAX so that "-2147483648" can pass; the check after the sign
        // is applied rejects a positive "2147483648".
        if (value > 2147483648LL) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > 2147483647LL) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

bool isQuote(char c) { return c == '"' || c == '\''; }

bool isQuotedValue(std::string_view value) {
    // The same quote must open and close: a lone '"' and 'abc" are not quoted.
    return value.size() >= 2 && isQuote(value.front()) && value.back() == value.front();
}

// The value as stored in a line: line breaks and NULs become blanks, and a value that reading
// would change (outer blanks trimmed, outer quotes removed) is put in double quotes.
std::string storedForm(std::string_view value) {
    std::string out(value);
    for (char& c : out) {
        if (c == '\r' || c == '\n' || c == '\0') c = ' ';
    }
    // Example: a value of a blank then "a" is stored inside double quotes; reading trims outside
    // the quotes, strips them and gets the blank back. A value already in quotes gains a second
    // pair, and only the inner pair survives reading.
    if (!out.empty() && (isBlank(out.front()) || isBlank(out.back()) || isQuotedValue(out))) {
        out = '"' + out + '"';
    }
    return out;
}

}  // namespace

ProfileWriteError::ProfileWriteError(const fs::path& path)
    : Error("Unable to write to " + PathToUtf8(path)) {}

// Splits on LF and drops one CR before each LF; a last line without LF is kept, and a trailing LF
// adds no empty line: "a\r\n\r\nb" gives "a", "", "b"; empty bytes give no lines.
ProfileFile::ProfileFile(fs::path path, std::string_view bytes, bool readable)
    : path_(std::move(path)), loadFailed_(!readable) {
    std::size_t start = 0;
    while (start < bytes.size()) {
        auto end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines_.emplace_back(line);
        start = end + 1;
    }
}

ProfileFile ProfileFile::fromBytes(fs::path path, std::string_view bytes) {
    return ProfileFile(std::move(path), bytes, true);
}

ProfileFile::ProfileFile(fs::path path) : path_(std::move(path)) {
    const auto status = fileLayer().status(path_);
    if (!status) return;  // a missing file is an empty profile
    // Set before every check that follows, so each early return leaves an empty profile that reads
    // defaults and refuses to save; only a full read replaces it with a readable one.
    loadFailed_ = true;
    if (status->kind != FileKind::Regular) return;
    if (status->size < 0 || static_cast<std::uintmax_t>(status->size) > kMaxFileSize) return;
    std::error_code ec;
    const auto in = fileLayer().open(path_, OpenMode::ReadRegular, ec);
    if (!in) return;
    // Read to the end as it is now, which may differ from the size seen a moment ago.
    std::string bytes;
    char buffer[65536];
    // Reads at explicit offsets until a read returns nothing; it stops at most one buffer past
    // kMaxFileSize, and the check after the loop turns that into a failed load.
    for (std::int64_t pos = 0; bytes.size() <= kMaxFileSize;) {
        const std::size_t got = in->readAt(pos, buffer, sizeof buffer, ec);
        if (ec) return;
        if (got == 0) break;
        bytes.append(buffer, got);
        pos += static_cast<std::int64_t>(got);
    }
    if (bytes.size() > kMaxFileSize) return;
    *this = ProfileFile(path_, bytes, true);
}

// The first matching section wins, so a repeated section later in the file is never read or
// written.
std::optional<std::size_t> ProfileFile::findSection(std::string_view section) const {
    const std::string name = utf8ToCp1252(section);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const auto found = sectionName(lines_[i]);
        if (found && sameNameCp1252(*found, name)) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> ProfileFile::findKey(std::size_t sectionLine,
                                                std::string_view key) const {
    const std::string name = utf8ToCp1252(key);
    // The scan ends at the next line sectionName accepts; the first matching key wins and later
    // duplicates are ignored.
    for (std::size_t i = sectionLine + 1; i < lines_.size() && !sectionName(lines_[i]); ++i) {
        const auto entry = entryOf(lines_[i]);
        if (entry && sameNameCp1252(entry->key, name)) return i;
    }
    return std::nullopt;
}

std::optional<std::string> ProfileFile::readRaw(std::string_view section,
                                                std::string_view key) const {
    const auto sectionLine = findSection(section);
    if (!sectionLine) return std::nullopt;
    const auto keyLine = findKey(*sectionLine, key);
    if (!keyLine) return std::nullopt;
    std::string_view value = entryOf(lines_[*keyLine])->value;
    if (isQuotedValue(value)) value = value.substr(1, value.size() - 2);
    // The cut counts Windows-1252 bytes, one per character, after the quotes are removed.
    return std::string(value.substr(0, kMaxValueLength));
}

std::string ProfileFile::readBytes(std::string_view section, std::string_view key,
                                   std::string_view defaultValue) const {
    auto value = readRaw(section, key);
    return value ? std::move(*value) : std::string(defaultValue);
}

std::string ProfileFile::readString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
    const auto value = readRaw(section, key);
    return value ? cp1252ToUtf8(*value) : std::string(defaultValue);
}

std::int32_t ProfileFile::readInteger(std::string_view section, std::string_view key,
                                      std::int32_t defaultValue) const {
    const auto value = readRaw(section, key);
    if (!value) return defaultValue;
    // The value is already trimmed and unquoted, so " 42 " and "'42'" both read as 42; an
    // unparseable value gives the default just as a missing key does.
    return parseInteger(*value).value_or(defaultValue);
}

bool ProfileFile::readBool(std::string_view section, std::string_view key,
                           bool defaultValue) const {
    // The default travels as 1 or 0; any non-zero number, such as 2 or 0x10, is true.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void ProfileFile::writeBytes(std::string_view section, std::string_view key,
                             std::string_view value) {
    const std::string line = utf8ToCp1252(key) + "=" + storedForm(value);
    const auto sectionLine = findSection(section);
    if (!sectionLine) {
        lines_.push_back("[" + utf8ToCp1252(section) + "]");
        lines_.push_back(line);
        return;
    }
    if (const auto keyLine = findKey(*sectionLine, key)) {
        lines_[*keyLine] = line;
        return;
    }
    // After the last non-blank line of the section, so blank lines before the next section
    // stay where they are.
    std::size_t insertAt = *sectionLine + 1;
    // Example: in "[A]", "x=1", "", "[B]" the last non-blank line is "x=1", so the new key goes at
    // index 2, before the blank; in an empty section it goes right after the header.
    for (std::size_t i = *sectionLine + 1; i < lines_.size() && !sectionName(lines_[i]); ++i) {
        if (!trim(lines_[i]).empty()) insertAt = i + 1;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), line);
}

void ProfileFile::writeString(std::string_view section, std::string_view key,
                              std::string_view value) {
    writeBytes(section, key, utf8ToCp1252(value));
}

void ProfileFile::writeInteger(std::string_view section, std::string_view key, std::int32_t value) {
    // to_string writes plain decimal with a leading '-', which readInteger reads back for every
    // int32.
    writeBytes(section, key, std::to_string(value));
}

void ProfileFile::writeBool(std::string_view section, std::string_view key, bool value) {
    writeBytes(section, key, value ? "1" : "0");
}

std::string ProfileFile::toBytes() const {
    std::string out;
    for (const auto& line : lines_) {
        out += line;
        // Every line ends in CR LF, the last too, so a file loaded without a final line end gains
        // one.
        out += "\r\n";
    }
    return out;
}

void ProfileFile::save() const {
    // The lines are empty after a failed load, so saving would replace the unread file with an
    // empty one.
    if (loadFailed_) throw ProfileWriteError(path_);
    try {
        // Only FileError becomes ProfileWriteError; other exceptions pass through.
        SaveBytesAtomically(path_, toBytes());
    } catch (const FileError&) {
        // The profile's callers show one message for every way a save can fail.
        throw ProfileWriteError(path_);
    }
}

}  // namespace vertek::platform
