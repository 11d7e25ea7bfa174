#include "readers/QuarmelFormat.h"

#include <bit>
#include <cmath>

#include "platform/ByteCoding.h"

namespace vertek::readers::quarmel {

namespace {

constexpr std::uint64_t kTop40 = 1ull << 40;  // one past the largest 40-bit significand
constexpr std::uint64_t kLow40 = 1ull << 39;  // the smallest normalised 40-bit significand
constexpr std::uint64_t kTopeEscalado = 2'100'000'000;  // cap of v * 10000

// A positive real as significand * 2^exponent.
struct Binario {
    std::uint64_t significand;
    int exponent;
};

// `x` rounded to its 40 most significant bits, ties away from zero.
Binario redondear40(std::uint64_t x, int exponent) {
    const int bits = std::bit_width(x);
    if (bits <= 40) return {x, exponent};
    const int drop = bits - 40;
    std::uint64_t kept = x >> drop;
    const std::uint64_t rest = x & ((1ull << drop) - 1);
    if (rest >= (1ull << (drop - 1))) ++kept;
    if (kept == kTop40) return {kept >> 1, exponent + drop + 1};
    return {kept, exponent + drop};
}

// s = significand * 2^exponent rounded to the nearest integer, an exact tie to the even one.
// The caller guarantees that the result fits 64 bits.
std::uint64_t redondearEnteroPar(const Binario& s) {
    if (s.exponent >= 0) return s.significand << s.exponent;
    const int shift = -s.exponent;
    if (shift > 41) return 0;  // s < 2^40 / 2^42 = 1/4
    std::uint64_t q = s.significand >> shift;
    const std::uint64_t rest = s.significand & ((1ull << shift) - 1);
    const std::uint64_t half = 1ull << (shift - 1);
    if (rest > half || (rest == half && (q & 1))) ++q;
    return q;
}

// q / 10000 rounded to 40 significant bits (ties away from zero; no tie can occur, as
// q / 10000 is never a dyadic fraction of more than 22 significant bits), as a double.
double dividirPorDiezMil(std::uint64_t q) {
    if (q == 0) return 0.0;
    // Scale so that the quotient's integer part has exactly 40 bits.
    int k = 54 - std::bit_width(q);
    unsigned __int128 num = static_cast<unsigned __int128>(q) << k;
    std::uint64_t quot = static_cast<std::uint64_t>(num / 10000);
    while (quot >= kTop40) {
        --k;
        num = static_cast<unsigned __int128>(q) << k;
        quot = static_cast<std::uint64_t>(num / 10000);
    }
    while (quot < kLow40) {
        ++k;
        num = static_cast<unsigned __int128>(q) << k;
        quot = static_cast<std::uint64_t>(num / 10000);
    }
    const auto rest = static_cast<std::uint64_t>(num % 10000);
    if (2 * rest >= 10000) ++quot;
    if (quot == kTop40) {
        quot >>= 1;
        --k;
    }
    return std::ldexp(static_cast<double>(quot), -k);
}

}  // namespace

std::int8_t RedondeoDeCodigo(std::uint8_t codigo) {
    switch (codigo) {
        case '2':
        case '3':
            return 1;
        case '4':
        case '5':
            return 2;
        case '6':
            return -1;
        case '7':
            return -2;
        case '8':
            return -3;
        case '9':
            return -4;
        default:
            return 0;
    }
}

Real48Bytes EnsancharMBF(const Mbf& mbf) {
    return {mbf[3], mbf[0], mbf[0], mbf[0], mbf[1], mbf[2]};
}

double ValorReal48(const Real48Bytes& r) {
    if (r[0] == 0) return 0.0;
    // Bytes 1 to 5: the 39-bit fraction, little-endian, under the sign bit.
    const std::uint64_t fraction = platform::coding::getFixed<5>(r.data() + 1) & (kLow40 - 1);
    const double magnitude =
        std::ldexp(static_cast<double>(kLow40 | fraction), int{r[0]} - 129 - 39);
    return (r[5] & 0x80u) ? -magnitude : magnitude;
}

double ValorTope() { return ValorReal48({0xFF, 0x67, 0x3C, 0x9E, 0xC9, 0x7F}); }

double RedondearValor(double v) {
    // Also catches NaN, which no 6-byte real can hold.
    if (!(v >= kValorMinimo)) return 0.0;
    if (v >= 1'000'000.0) return ValorTope();

    // v = m * 2^e with m in [0.5, 1); its significand as a 40-bit integer. A 6-byte real has at
    // most 40 significant bits, so the product is exact; anything finer is rounded off first.
    int e = 0;
    const double m = std::frexp(v, &e);
    const double scaled = std::ldexp(m, 40);
    std::uint64_t significand = static_cast<std::uint64_t>(scaled);
    if (scaled - static_cast<double>(significand) >= 0.5) ++significand;
    int exponent = e - 40;

    // s = v * 10000: the exact product has at most 54 bits; keep 40, ties away from zero.
    Binario s = redondear40(significand * 10000u, exponent);
    // A 40-bit value is exact as a double, and so is the cap 2.1e9.
    if (std::ldexp(static_cast<double>(s.significand), s.exponent) > 2.1e9) s = {kTopeEscalado, 0};
    return dividirPorDiezMil(redondearEnteroPar(s));
}

double ValorMBF(const Mbf& mbf) { return RedondearValor(ValorReal48(EnsancharMBF(mbf))); }

}  // namespace vertek::readers::quarmel
