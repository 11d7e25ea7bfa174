#pragma once
// The one boundary between file bytes (Windows-1252) and program text (UTF-8).
// All 256 byte values map to a code point; the five bytes Windows-1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same value, so every byte
// string survives a round trip through UTF-8.

#include <string>
#include <string_view>

namespace vertek::platform {

std::string cp1252ToUtf8(std::string_view bytes);

// Characters with no Windows-1252 form become '?'; malformed UTF-8 sequences too.
std::string utf8ToCp1252(std::string_view utf8);

// Letter case, the one rule for every name compared without regard to case (table and index
// files, field names, profile sections and keys, archive entries, list files): the letter pairs
// of Windows-1252 — A-Z/a-z, À-Þ/à-þ (not ×/÷), Š/š, Œ/œ, Ž/ž, Ÿ/ÿ — the same on every system
// and under every locale. ß, µ and every other byte have no other case.
unsigned char upperCp1252(unsigned char c);
unsigned char lowerCp1252(unsigned char c);

// Names held as Windows-1252 bytes.
std::string nameKeyCp1252(std::string_view bytes);  // upper-cased: equal keys, same name
bool sameNameCp1252(std::string_view a, std::string_view b);

// Names held as UTF-8 text (host file names): letters Windows-1252 knows fold by the rule,
// every other character must be the same. Keys compare (and sort) by code point.
std::u32string nameKeyUtf8(std::string_view utf8);
bool sameNameUtf8(std::string_view a, std::string_view b);
bool startsWithNameUtf8(std::string_view name, std::string_view prefix);

}  // namespace vertek::platform
