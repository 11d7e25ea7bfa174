#include "platform/DbVersion.h"

#include <cstdlib>
#include <limits>

namespace vertek::platform {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Rounds q + r/d to an integer with halves to even (0 <= r < d, q >= 0).
std::uint64_t roundHalfEven(std::uint64_t q, std::uint64_t r, std::uint64_t d) {
    if (2 * r > d || (2 * r == d && (q & 1) != 0)) return q + 1;
    return q;
}

}  // namespace

std::int64_t versionFromText(std::string_view text, char decimalSeparator) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);

    std::size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    // Significant digits of the mantissa, without leading zeros, and the power of ten they
    // are scaled by. Digits beyond what any 64-bit result can use only count as "non-zero".
    std::string digits;
    std::int64_t exponent = 0;
    bool anyDigit = false;
    bool stickyNonZero = false;  // a non-zero digit was dropped beyond `digits`
    constexpr std::size_t kMaxDigits = 40;
    auto takeDigit = [&](char c, bool fraction) {
        anyDigit = true;
        if (digits.empty() && c == '0') {
            if (fraction) --exponent;
            return;
        }
        if (digits.size() < kMaxDigits) {
            digits.push_back(c);
            if (fraction) --exponent;
        } else {
            if (c != '0') stickyNonZero = true;
            if (!fraction) ++exponent;
        }
    };
    while (pos < text.size() && isDigit(text[pos])) takeDigit(text[pos++], false);
    if (pos < text.size() && text[pos] == decimalSeparator) {
        ++pos;
        while (pos < text.size() && isDigit(text[pos])) takeDigit(text[pos++], true);
    }
    if (!anyDigit) return 0;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        bool negExp = false;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
            negExp = text[pos] == '-';
            ++pos;
        }
        if (pos >= text.size() || !isDigit(text[pos])) return 0;
        std::int64_t e = 0;
        while (pos < text.size() && isDigit(text[pos])) {
            if (e < 100000) e = e * 10 + (text[pos] - '0');
            ++pos;
        }
        exponent += negExp ? -e : e;
    }
    if (pos != text.size()) return 0;
    if (digits.empty()) return 0;

    exponent += 4;  // times 10000
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    std::uint64_t value = 0;
    if (exponent >= 0) {
        if (static_cast<std::int64_t>(digits.size()) + exponent > 19) return 0;
        for (char c : digits) value = value * 10 + static_cast<std::uint64_t>(c - '0');
        for (std::int64_t i = 0; i < exponent; ++i) value *= 10;
        if (value > kMax) return 0;
    } else {
        // Keep the integer part and round on the dropped digits.
        const std::int64_t keep = static_cast<std::int64_t>(digits.size()) + exponent;
        if (keep < 0) return 0;  // below 0.1, so it rounds to 0
        if (keep > 19) return 0;
        const auto whole = static_cast<std::size_t>(keep);
        for (std::size_t i = 0; i < whole; ++i) {
            value = value * 10 + static_cast<std::uint64_t>(digits[i] - '0');
        }
        const int lead = whole < digits.size() ? digits[whole] - '0' : 0;
        bool restNonZero = stickyNonZero;
        for (std::size_t i = whole + 1; i < digits.size(); ++i) {
            if (digits[i] != '0') restNonZero = true;
        }
        if (lead > 5 || (lead == 5 && (restNonZero || (value & 1) != 0))) ++value;
        if (value > kMax) return 0;
    }
    return negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
}

std::string versionToText(std::int64_t version, char decimalSeparator) {
    const bool negative = version < 0;
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(version) : static_cast<std::uint64_t>(version);
    const std::uint64_t hundredths = roundHalfEven(magnitude / 100, magnitude % 100, 100);
    std::string out = negative && hundredths != 0 ? "-" : "";
    out += std::to_string(hundredths / 100);
    out += decimalSeparator;
    out += static_cast<char>('0' + hundredths % 100 / 10);
    out += static_cast<char>('0' + hundredths % 10);
    return out;
}

}  // namespace vertek::platform
