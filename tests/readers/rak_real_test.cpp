#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "readers/Real48.h"

using namespace vertek::readers;

namespace {

// The 6-byte real nearest to `v`, as the RAK reader brings it into the model.
double stored(double v) { return RakRealToModel(Real48FromValue(v)); }

// The 6-byte real with the given sign, exponent and 40-bit significand M (top bit set).
Real48 make(bool negative, int e, std::uint64_t m) {
    Real48 r{};
    r[0] = static_cast<std::uint8_t>(e);
    for (int i = 1; i <= 5; ++i) r[i] = static_cast<std::uint8_t>(m >> (8 * (i - 1)));
    r[5] = static_cast<std::uint8_t>((r[5] & 0x7F) | (negative ? 0x80 : 0));
    return r;
}

}  // namespace

TEST(Real48, DecodesKnownBytes) {
    EXPECT_EQ(Real48ToDouble({0x81, 0, 0, 0, 0, 0}), 1.0);
    EXPECT_EQ(Real48ToDouble({0x84, 0, 0, 0, 0, 0x48}), 12.5);
    EXPECT_EQ(Real48ToDouble({0x84, 0, 0, 0, 0, 0xC8}), -12.5);
    EXPECT_EQ(Real48ToDouble({0x80, 0, 0, 0, 0, 0}), 0.5);
    // Exponent 0 is zero whatever the other bytes hold.
    EXPECT_EQ(Real48ToDouble({0x00, 0xFF, 0x12, 0x34, 0x56, 0xFF}), 0.0);
    EXPECT_EQ(RakRealToModel({0x00, 0xFF, 0x12, 0x34, 0x56, 0xFF}), 0.0);
}

TEST(Real48, RakValuesAreTruncatedToFourDecimals) {
    struct Case {
        double storedValue;
        double model;
    };
    const Case cases[] = {
        {0.7, 0.6999},        // the nearest 6-byte real lies just below 0.7
        {12.34, 12.3399},     // likewise
        {0.3, 0.3},           // the nearest lies just above 0.3
        {2.71828, 2.7182},    // truncated, not rounded
        {-1.23456, -1.2345},  // toward zero
        {0.00009, 0.0},      {-0.00009, 0.0}, {-5.0, -5.0},
        {88.5, 88.5},        {1e30, 0.0},  // above 1e27: no value (as a maximum: no upper limit)
        {1.7e38, 0.0},       {9e14, 9e14},    {-9e14, -9e14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storedValue);
        EXPECT_EQ(stored(c.storedValue), c.model);
    }
}

TEST(Real48, ScaledValueOutsideSigned64BitsIsAnInvalidOperation) {
    for (double v : {1e15, 1e20, 5e26, -1e15, -1e30}) {
        SCOPED_TRACE(v);
        try {
            stored(v);
            FAIL() << "no exception";
        } catch (const EInvalidOp& e) {
            EXPECT_STREQ(e.what(), "Invalid floating point operation");
        }
    }
}

TEST(Real48, TheLimitOf1e27IsExact) {
    // 1e27 lies between two 6-byte reals (exponent 129 + 89 = 218); the one above becomes 0,
    // the one below is kept and so fails the 64-bit scaling.
    const double below = Real48ToDouble(make(false, 218, 0xCECB8F27F4ull));
    const double above = Real48ToDouble(make(false, 218, 0xCECB8F27F5ull));
    ASSERT_LT(below, 1e27L);
    ASSERT_GT(static_cast<long double>(above), 1e27L);
    EXPECT_EQ(RakRealToModel(make(false, 218, 0xCECB8F27F5ull)), 0.0);
    EXPECT_THROW(RakRealToModel(make(false, 218, 0xCECB8F27F4ull)), EInvalidOp);
}

TEST(Real48, TheSigned64BitEdgeIsExact) {
    // M * 10000 * 2^k: the largest magnitude below 2^63 passes, 2^63 itself only when negative.
    // 2^63 / 10000 is not a 6-byte real, so test through exact powers of two instead:
    // v = 2^49 gives T = 10000 * 2^49 < 2^63; v = 2^50 gives T = 10000 * 2^50 >= 2^63.
    EXPECT_EQ(RakRealToModel(make(false, 129 + 49, 1ull << 39)), std::ldexp(1.0, 49));
    EXPECT_EQ(RakRealToModel(make(true, 129 + 49, 1ull << 39)), -std::ldexp(1.0, 49));
    EXPECT_THROW(RakRealToModel(make(false, 129 + 50, 1ull << 39)), EInvalidOp);
    EXPECT_THROW(RakRealToModel(make(true, 129 + 50, 1ull << 39)), EInvalidOp);
}

TEST(Real48, EncodingRoundsToNearestWithTiesAwayFromZero) {
    EXPECT_EQ(Real48FromValue(1.0), (Real48{0x81, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Real48FromValue(-12.5), (Real48{0x84, 0, 0, 0, 0, 0xC8}));
    EXPECT_EQ(Real48FromValue(0.0), Real48{});
    // 1 + 2^-40 lies halfway between 1 and the next 6-byte real 1 + 2^-39.
    EXPECT_EQ(Real48ToDouble(Real48FromValue(1.0 + std::ldexp(1.0, -40))),
              1.0 + std::ldexp(1.0, -39));
    EXPECT_EQ(Real48ToDouble(Real48FromValue(-1.0 - std::ldexp(1.0, -40))),
              -1.0 - std::ldexp(1.0, -39));
    EXPECT_EQ(Real48ToDouble(Real48FromValue(1.0 + std::ldexp(1.0, -41))), 1.0);
    // Rounding up across a power of two carries into the exponent.
    EXPECT_EQ(Real48ToDouble(Real48FromValue(2.0 - std::ldexp(1.0, -42))), 2.0);
    // Too small: 0. Too large or not a number: overflow.
    EXPECT_EQ(Real48FromValue(1e-40), Real48{});
    EXPECT_THROW(Real48FromValue(1e39), EOverflow);
    EXPECT_THROW(Real48FromValue(INFINITY), EOverflow);
    EXPECT_THROW(Real48FromValue(NAN), EOverflow);
}

TEST(Real48, EveryRealSurvivesARoundTrip) {
    std::mt19937_64 gen(42);
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t bits = gen();
        Real48 r{};
        for (int b = 0; b < 6; ++b) r[b] = static_cast<std::uint8_t>(bits >> (8 * b));
        if (r[0] == 0) continue;
        ASSERT_EQ(Real48FromValue(Real48ToDouble(r)), r);
    }
}
