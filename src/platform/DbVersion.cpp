#include "platform/DbVersion.h"

#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

namespace vertek::platform {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Rounds q + r/d to an integer with halves to even (0 <= r < d, q >= 0).
std::uint64_t roundHalfEven(std::uint64_t q, std::uint64_t r, std::uint64_t d) {
    if (2 * r > d || (2 * r == d && (q & 1) != 0)) return q + 1;
    return q;
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// An optional '+' or '-' at `pos`; true for '-'.
bool readSign(std::string_view text, std::size_t& pos) {
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) return text[pos++] == '-';
    return false;
}

// The significant digits of a mantissa, without leading zeros, and the power of ten they are
// scaled by. Digits beyond what any 64-bit result can use only count as "non-zero".
struct Mantissa {
    static constexpr std::size_t kMaxDigits = 40;

    std::string digits;
    std::int64_t exponent = 0;
    bool anyDigit = false;
    bool stickyNonZero = false;  // a non-zero digit was dropped beyond `digits`

    void take(char c, bool fraction) {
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
    }
};

// The integer digits and, after `decimalSeparator`, the fraction digits at `pos`.
Mantissa readMantissa(std::string_view text, std::size_t& pos, char decimalSeparator) {
    Mantissa m;
    while (pos < text.size() && isDigit(text[pos])) m.take(text[pos++], false);
    if (pos < text.size() && text[pos] == decimalSeparator) {
        ++pos;
        while (pos < text.size() && isDigit(text[pos])) m.take(text[pos++], true);
    }
    return m;
}

// An optional exponent ("e", "E", a sign, digits) at `pos`, added to `exponent`; false when
// the "e" has no digits.
bool readExponent(std::string_view text, std::size_t& pos, std::int64_t& exponent) {
    if (pos >= text.size() || (text[pos] != 'e' && text[pos] != 'E')) return true;
    ++pos;
    const bool negExp = readSign(text, pos);
    if (pos >= text.size() || !isDigit(text[pos])) return false;
    std::int64_t e = 0;
    while (pos < text.size() && isDigit(text[pos])) {
        if (e < 100000) e = e * 10 + (text[pos] - '0');
        ++pos;
    }
    exponent += negExp ? -e : e;
    return true;
}

constexpr auto kMaxValue = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// The value of a mantissa with an exponent of 0 or more; none when it does not fit.
std::optional<std::uint64_t> scaleUp(const Mantissa& m) {
    if (static_cast<std::int64_t>(m.digits.size()) + m.exponent > 19) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : m.digits) value = value * 10 + static_cast<std::uint64_t>(c - '0');
    for (std::int64_t i = 0; i < m.exponent; ++i) value *= 10;
    if (value > kMaxValue) return std::nullopt;
    return value;
}

// The value of a mantissa with a negative exponent: its integer part, rounded half to even on
// the dropped digits; none when it does not fit.
std::optional<std::uint64_t> roundDown(const Mantissa& m) {
    const std::int64_t keep = static_cast<std::int64_t>(m.digits.size()) + m.exponent;
    if (keep < 0) return 0;  // below 0.1, so it rounds to 0
    if (keep > 19) return std::nullopt;
    const auto whole = static_cast<std::size_t>(keep);
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < whole; ++i)
        value = value * 10 + static_cast<std::uint64_t>(m.digits[i] - '0');
    const int lead = whole < m.digits.size() ? m.digits[whole] - '0' : 0;
    bool restNonZero = m.stickyNonZero;
    for (std::size_t i = whole + 1; i < m.digits.size(); ++i)
        if (m.digits[i] != '0') restNonZero = true;
    if (lead > 5 || (lead == 5 && (restNonZero || (value & 1) != 0))) ++value;
    if (value > kMaxValue) return std::nullopt;
    return value;
}

}  // namespace

std::int64_t versionFromText(std::string_view text, char decimalSeparator) {
    text = trimBlanks(text);
    std::size_t pos = 0;
    const bool negative = readSign(text, pos);
    Mantissa m = readMantissa(text, pos, decimalSeparator);
    if (!m.anyDigit) return 0;
    if (!readExponent(text, pos, m.exponent)) return 0;
    if (pos != text.size()) return 0;
    if (m.digits.empty()) return 0;

    m.exponent += 4;  // times 10000
    const std::optional<std::uint64_t> value = m.exponent >= 0 ? scaleUp(m) : roundDown(m);
    if (!value) return 0;
    return negative ? -static_cast<std::int64_t>(*value) : static_cast<std::int64_t>(*value);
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
