#include "archive/ByteCoding.h"

#include <bit>
#include <limits>

namespace vertek::archive::coding {

namespace {

constexpr int kDoubleBias = 1023;
constexpr int kExtendedBias = 16383;
constexpr std::uint64_t kIntegerBit = 1ULL << 63;

// The 64-bit mantissa comes first, then the sign bit and the 15-bit exponent.
void store(unsigned char out[10], std::uint64_t mantissa, std::uint16_t signExponent) {
    putU64(out, mantissa);
    putU16(out + 8, signExponent);
}

}  // namespace

void encodeExtended(double value, unsigned char out[10]) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const std::uint16_t sign = (bits >> 63) ? 0x8000 : 0;
    const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((1ULL << 52) - 1);
    if (exponent == 0x7FF) {  // infinity, or NaN with its payload kept
        const std::uint64_t m =
            fraction == 0 ? kIntegerBit : (kIntegerBit | (1ULL << 62) | (fraction << 11));
        store(out, m, sign | 0x7FFF);
    } else if (exponent == 0 && fraction == 0) {
        store(out, 0, sign);
    } else if (exponent == 0) {  // subnormal double: normal as an extended
        const int shift = std::countl_zero(fraction);
        // value = fraction * 2^-1074 = (fraction << shift) * 2^(E - 16383 - 63)
        store(out, fraction << shift,
              sign | static_cast<std::uint16_t>(kExtendedBias + 63 - 1074 - shift));
    } else {
        store(out, kIntegerBit | (fraction << 11),
              sign | static_cast<std::uint16_t>(exponent - kDoubleBias + kExtendedBias));
    }
}

void putExtended(std::string& out, double value) {
    unsigned char b[10];
    encodeExtended(value, b);
    out.append(reinterpret_cast<const char*>(b), 10);
}

double decodeExtended(const unsigned char in[10]) {
    std::uint64_t m = getU64(in);
    const std::uint16_t se = getU16(in + 8);
    const bool negative = (se & 0x8000) != 0;
    const int e = se & 0x7FFF;
    const std::uint64_t signBit = negative ? (1ULL << 63) : 0;
    if (e == 0x7FFF) {
        if ((m & ~kIntegerBit) == 0)
            return negative ? -std::numeric_limits<double>::infinity()
                            : std::numeric_limits<double>::infinity();
        return std::bit_cast<double>(signBit | 0x7FF8000000000000ULL |
                                     ((m >> 11) & ((1ULL << 52) - 1)));
    }
    if (m == 0) return negative ? -0.0 : 0.0;
    // value = m * 2^(e' - 16383 - 63), with e' = 1 for the denormal exponent 0.
    const int shift = std::countl_zero(m);
    m <<= shift;
    const int e2 = (e == 0 ? 1 : e) - kExtendedBias - 63 - shift;  // value = m * 2^e2
    int x = e2 + 63;                                               // value in [2^x, 2^(x+1))
    std::uint64_t result;
    if (x >= 1 - kDoubleBias) {
        std::uint64_t q = m >> 11;
        const std::uint64_t rem = m & 0x7FF;
        if (rem > 0x400 || (rem == 0x400 && (q & 1))) ++q;
        if (q == (1ULL << 53)) {
            q >>= 1;
            ++x;
        }
        if (x > kDoubleBias)
            return negative ? -std::numeric_limits<double>::infinity()
                            : std::numeric_limits<double>::infinity();
        result = (static_cast<std::uint64_t>(x + kDoubleBias) << 52) | (q & ((1ULL << 52) - 1));
    } else {
        // Subnormal result: units of 2^-1074; d bits of m fall below the last place.
        const int d = -(e2 + 1074);
        std::uint64_t q;
        if (d > 64) {
            q = 0;
        } else if (d == 64) {
            q = m > kIntegerBit ? 1 : 0;
        } else {
            q = m >> d;
            const std::uint64_t rem = m & ((1ULL << d) - 1);
            const std::uint64_t half = 1ULL << (d - 1);
            if (rem > half || (rem == half && (q & 1))) ++q;
        }
        result = q;  // q == 2^52 lands on the smallest normal by itself
    }
    return std::bit_cast<double>(signBit | result);
}

}  // namespace vertek::archive::coding
