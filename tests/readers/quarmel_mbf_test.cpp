// Conversion of Quarmel's 4-byte MBF reals to model values.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "readers/Quarmel.h"
#include "readers/QuarmelFormat.h"
#include "readers/Real48.h"
#include "support/QuarmelWriter.h"

namespace vertek::readers {
namespace {

using quarmel::Mbf;
using test::CodificarMBF;

// True when `v` needs at most 40 significant bits, as every 6-byte real does.
bool Cabe40Bits(double v) {
    int e = 0;
    const double m = std::frexp(v, &e);
    const double scaled = std::ldexp(m, 40);
    return scaled == std::floor(scaled);
}

// The double nearest to the 6-byte real nearest to `v`: what a four-decimal result must be.
double Real48Cercano(double v) { return Real48ToDouble(Real48FromValue(v)); }

TEST(QuarmelMbfTest, BytesGiveTheirValue) {
    struct Case {
        Mbf bytes;
        double expected;
    };
    const Case cases[] = {
        {{0x00, 0x00, 0x48, 0x84}, 12.5},   {{0x00, 0x00, 0x00, 0x81}, 1.0},
        {{0x00, 0x00, 0x00, 0x80}, 0.5},    {{0x00, 0x00, 0x00, 0x00}, 0.0},
        {{0xFF, 0xFF, 0xFF, 0x00}, 0.0},  // exponent 0 is zero whatever the fraction holds
        {{0x00, 0x00, 0x80, 0x84}, 0.0},  // -8: negatives become 0
        {{0x00, 0x00, 0x00, 0x7D}, 0.0625},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TQuarmel::ValorMBF(c.bytes), c.expected)
            << int(c.bytes[0]) << " " << int(c.bytes[1]) << " " << int(c.bytes[2]) << " "
            << int(c.bytes[3]);
    }
}

TEST(QuarmelMbfTest, WideningCopiesTheLowByteIntoTheGap) {
    EXPECT_EQ(quarmel::EnsancharMBF({0x11, 0x22, 0x33, 0x84}),
              (quarmel::Real48Bytes{0x84, 0x11, 0x11, 0x11, 0x22, 0x33}));
    // The widened real's value agrees with the RAK reader's independent 6-byte decoder.
    std::mt19937 gen(42);
    for (int i = 0; i < 2000; ++i) {
        const Mbf m{static_cast<std::uint8_t>(gen()), static_cast<std::uint8_t>(gen()),
                    static_cast<std::uint8_t>(gen()), static_cast<std::uint8_t>(gen())};
        const auto wide = quarmel::EnsancharMBF(m);
        EXPECT_EQ(quarmel::ValorReal48(wide), Real48ToDouble(wide));
    }
}

TEST(QuarmelMbfTest, ValuesRoundToFourDecimals) {
    struct Case {
        double stored;    // written as the nearest MBF real
        double expected;  // four-decimal value, held as the nearest 6-byte real
    };
    const Case cases[] = {
        {3.14159, 3.1416},
        {2.71828, 2.7183},  // rounded, where the RAK reader truncates
        {0.7, 0.7},         // the MBF real lies just above 0.7
        {12.34, 12.34},
        {0.00015, 0.0002},
        {0.03125, 0.0312},  // exact tie at the integer step: to even
        {0.09375, 0.0938},  // exact tie: to even, upward
        {1234.5678, 1234.5678},
        {210000.0, 210000.0},
        {250000.0, 210000.0},  // v * 10000 capped at 2.1e9
        {999999.0, 210000.0},
        {0.0001, 0.0},  // the nearest MBF real lies below 0.0001
        {0.00005, 0.0},
        {-5.0, 0.0},
    };
    for (const auto& c : cases) {
        const double got = TQuarmel::ValorMBF(CodificarMBF(c.stored));
        EXPECT_EQ(got, c.expected == 0 ? 0.0 : Real48Cercano(c.expected)) << c.stored;
        EXPECT_TRUE(Cabe40Bits(got)) << c.stored;
    }
}

TEST(QuarmelMbfTest, MillionAndMoreGiveTheLargestReal) {
    const double tope = quarmel::ValorTope();
    EXPECT_NEAR(tope, 1.7e38, 0.01e38);
    EXPECT_EQ(tope, Real48ToDouble({0xFF, 0x67, 0x3C, 0x9E, 0xC9, 0x7F}));
    for (double v : {1'000'000.0, 2'000'000.0, 1e20, 1.7e38}) {
        EXPECT_EQ(TQuarmel::ValorMBF(CodificarMBF(v)), tope) << v;
    }
}

TEST(QuarmelMbfTest, ScaledValueRoundsAt40BitsBeforeTheIntegerStep) {
    // v * 10000 = 1073742411 + 511/1024 exactly. At 40 bits that is a tie between
    // ...+510/1024 and ...+512/1024; away from zero gives exactly ...+0.5, which goes to the even
    // 1073742412. Rounding the exact product in one step would give ...411.
    const double v = std::ldexp(1759219567.0, -14);
    EXPECT_EQ(quarmel::RedondearValor(v), Real48Cercano(107374.2412));
}

TEST(QuarmelMbfTest, RoundingCodes) {
    struct Case {
        std::uint8_t code;
        std::int8_t redondeo;
    };
    const Case cases[] = {{'0', 0},  {'1', 0},  {'2', 1},  {'3', 1}, {'4', 2}, {'5', 2}, {'6', -1},
                          {'7', -2}, {'8', -3}, {'9', -4}, {' ', 0}, {'A', 0}, {0, 0},   {0xFF, 0}};
    for (const auto& c : cases) EXPECT_EQ(quarmel::RedondeoDeCodigo(c.code), c.redondeo) << c.code;
}

}  // namespace
}  // namespace vertek::readers
