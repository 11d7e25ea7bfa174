#pragma once
// Little-endian encoding of the archive's numbers, byte by byte so the result does not depend
// on the host, and the x87 80-bit extended real converted to and from double in software.

#include <cstdint>
#include <cstring>
#include <string>

namespace vertek::archive::coding {

inline void putU8(std::string& out, std::uint8_t v) { out.push_back(static_cast<char>(v)); }

inline void putU16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

inline void putU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

inline void putI32(std::string& out, std::int32_t v) { putU32(out, static_cast<std::uint32_t>(v)); }

inline std::uint16_t getU16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t getU32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline std::int32_t getI32(const unsigned char* p) { return static_cast<std::int32_t>(getU32(p)); }

inline void storeU32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
}

// Converts a double to the 10-byte extended form exactly (every double is representable).
void encodeExtended(double value, unsigned char out[10]);
void putExtended(std::string& out, double value);

// Converts a 10-byte extended to the nearest double, halves to even; values beyond the double
// range become infinities or zeros, NaNs stay NaNs. Unnormal encodings are read by their value.
double decodeExtended(const unsigned char in[10]);

}  // namespace vertek::archive::coding
