#pragma once
// Little-endian numbers in byte buffers, byte by byte so the result does not depend on the host
// or on alignment (compilers still turn each into one load or store). get* read at a pointer;
// put* write at a pointer or append to a string. Format-specific codings (Paradox's flipped
// integers, the archive's 80-bit reals, 6-byte and MBF reals) live with their formats and are
// built on these.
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

namespace detail {

template <Byte B, std::size_t... I>
constexpr std::uint64_t load(const B* p, std::index_sequence<I...>) {
    return ((std::uint64_t{static_cast<std::uint8_t>(p[I])} << (8 * I)) | ...);
}

template <Byte B, std::size_t... I>
constexpr void store(B* p, std::uint64_t v, std::index_sequence<I...>) {
    ((p[I] = static_cast<B>((v >> (8 * I)) & 0xFF)), ...);
}

}  // namespace detail

// The N (1 to 8) bytes at p as an unsigned number.
template <std::size_t N, Byte B>
constexpr std::uint64_t getFixed(const B* p) {
    static_assert(N >= 1 && N <= 8);
    return detail::load(p, std::make_index_sequence<N>{});
}

// A T (an integer of 1, 2, 4 or 8 bytes) at p.
template <std::integral T, Byte B>
constexpr T get(const B* p) {
    return static_cast<T>(getFixed<sizeof(T)>(p));
}

// Writes v at p.
template <std::integral T, Byte B>
constexpr void put(B* p, T v) {
    const auto bits = static_cast<std::make_unsigned_t<T>>(v);
    detail::store(p, bits, std::make_index_sequence<sizeof(T)>{});
}

// Appends v to out.
template <std::integral T>
void put(std::string& out, T v) {
    char bytes[sizeof(T)];
    put(bytes, v);
    out.append(bytes, sizeof(T));
}

// The widths by name.
inline constexpr auto getU8 = [](const auto* p) { return get<std::uint8_t>(p); };
inline constexpr auto getU16 = [](const auto* p) { return get<std::uint16_t>(p); };
inline constexpr auto getI16 = [](const auto* p) { return get<std::int16_t>(p); };
inline constexpr auto getU32 = [](const auto* p) { return get<std::uint32_t>(p); };
inline constexpr auto getI32 = [](const auto* p) { return get<std::int32_t>(p); };
inline constexpr auto getU64 = [](const auto* p) { return get<std::uint64_t>(p); };
// `to` is a byte pointer (written at) or a std::string (appended to).
inline constexpr auto putU8 = [](auto&& to, std::uint8_t v) { put(to, v); };
inline constexpr auto putU16 = [](auto&& to, std::uint16_t v) { put(to, v); };
inline constexpr auto putU32 = [](auto&& to, std::uint32_t v) { put(to, v); };
inline constexpr auto putI32 = [](auto&& to, std::int32_t v) { put(to, v); };
inline constexpr auto putU64 = [](auto&& to, std::uint64_t v) { put(to, v); };

}  // namespace vertek::platform::coding
