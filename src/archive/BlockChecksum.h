#pragma once
// The checksum stored with every data block.
//
// It is built on the standard CRC-32 table (reflected polynomial 0xEDB88320) laid out as 1024
// little-endian bytes, but the lookup for index i reads the 32-bit value at *byte* offset i of
// that layout, not at entry i. Stored archives depend on this; the standard CRC-32 gives
// different values and must not be used. "abc" gives 0x932BC606, no bytes give 0.

#include <cstddef>
#include <cstdint>

namespace vertek::archive {

std::uint32_t blockChecksum(const void* data, std::size_t length);

}  // namespace vertek::archive
