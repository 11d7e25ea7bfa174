// Byte-level coding of the archive records: extended reals, block checksum, header and entry.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "archive/ArchiveRecords.h"
#include "archive/BlockChecksum.h"
#include "archive/BlockCodec.h"
#include "archive/ByteCoding.h"

using namespace vertek::archive;
using namespace vertek::archive::coding;

namespace {

// Encodes v through putExtended into a fresh string, so tests can compare the 10 stored bytes
// directly.
std::string ext(double v) {
    std::string s;
    putExtended(s, v);
    return s;
}

// Each int becomes one char, so callers give byte values in 0..255.
std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b) s.push_back(static_cast<char>(v));
    return s;
}

// Builds a 10-byte extended real by hand: eight mantissa bytes low byte first, then the 16-bit
// sign-and-exponent little-endian. This lets tests set mantissa bits the encoder would never
// write, such as a clear integer bit.
double decode(std::uint64_t mantissa, std::uint16_t se) {
    unsigned char b[10];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(mantissa >> (8 * i));
    b[8] = static_cast<unsigned char>(se);
    b[9] = static_cast<unsigned char>(se >> 8);
    return decodeExtended(b);
}

}  // namespace

// Fixed answers from stored archives: "abc" must differ from the standard CRC-32 value, and zero
// bytes give 0.
TEST(BlockChecksum, MatchesStoredArchivesNotStandardCrc) {
    EXPECT_EQ(blockChecksum("abc", 3), 0x932BC606u);
    EXPECT_NE(blockChecksum("abc", 3), 0x352441C2u);  // the standard CRC-32
    EXPECT_EQ(blockChecksum("", 0), 0u);
}

// The interleaved form must give exactly the one-block values, whatever the mix of lengths:
// chains that end early, spare lanes, groups beyond four, odd tails after the 8-byte words.
TEST(BlockChecksum, SeveralAtOnceMatchOneAtATime) {
    // Seed 7 keeps the pool bytes and block offsets the same on every run.
    std::mt19937 rng(7);
    std::vector<unsigned char> pool(70000);
    for (auto& b : pool) b = static_cast<unsigned char>(rng());
    const std::vector<std::vector<std::size_t>> groups = {
        {0},
        {1, 8, 9, 15},
        {0, 0, 0, 0},
        {65536, 0, 17, 4099},
        {12345, 1},
        {3, 3, 3, 3},
        {64, 7},
        {9, 9, 9},
        {2, 65536, 3, 65536, 1023},
        {100, 5000, 5000, 100, 1, 0, 9, 8, 33},
    };
    for (const auto& lengths : groups) {
        std::vector<ChecksumBlock> blocks;
        for (std::size_t n : lengths)
            blocks.push_back({pool.data() + rng() % (pool.size() - n + 1), n});
        // Filling with 0xDEADBEEF makes a slot the batch call leaves unwritten show up as a
        // mismatch.
        std::vector<std::uint32_t> out(blocks.size(), 0xDEADBEEFu);
        blockChecksums(blocks.data(), blocks.size(), out.data());
        for (std::size_t i = 0; i < blocks.size(); ++i)
            EXPECT_EQ(out[i], blockChecksum(blocks[i].data, blocks[i].length))
                << "block " << i << " of " << blocks.size() << ", length " << blocks[i].length;
    }
    // The batch form must also reproduce the known single values, including 0 for an empty block.
    const ChecksumBlock known[] = {{"abc", 3}, {pool.data(), 5000}, {"", 0}};
    std::uint32_t out[3];
    blockChecksums(known, 3, out);
    EXPECT_EQ(out[0], 0x932BC606u);
    EXPECT_EQ(out[1], blockChecksum(pool.data(), 5000));
    EXPECT_EQ(out[2], 0u);
}

// The mantissa carries an explicit integer bit (0x80 in byte 7) and the exponent is biased by
// 0x3FFF, with the sign in its top bit. For example, 100 = 1.1001b × 2^6 gives a top mantissa byte
// 0xC8 and exponent 0x4005 (bytes 05 40). Likewise 432 = 1.1011b × 2^8 gives D8 and 07 40.
TEST(Extended, KnownEncodings) {
    EXPECT_EQ(ext(0.0), std::string(10, '\0'));
    EXPECT_EQ(ext(1.0), bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}));
    EXPECT_EQ(ext(-2.0), bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xC0}));
    EXPECT_EQ(ext(100.0), bytes({0, 0, 0, 0, 0, 0, 0, 0xC8, 0x05, 0x40}));
    EXPECT_EQ(ext(432.0), bytes({0, 0, 0, 0, 0, 0, 0, 0xD8, 0x07, 0x40}));
}

