#pragma once
// Little-endian numbers in byte buffers, byte by byte so the result does not depend on the host
// or on alignment. get* read at a pointer; put* write at a pointer or append to a string.
// Format-specific codings (Paradox's flipped integers, the archive's 80-bit reals, 6-byte and
// MBF reals) live with their formats and are built on these.
//
// Pointers may be to char, unsigned char or std::byte; callers check lengths before decoding.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

namespace vertek::platform::coding {

template <class B>
concept Byte = sizeof(B) == 1 && (std::is_integral_v<B> || std::is_same_v<B, std::byte>);

// The N bytes at p as an unsigned little-endian number. Written as one expression so that
// compilers turn it into a single load on little-endian hosts.
template <std::size_t N, Byte B>
constexpr std::uint64_t getFixed(const B* p) {
    static_assert(N >= 1 && N <= 8);
    return [p]<std::size_t... I>(std::index_sequence<I...>) {
        return ((std::uint64_t{static_cast<std::uint8_t>(p[I])} << (8 * I)) | ...);
    }
    (std::make_index_sequence<N>{});
}

// Writes the low N bytes of v at p.
template <std::size_t N, Byte B>
constexpr void putFixed(B* p, std::uint64_t v) {
    static_assert(N >= 1 && N <= 8);
    [ p, v ]<std::size_t... I>(std::index_sequence<I...>) {
        ((p[I] = static_cast<B>((v >> (8 * I)) & 0xFF)), ...);
    }
    (std::make_index_sequence<N>{});
}

// The n (at most 8) bytes at p as an unsigned little-endian number.
template <Byte B>
constexpr std::uint64_t getUnsigned(const B* p, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = n; i-- > 0;) v = (v << 8) | static_cast<std::uint8_t>(p[i]);
    return v;
}

template <Byte B>
constexpr std::uint8_t getU8(const B* p) {
    return static_cast<std::uint8_t>(p[0]);
}
template <Byte B>
constexpr std::uint16_t getU16(const B* p) {
    return static_cast<std::uint16_t>(getFixed<2>(p));
}
template <Byte B>
constexpr std::int16_t getI16(const B* p) {
    return static_cast<std::int16_t>(getU16(p));
}
template <Byte B>
constexpr std::uint32_t getU32(const B* p) {
    return static_cast<std::uint32_t>(getFixed<4>(p));
}
template <Byte B>
constexpr std::int32_t getI32(const B* p) {
    return static_cast<std::int32_t>(getU32(p));
}
template <Byte B>
constexpr std::uint64_t getU64(const B* p) {
    return getFixed<8>(p);
}

// Writes the low n bytes of v at p.
template <Byte B>
constexpr void putUnsigned(B* p, std::uint64_t v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<B>((v >> (8 * i)) & 0xFF);
}

template <Byte B>
constexpr void putU8(B* p, std::uint8_t v) {
    p[0] = static_cast<B>(v);
}
template <Byte B>
constexpr void putU16(B* p, std::uint16_t v) {
    putFixed<2>(p, v);
}
template <Byte B>
constexpr void putU32(B* p, std::uint32_t v) {
    putFixed<4>(p, v);
}
template <Byte B>
constexpr void putI32(B* p, std::int32_t v) {
    putFixed<4>(p, static_cast<std::uint32_t>(v));
}
template <Byte B>
constexpr void putU64(B* p, std::uint64_t v) {
    putFixed<8>(p, v);
}

// Appends the low n bytes of v to out.
inline void putUnsigned(std::string& out, std::uint64_t v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
inline void putU8(std::string& out, std::uint8_t v) { putUnsigned(out, v, 1); }
inline void putU16(std::string& out, std::uint16_t v) { putUnsigned(out, v, 2); }
inline void putU32(std::string& out, std::uint32_t v) { putUnsigned(out, v, 4); }
inline void putI32(std::string& out, std::int32_t v) {
    putUnsigned(out, static_cast<std::uint32_t>(v), 4);
}
inline void putU64(std::string& out, std::uint64_t v) { putUnsigned(out, v, 8); }

}  // namespace vertek::platform::coding
