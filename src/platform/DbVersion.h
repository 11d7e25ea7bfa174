#pragma once
// Database versions. A version is kept as a 64-bit integer, the version number times 10000
// (1110.03 is 11100300), and written in description files as a decimal with two places.

#include <cstdint>
#include <string>
#include <string_view>

namespace vertek::platform {

inline constexpr std::int64_t CurrentDBVersion = 11100300;  // 1110.03
inline constexpr std::int64_t DBVersion111001 =
    11100100;  // 1110.01: needs the index and column upgrades
inline constexpr std::int64_t DBVersion111000 = 11100000;  // 1110.00: not upgradable

// Reads a decimal version number written with `decimalSeparator` ("1110.03", " 1110,03 ",
// "1.11003e3") and returns it times 10000, rounded to the nearest integer with halves to even.
// The arithmetic is exact decimal, so "1110.03" gives 11100300 on every platform. Text that is
// not a number in that form, or whose scaled value does not fit 64 bits, gives 0.
std::int64_t versionFromText(std::string_view text, char decimalSeparator);

// Formats a version with two decimals ("0.00") and the given separator: 11100300 -> "1110.03".
// Hundredths are rounded half to even.
std::string versionToText(std::int64_t version, char decimalSeparator);

}  // namespace vertek::platform