TEST(Extended, EveryKindOfDoubleRoundTripsExactly) {
    const double values[] = {0.0,
                             -0.0,
                             1.0,
                             0.1,
                             -123456.789,
                             45678.52083333333,  // a date-time
                             1e300,
                             -1e-300,
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::min(),
                             std::numeric_limits<double>::denorm_min(),
                             3 * std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    for (double v : values) {
        const std::string e = ext(v);
        const double back = decodeExtended(reinterpret_cast<const unsigned char*>(e.data()));
        // memcmp compares bits, so -0.0 must come back negative and denormals exactly; NaN is
        // checked only with isnan below.
        EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0) << v;
    }
    const std::string n = ext(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(std::isnan(decodeExtended(reinterpret_cast<const unsigned char*>(n.data()))));
}

// A double keeps 53 of the 64 mantissa bits, so the low 11 bits are dropped and 0x400 is exactly
// half a unit in the last place. 0x400 with an even kept bit stays at 1.0, 0x401 rounds up by
// 2^-52, and 0xC00 has an odd kept bit, so it rounds up to 1 + 2^-51. All ones carries into the
// exponent, giving 2.0.
TEST(Extended, ExtraPrecisionRoundsHalfToEven) {
    const std::uint64_t one = 1ULL << 63;
    EXPECT_EQ(decode(one | 0x400, 0x3FFF), 1.0);            // exactly half: stays even
    EXPECT_EQ(decode(one | 0x401, 0x3FFF), 1.0 + 0x1p-52);  // above half: up
    EXPECT_EQ(decode(one | 0xC00, 0x3FFF), 1.0 + 0x1p-51);  // half, odd: up to even
    EXPECT_EQ(decode(~0ULL, 0x3FFF), 2.0);                  // carries into the exponent
    // Exponent +1024 overflows to infinity; -1074 is the smallest denormal; -1075 is exactly half
    // of it and ties to even 0 unless any lower bit is set.
    EXPECT_EQ(decode(one, 0x3FFF + 1024), std::numeric_limits<double>::infinity());
    EXPECT_EQ(decode(one, 0x3FFF - 1074), std::numeric_limits<double>::denorm_min());
    EXPECT_EQ(decode(one, 0x3FFF - 1075), 0.0);  // half the smallest: even 0
    EXPECT_EQ(decode(one | 1, 0x3FFF - 1075), std::numeric_limits<double>::denorm_min());
    // one>>1 is 0.5 with the integer bit clear; read by value at exponent +1 it is 1.0.
    EXPECT_EQ(decode(one >> 1, 0x4000), 1.0);  // unnormal read by value
    EXPECT_EQ(decode(0, 0x1234), 0.0);
}

// The fixed part ends at 269 and is followed by the 4-byte comment length, giving 273. ArchiveInfo
// at 25 is a count followed by two extended reals (at 29 and 39), and SegmentInfo starts at 49.
// The flags byte at 24 holds the three flags together as 0x16, and Reserved[63] lands at 268.
TEST(Records, EmptyHeaderIs273BytesWithFieldsAtTheirOffsets) {
    TArchiveHeader h;
    h.Signature = kSignature;
    h.Version = 1;
    h.ArchiveID = 0x01020304;
    h.BlockSize = 1000000;
    h.EndOfData = 273;
    h.Segment = 1;
    h.ArchiveFlags = afLastSegment | afSolid | afCompressed;
    h.ArchiveInfo = {1, 432.0, 440.0};
    h.SegmentInfo = {1, 432.0, 440.0};
    h.Reserved[63] = 0x5A;
    const std::string s = encodeHeader(h);
    ASSERT_EQ(s.size(), 273u);
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    EXPECT_EQ(getI32(p + 0), 4664);
    EXPECT_EQ(getI32(p + 8), 0x01020304);
    EXPECT_EQ(getI32(p + 12), 1000000);
    EXPECT_EQ(getI32(p + 20), 1);
    EXPECT_EQ(p[24], 0x16);
    EXPECT_EQ(getI32(p + 25), 1);
    EXPECT_EQ(s.substr(29, 10), ext(432.0));
    EXPECT_EQ(s.substr(39, 10), ext(440.0));
    EXPECT_EQ(getI32(p + 49), 1);
    EXPECT_EQ(p[268], 0x5A);
    EXPECT_EQ(getI32(p + 269), 0);

    // A 4-byte comment makes 277 bytes. decodeHeaderFixed reads only the fixed part, so the
    // comment is sliced from 273 by hand.
    h.Comment = "nota";
    const std::string c = encodeHeader(h);
    ASSERT_EQ(c.size(), 277u);
    TArchiveHeader back;
    decodeHeaderFixed(reinterpret_cast<const unsigned char*>(c.data()), back);
    back.Comment = c.substr(273);
    EXPECT_EQ(back, h);
}

// Entry layout: a 4-byte name length, the name, then 41 fixed bytes. With a 10-byte name, Attr
// sits at 24, Segment (16-bit) at 28, Flags at 38 (0x05) and the last int32 at 51.
TEST(Records, EntryHeaderIs45PlusNameBytes) {
    TFileEntry e;
    e.Name = "sub\\DB.def";
    e.Date = 45000.25;
    e.Attr = faArchive;
    e.Segment = 1;
    e.Offset = 273;
    e.Flags = ffFile | ffLastPart;
    e.Size = 100;
    e.CompressedSize = e.PartCompressedSize = 108;
    e.PartSize = 100;
    const std::string s = encodeEntry(e);
    ASSERT_EQ(s.size(), 45u + 10u);
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    EXPECT_EQ(getI32(p), 10);
    EXPECT_EQ(s.substr(4, 10), e.Name);
    EXPECT_EQ(getI32(p + 14 + 10), 0x20);
    EXPECT_EQ(getU16(p + 18 + 10), 1);
    EXPECT_EQ(p[28 + 10], 0x05);
    EXPECT_EQ(getI32(p + 41 + 10), 108);
    // decodeEntryTail starts after the name and does not fill it, so Name is set first for the
    // equality check.
    TFileEntry back;
    back.Name = e.Name;
    decodeEntryTail(p + 14, back);
    EXPECT_EQ(back, e);
}

TEST(BlockCodec, LevelsAndBlowfishRoundTrip) {
    // clNormal maps to -1, zlib's default level.
    EXPECT_EQ(zlibLevel(TCompressionLevel::clMaximum), 9);
    EXPECT_EQ(zlibLevel(TCompressionLevel::clNormal), -1);
    EXPECT_EQ(zlibLevel(TCompressionLevel::clFast), 5);
    EXPECT_EQ(zlibLevel(TCompressionLevel::clSuperFast), 1);
    EXPECT_EQ(zlibLevel(TCompressionLevel::clNone), 0);

    BlowfishCipher c;
    c.setKey("una clave larga");
    // Lengths straddle the 8-byte cipher block. The output is the padded ciphertext plus one
    // padding-count byte; for example, 9 bytes get 7 padding bytes, so n = 17.
    for (std::size_t len : {1u, 7u, 8u, 9u, 100u}) {
        std::string plain(len, 'x');
        for (std::size_t i = 0; i < len; ++i) plain[i] = static_cast<char>(i * 7);
        std::string stored(len + 8, '\0'), back(len + 8, '\0');
        const std::size_t n = c.encrypt(reinterpret_cast<unsigned char*>(stored.data()),
                                        reinterpret_cast<const unsigned char*>(plain.data()), len);
        EXPECT_EQ(n, len + cryptPadding(len) + 1);
        EXPECT_EQ((n - 1) % 8, 0u);
        auto m = c.decrypt(reinterpret_cast<unsigned char*>(back.data()),
                           reinterpret_cast<const unsigned char*>(stored.data()), n);
        ASSERT_TRUE(m);
        EXPECT_EQ(back.substr(0, *m), plain);
    }
    // decrypt refuses sizes other than 8k + 1 and a final padding byte above 7; junk[8] is that
    // byte in the 9-byte call.
    unsigned char junk[10] = {};
    EXPECT_FALSE(c.decrypt(junk, junk, 10));  // not 8k + 1 bytes
    junk[8] = 9;
    EXPECT_FALSE(c.decrypt(junk, junk, 9));  // padding byte above 7
}
