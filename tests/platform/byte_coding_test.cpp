/*
 * Checks the little-endian byte coding helpers. Reads of 1 to 8 bytes are tried through unsigned
 * char, char and std::byte pointers. Writes either append to a std::string or store through a
 * pointer. Every test value is written at each width and read back, the pointer writes must give
 * the same bytes as the appended string, and the readers must work in constant expressions.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <limits>

#include "platform/ByteCoding.h"

namespace vertek::platform::coding {
namespace {

TEST(ByteCoding, KnownBytesDecodeLowByteFirst) {
    // The top byte 0x88 has its high bit set, so the signed 64-bit read must come out negative and
    // equal the unsigned value cast.
    const unsigned char b[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88};
    EXPECT_EQ(getU8(b), 0x01u);
    EXPECT_EQ(getU16(b), 0x0201u);
    EXPECT_EQ(getU32(b), 0x04030201u);
    EXPECT_EQ(getU64(b), 0x8807060504030201ull);
    // getFixed<5> reads five bytes from b + 1, namely 02 03 04 05 06, lowest first, giving
    // 0x0605040302.
    EXPECT_EQ(getFixed<5>(b + 1), 0x0605040302ull);
    EXPECT_EQ(get<std::int64_t>(b), static_cast<std::int64_t>(0x8807060504030201ull));
    // Read as 16 bits, FE FF is 0xFFFE, which is -2 when signed. The 32-bit read ends in 0x80, so
    // it is negative as well.
    const unsigned char minus[] = {0xFE, 0xFF, 0xFF, 0x80};
    EXPECT_EQ(getI16(minus), -2);
    EXPECT_EQ(getI32(minus), static_cast<std::int32_t>(0x80FFFFFE));
    // The same bytes through char and std::byte pointers (sign of char does not leak in).
    const char* asChar = reinterpret_cast<const char*>(minus);
    EXPECT_EQ(getU32(asChar), 0x80FFFFFEu);
    const auto* asByte = reinterpret_cast<const std::byte*>(minus);
    EXPECT_EQ(getU32(asByte), 0x80FFFFFEu);
}

TEST(ByteCoding, EveryWidthRoundTripsThroughPointerAndString) {
    const std::uint64_t values[] = {0,
                                    1,
                                    0x7F,
                                    0x80,
                                    0xFF,
                                    0x100,
                                    0x7FFF,
                                    0x8000,
                                    0xFFFF,
                                    0x12345678,
                                    0x80000000,
                                    0xFFFFFFFF,
                                    0x123456789ABCDEF0,
                                    std::numeric_limits<std::uint64_t>::max()};
    for (const std::uint64_t v : values) {
        SCOPED_TRACE(v);
        std::string out;
        putU8(out, static_cast<std::uint8_t>(v));
        putU16(out, static_cast<std::uint16_t>(v));
        putU32(out, static_cast<std::uint32_t>(v));
        putI32(out, static_cast<std::int32_t>(v));
        putU64(out, v);
        // Fields of 1, 2, 4, 4 and 8 bytes start at offsets 0, 1, 3, 7 and 11, for 19 bytes in
        // all.
        ASSERT_EQ(out.size(), 1u + 2 + 4 + 4 + 8);
        const char* p = out.data();
        EXPECT_EQ(getU8(p), static_cast<std::uint8_t>(v));
        EXPECT_EQ(getU16(p + 1), static_cast<std::uint16_t>(v));
        EXPECT_EQ(getU32(p + 3), static_cast<std::uint32_t>(v));
        EXPECT_EQ(getI32(p + 7), static_cast<std::int32_t>(v));
        EXPECT_EQ(getU64(p + 11), v);

        // The same layout, written through a pointer into a zeroed buffer, must match the appended
        // string byte for byte.
        std::array<unsigned char, 19> buf{};
        putU8(buf.data(), static_cast<std::uint8_t>(v));
        putU16(buf.data() + 1, static_cast<std::uint16_t>(v));
        putU32(buf.data() + 3, static_cast<std::uint32_t>(v));
        putI32(buf.data() + 7, static_cast<std::int32_t>(v));
        putU64(buf.data() + 11, v);
        EXPECT_EQ(std::string(buf.begin(), buf.end()), out);
        std::array<std::byte, 8> asBytes{};
        put(asBytes.data(), v);
        EXPECT_EQ(get<std::uint64_t>(asBytes.data()), v);
    }
}

TEST(ByteCoding, UsableInConstantExpressions) {
    constexpr unsigned char b[] = {0x78, 0x56, 0x34, 0x12};
    // static_assert makes this a compile-time failure if the readers cannot run in constant
    // expressions.
    static_assert(getU32(b) == 0x12345678u);
    static_assert(getU16(b + 2) == 0x1234u);
}

}  // namespace
}  // namespace vertek::platform::coding
