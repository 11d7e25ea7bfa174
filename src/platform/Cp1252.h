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

}  // namespace vertek::platform
