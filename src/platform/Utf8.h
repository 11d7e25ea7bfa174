#pragma once
// UTF-8 one code point at a time, for the codecs of this folder (Windows-1252, UTF-16).

#include <string>
#include <string_view>

namespace vertek::platform {

// What DecodeUtf8 gives for a malformed sequence.
inline constexpr char32_t kInvalidUtf8 = 0xFFFFFFFF;

// Decodes one UTF-8 sequence at `pos` and advances past it. A malformed sequence (overlong, a
// surrogate, beyond U+10FFFF, cut short, a stray byte) gives kInvalidUtf8 and consumes exactly
// one byte, so decoding resynchronises on the next one.
char32_t DecodeUtf8(std::string_view s, std::size_t& pos);

// Appends the UTF-8 form of code point `cp` (at most U+10FFFF).
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace vertek::platform
