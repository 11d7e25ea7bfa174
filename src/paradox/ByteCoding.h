#pragma once
// Byte coding of Paradox files.
//
// Control structures (file headers, block headers) are little-endian. Field values inside
// records and index entries use the "flipped big-endian" form: integers are stored most
// significant byte first with the sign bit inverted; doubles are stored big-endian with the
// sign bit set when the value is >= 0 and with every bit inverted when it is negative. All
// zero bytes mean null. The useful property: an unsigned byte-wise comparison of two encoded
// values gives their numeric order, with null first.

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/ByteCoding.h"

namespace vertek::paradox::coding {

// Control structures: the little-endian numbers of platform/ByteCoding.h.
using namespace platform::coding;
inline constexpr auto getS16 = getI16;

// Flipped big-endian integers of 2 or 4 bytes (Short, Long, AutoInc, Date, Time).
inline void putFlippedInt(unsigned char* p, std::int64_t value, int bytes) {
    auto u = static_cast<std::uint64_t>(value);
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<unsigned char>(u >> (8 * (bytes - 1 - i)));
    p[0] ^= 0x80;
}
inline std::int64_t getFlippedInt(const unsigned char* p, int bytes) {
    std::uint64_t u = 0;
    for (int i = 0; i < bytes; ++i) u = (u << 8) | (i == 0 ? (p[0] ^ 0x80u) : p[i]);
    // Sign-extend from the field width.
    const std::uint64_t sign = std::uint64_t{1} << (8 * bytes - 1);
    return static_cast<std::int64_t>((u ^ sign) - sign);
}

// Flipped big-endian doubles (Number, Money, Timestamp).
inline void putFlippedDouble(unsigned char* p, double value) {
    if (value == 0.0) value = 0.0;  // -0.0 stores as +0.0
    std::uint64_t u;
    std::memcpy(&u, &value, 8);
    if (u >> 63)
        u = ~u;
    else
        u |= std::uint64_t{1} << 63;
    for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(u >> (8 * (7 - i)));
}
inline double getFlippedDouble(const unsigned char* p) {
    std::uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u = (u << 8) | p[i];
    if (u >> 63)
        u &= ~(std::uint64_t{1} << 63);
    else
        u = ~u;
    double v;
    std::memcpy(&v, &u, 8);
    return v;
}

inline bool allZero(const unsigned char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

// Day numbers of the proleptic Gregorian calendar with 0001-01-01 = 1 (Paradox dates).
inline std::int64_t dayNumber(int year, int month, int day) {
    // Days since 1970-01-01 (civil-from-days inverse), then shifted to the Paradox origin.
    const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = (month + 9) % 12;
    const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + 719163;
}
inline void civilDate(std::int64_t dayNo, int& year, int& month, int& day) {
    const std::int64_t z = dayNo - 719163 + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

inline constexpr std::int64_t kMillisPerDay = 86'400'000;

}  // namespace vertek::paradox::coding
