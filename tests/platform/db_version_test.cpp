/*
 * Tests parsing and formatting of database version numbers held as 64-bit integers scaled by
 * 10,000, so 1110.03 is 11100300. Parsing takes the decimal separator as an argument, accepts
 * exponents and surrounding spaces, and rounds exact halves of the last unit to even. It returns 0
 * for text that is not a number in that form or that does not fit. Formatting prints two decimals
 * with the same half-to-even rounding.
 */
#include <gtest/gtest.h>

#include "platform/DbVersion.h"

namespace vertek::platform {
namespace {

TEST(DbVersion, ReadsDecimalsExactlyWithHalvesToEven) {
    struct Case {
        const char* text;
        char separator;
        std::int64_t expected;
    };
    // "0.00015" is 1.5 units and rounds to the even 2, while "0.00005" is 0.5 and rounds to 0.
    // INT64_MAX is 922337203685477.5807 at this scale, so one unit more no longer fits and gives
    // 0. A grouping separator, a stray letter or a mismatched separator also gives 0.
    const Case cases[] = {
        {"1110.03", '.', 11100300},
        {"1110,03", ',', 11100300},
        {"1110.01", '.', 11100100},
        {"1110", '.', 11100000},
        {" 1110.03 ", '.', 11100300},
        {"1.11003e3", '.', 11100300},
        {"111003E-2", '.', 11100300},
        {"-2.5", '.', -25000},
        {".5", '.', 5000},
        {"7.", '.', 70000},
        {"0.00005", '.', 0},
        {"0.00015", '.', 2},  // exact halves go to even
        {"0.000050001", '.', 1},
        {"0.00025", '.', 2},
        {"0.00004999", '.', 0},
        {"0.000001", '.', 0},
        {"922337203685477.5807", '.', INT64_MAX},
        // Not a number in this form: 0.
        {"1110,03", '.', 0},
        {"1110.03", ',', 0},
        {"", '.', 0},
        {"abc", '.', 0},
        {"1.110,03", ',', 0},
        {"1e", '.', 0},
        {"1110.03x", '.', 0},
        {".", '.', 0},
        {"922337203685477.5808", '.', 0},  // does not fit 64 bits
        {"1e30", '.', 0},
        {"1e99999999999", '.', 0},
        {"1e-99999999999", '.', 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(versionFromText(c.text, c.separator), c.expected)
            << '"' << c.text << "\" with '" << c.separator << "'";
    }
    // A long run of digits is handled without loss or overflow.
    EXPECT_EQ(versionFromText("1110.03" + std::string(2000, '0') + "1", '.'), 11100300);
    EXPECT_EQ(versionFromText("0.00005" + std::string(2000, '0') + "1", '.'), 1);
    EXPECT_EQ(versionFromText(std::string(2000, '0') + "1110.03", '.'), 11100300);
}

TEST(DbVersion, FormatsWithTwoDecimals) {
    EXPECT_EQ(versionToText(CurrentDBVersion, '.'), "1110.03");
    EXPECT_EQ(versionToText(CurrentDBVersion, ','), "1110,03");
    EXPECT_EQ(versionToText(DBVersion111000, '.'), "1110.00");
    EXPECT_EQ(versionToText(0, '.'), "0.00");
    // 50 is 0.005, half a hundredth, and goes to the even 0.00. 150 is 0.015 and goes to 0.02.
    EXPECT_EQ(versionToText(50, '.'), "0.00");  // half a hundredth: to even
    EXPECT_EQ(versionToText(150, '.'), "0.02");
    EXPECT_EQ(versionToText(-11100300, '.'), "-1110.03");
    // INT64_MIN is -922337203685477.5808 at this scale, cut to two decimals.
    EXPECT_EQ(versionToText(INT64_MIN, '.'), "-922337203685477.58");
}

}  // namespace
}  // namespace vertek::platform
