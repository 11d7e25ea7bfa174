#pragma once
// Program text (UTF-8) and the UTF-16 of the Windows API. A malformed UTF-8 sequence and an
// unpaired surrogate each become U+FFFD, so a conversion never fails.

#include <string>
#include <string_view>

namespace vertek::platform {

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

#ifdef _WIN32
// The same over wchar_t, which is UTF-16 on Windows: for each call into the wide API.
std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);
#endif

}  // namespace vertek::platform
