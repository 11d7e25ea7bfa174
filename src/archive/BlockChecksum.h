#pragma once
// The checksum stored with every data block.
//
// It is built on the standard CRC-32 table (reflected polynomial 0xEDB88320) laid out as 1024
// little-endian bytes, but the lookup for index i reads the 32-bit value at *byte* offset i of
// that layout, not at entry i. Stored archives depend on this; the standard CRC-32 gives
// different values and must not be used. "abc" gives 0x932BC606, no bytes give 0.
//
// The lookup values are not linear in the index, so one block cannot be split or folded: its
// checksum is a chain of dependent table loads. Several blocks are independent, though, and
// blockChecksums runs their chains side by side so that the loads overlap.

#include <cstddef>
#include <cstdint>

namespace vertek::archive {

std::uint32_t blockChecksum(const void* data, std::size_t length);

struct ChecksumBlock {
    const void* data = nullptr;
    std::size_t length = 0;
};

// Checksums of `count` blocks of any lengths (0 included), into out[0..count): the same
// values as blockChecksum on each, computed up to four at a time in one interleaved pass.
void blockChecksums(const ChecksumBlock* blocks, std::size_t count, std::uint32_t* out);

}  // namespace vertek::archive
