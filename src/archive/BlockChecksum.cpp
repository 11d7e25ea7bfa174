#include "archive/BlockChecksum.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "platform/ByteCoding.h"

namespace vertek::archive {

namespace {

constexpr std::array<std::uint32_t, 256> makeCrcTable() {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t k = 0; k < 256; ++k) {
        std::uint32_t c = k;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        t[k] = c;
    }
    return t;
}

// The 256 values the byte-offset lookup can produce: the little-endian word at byte i of the
// 1024-byte table, which straddles two entries when i is not a multiple of 4.
constexpr std::array<std::uint32_t, 256> makeLookup() {
    constexpr auto crc = makeCrcTable();
    std::array<std::uint8_t, 1024> bytes{};
    for (std::size_t k = 0; k < 256; ++k)
        for (std::size_t j = 0; j < 4; ++j)
            bytes[4 * k + j] = static_cast<std::uint8_t>(crc[k] >> (8 * j));
    std::array<std::uint32_t, 256> t{};
    for (std::size_t i = 0; i < 256; ++i) t[i] = platform::coding::getU32(bytes.data() + i);
    return t;
}

constexpr auto kLookup = makeLookup();

// The four chains must stay in general registers: packed into one vector register they would
// go through extra shuffles on every step, which lengthens each chain.
#if defined(__GNUC__) && !defined(__clang__)
#define KEEP_SCALAR __attribute__((optimize("no-tree-slp-vectorize")))
#else
#define KEEP_SCALAR
#endif

// One step of the chain: the running value r takes in byte b.
inline std::uint32_t step(std::uint32_t r, std::uint8_t b) {
    return (r >> 8) ^ kLookup[(r ^ b) & 0xFF];
}

// Eight bytes at p as a little-endian word, so that they are taken in order from its low end.
inline std::uint64_t load64(const std::uint8_t* p) { return platform::coding::getU64(p); }

inline std::uint8_t byteAt(std::uint64_t w, int k) {
    return static_cast<std::uint8_t>(w >> (8 * k));
}

// Advances one chain by `length` bytes from p.
std::uint32_t advance1(std::uint32_t r, const std::uint8_t* p, std::size_t length) {
    std::size_t n = 0;
    for (; n + 8 <= length; n += 8) {
        const std::uint64_t w = load64(p + n);
        for (int k = 0; k < 8; ++k) r = step(r, byteAt(w, k));
    }
    for (; n < length; ++n) r = step(r, p[n]);
    return r;
}

// Advances four chains by `length` bytes each: chain i reads from p[i]. Their steps alternate
// so that the four table loads are in flight together instead of one after another.
KEEP_SCALAR void advance4(std::uint32_t* r, const std::uint8_t* const* p, std::size_t length) {
    std::uint32_t a = r[0], b = r[1], c = r[2], d = r[3];
    std::size_t n = 0;
    for (; n + 8 <= length; n += 8) {
        const std::uint64_t wa = load64(p[0] + n), wb = load64(p[1] + n), wc = load64(p[2] + n),
                            wd = load64(p[3] + n);
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k) {
            a = step(a, byteAt(wa, k));
            b = step(b, byteAt(wb, k));
            c = step(c, byteAt(wc, k));
            d = step(d, byteAt(wd, k));
        }
    }
    for (; n < length; ++n) {
        a = step(a, p[0][n]);
        b = step(b, p[1][n]);
        c = step(c, p[2][n]);
        d = step(d, p[3][n]);
    }
    r[0] = a;
    r[1] = b;
    r[2] = c;
    r[3] = d;
}

constexpr std::size_t kStreams = 4;

// Up to kStreams blocks: all chains run together over the shortest remaining length, then
// the finished ones drop out and the rest go on together.
void checksumGroup(const ChecksumBlock* blocks, std::size_t count, std::uint32_t* out) {
    std::uint32_t r[kStreams];
    const std::uint8_t* p[kStreams];
    std::size_t left[kStreams];
    std::size_t slot[kStreams];  // which of the blocks each live chain belongs to
    for (std::size_t i = 0; i < count; ++i) {
        r[i] = 0xFFFFFFFFu;
        p[i] = static_cast<const std::uint8_t*>(blocks[i].data);
        left[i] = blocks[i].length;
        slot[i] = i;
    }
    std::size_t live = count;
    while (live > 0) {
        std::size_t n = left[0];
        for (std::size_t i = 1; i < live; ++i) n = std::min(n, left[i]);
        if (live == 1) {
            r[0] = advance1(r[0], p[0], n);
        } else {
            // Fewer than four chains: the spare lanes repeat chain 0, whose extra results are
            // dropped. They cost issue slots but no time on the chains that count.
            for (std::size_t i = live; i < kStreams; ++i) {
                r[i] = r[0];
                p[i] = p[0];
            }
            advance4(r, p, n);
        }
        std::size_t kept = 0;
        for (std::size_t i = 0; i < live; ++i) {
            if (left[i] == n) {
                out[slot[i]] = r[i] ^ 0xFFFFFFFFu;
                continue;
            }
            r[kept] = r[i];
            p[kept] = p[i] + n;
            left[kept] = left[i] - n;
            slot[kept] = slot[i];
            ++kept;
        }
        live = kept;
    }
}

}  // namespace

std::uint32_t blockChecksum(const void* data, std::size_t length) {
    return advance1(0xFFFFFFFFu, static_cast<const std::uint8_t*>(data), length) ^ 0xFFFFFFFFu;
}

void blockChecksums(const ChecksumBlock* blocks, std::size_t count, std::uint32_t* out) {
    for (std::size_t i = 0; i < count; i += kStreams)
        checksumGroup(blocks + i, std::min(kStreams, count - i), out + i);
}

}  // namespace vertek::archive
