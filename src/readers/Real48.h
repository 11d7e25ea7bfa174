#pragma once
// The 6-byte real of the RAK format (and the widened form of Quarmel's 4-byte reals).
//
// Byte 0 is the exponent e with bias 129; e = 0 means 0 whatever the other bytes hold.
// Bytes 1..5 hold a 39-bit fraction f, least significant byte first; its top 7 bits are bits
// 0..6 of byte 5, and bit 7 of byte 5 is the sign s. The value is
//     (-1)^s * (1 + f / 2^39) * 2^(e - 129)  ==  (-1)^s * M * 2^(e - 168),  M = 2^39 + f,
// so the significand M has 40 bits and every 6-byte real is exactly a double.

#include <array>
#include <cstdint>

#include "platform/Error.h"

namespace vertek::readers {

using Real48 = std::array<std::uint8_t, 6>;

// A conversion whose result does not fit: "Invalid floating point operation".
class EInvalidOp : public vertek::Error {
public:
    EInvalidOp();
};

// A value too large for a 6-byte real: "Floating point overflow".
class EOverflow : public vertek::Error {
public:
    EOverflow();
};

// The exact value of a 6-byte real.
double Real48ToDouble(const Real48& r);

// The 6-byte real nearest to `v`, an exact tie going away from zero (rounding at 40 significant
// bits). Values too small for the format (below about 2.9e-39 in magnitude) give 0; values too
// large (about 1.7e38 and up), infinities and NaN raise EOverflow.
Real48 Real48FromValue(long double v);

// A stored RAK real brought into the model: values above 1e27 become 0; otherwise the value is
// truncated toward zero to four decimals (T = trunc(v * 10000) in exact integer arithmetic,
// then T / 10000 as a double). Raises EInvalidOp when T does not fit a signed 64-bit integer.
double RakRealToModel(const Real48& r);

}  // namespace vertek::readers
