#include "readers/Real48.h"

#include <cmath>
#include <limits>

#include "platform/ByteCoding.h"

namespace vertek::readers {

namespace {

constexpr int kExponentBias = 168;  // value = M * 2^(e - 168) with the 40-bit significand M
constexpr std::uint64_t kHidden = std::uint64_t{1} << 39;

struct Decoded {
    bool zero = true;
    bool negative = false;
    std::uint64_t significand = 0;  // M, 40 bits, top bit set
    int shift = 0;                  // e - 168
};

Decoded decode(const Real48& r) {
    Decoded d;
    if (r[0] == 0) return d;
    const std::uint64_t f = platform::coding::getFixed<5>(r.data() + 1) & (kHidden - 1);
    d.zero = false;
    d.negative = (r[5] & 0x80) != 0;
    d.significand = kHidden | f;
    d.shift = int{r[0]} - kExponentBias;
    return d;
}

}  // namespace

EInvalidOp::EInvalidOp() : vertek::Error("Invalid floating point operation") {}
EOverflow::EOverflow() : vertek::Error("Floating point overflow") {}

double Real48ToDouble(const Real48& r) {
    const Decoded d = decode(r);
    if (d.zero) return 0.0;
    const double magnitude = std::ldexp(static_cast<double>(d.significand), d.shift);
    return d.negative ? -magnitude : magnitude;
}

Real48 Real48FromValue(long double v) {
    Real48 r{};
    if (std::isnan(v) || std::isinf(v)) throw EOverflow();
    if (v == 0) return r;
    const bool negative = v < 0;
    int exp2 = 0;
    const long double m = std::frexp(std::fabs(v), &exp2);  // |v| = m * 2^exp2, m in [0.5, 1)
    // m * 2^40 is exact (at most 64 significant bits); roundl rounds a tie away from zero.
    long double scaled = std::round(std::ldexp(m, 40));
    std::uint64_t significand = static_cast<std::uint64_t>(scaled);
    if (significand == (kHidden << 1)) {  // rounded up to the next power of two
        significand = kHidden;
        ++exp2;
    }
    const int e = exp2 - 40 + kExponentBias;
    if (e > 255) throw EOverflow();
    if (e < 1) return r;  // below the smallest 6-byte real
    const std::uint64_t f = significand & (kHidden - 1);
    r[0] = static_cast<std::uint8_t>(e);
    for (int i = 1; i <= 5; ++i) r[i] = static_cast<std::uint8_t>(f >> (8 * (i - 1)));
    if (negative) r[5] |= 0x80;
    return r;
}

double RakRealToModel(const Real48& r) {
    const Decoded d = decode(r);
    if (d.zero) return 0.0;

    // Above 1e27 the value becomes 0. Compared exactly: only exponents that put the value at or
    // above 2^40 can exceed it, and then M << shift (at most 127 bits) fits 128 bits.
    if (!d.negative && d.shift > 0) {
        unsigned __int128 limit = 1;
        for (int i = 0; i < 27; ++i) limit *= 10;
        const unsigned __int128 value = static_cast<unsigned __int128>(d.significand) << d.shift;
        if (value > limit) return 0.0;
    }

    // T = trunc(v * 10000): M * 10000 < 2^54, exact in 64 bits; the shift then scales it.
    const std::uint64_t product = d.significand * 10000u;
    const std::uint64_t maxMagnitude =
        d.negative ? (std::uint64_t{1} << 63) : (std::uint64_t{1} << 63) - 1;
    std::uint64_t magnitude = 0;
    if (d.shift >= 0) {
        if (d.shift >= 64 || product > (maxMagnitude >> d.shift)) throw EInvalidOp();
        magnitude = product << d.shift;
    } else {
        magnitude = (-d.shift >= 64) ? 0 : product >> -d.shift;
    }
    if (magnitude > maxMagnitude) throw EInvalidOp();
    if (magnitude == 0) return 0.0;

    // T / 10000: exact dividend up to 2^53 gives a correctly rounded quotient in double; larger
    // magnitudes (values beyond about 9e11) go through long double.
    double result;
    if (magnitude <= (std::uint64_t{1} << 53)) {
        result = static_cast<double>(magnitude) / 10000.0;
    } else {
        result = static_cast<double>(static_cast<long double>(magnitude) / 10000.0L);
    }
    return d.negative ? -result : result;
}

}  // namespace vertek::readers
