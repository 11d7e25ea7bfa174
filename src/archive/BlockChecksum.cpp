#include "archive/BlockChecksum.h"

#include <array>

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
    for (std::size_t i = 0; i < 256; ++i)
        t[i] = static_cast<std::uint32_t>(bytes[i]) |
               (static_cast<std::uint32_t>(bytes[i + 1]) << 8) |
               (static_cast<std::uint32_t>(bytes[i + 2]) << 16) |
               (static_cast<std::uint32_t>(bytes[i + 3]) << 24);
    return t;
}

constexpr auto kLookup = makeLookup();

}  // namespace

std::uint32_t blockChecksum(const void* data, std::size_t length) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::uint32_t r = 0xFFFFFFFFu;
    for (std::size_t n = 0; n < length; ++n) r = (r >> 8) ^ kLookup[(r ^ p[n]) & 0xFF];
    return r ^ 0xFFFFFFFFu;
}

}  // namespace vertek::archive
