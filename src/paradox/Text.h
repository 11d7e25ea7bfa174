#pragma once
// Names compared without regard to letter case, by the one rule of platform/Cp1252.h.

#include <string>
#include <string_view>

#include "platform/Cp1252.h"

namespace vertek::paradox {

// Names inside the files (fields, indexes, tables): Windows-1252 bytes.
inline bool sameName(std::string_view a, std::string_view b) {
    return platform::sameNameCp1252(a, b);
}

// Names of files on disk and their extensions: UTF-8 text.
inline bool sameFileName(std::string_view a, std::string_view b) {
    return platform::sameNameUtf8(a, b);
}

// An extension (or other ASCII name) in upper case, for classifying it.
inline std::string upperName(std::string_view s) { return platform::nameKeyCp1252(s); }

}  // namespace vertek::paradox
