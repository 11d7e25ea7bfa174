#pragma once
// Encoding and decoding of the archive header and the entry header (layout in ArchiveFormat.h).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "archive/ArchiveFormat.h"

namespace vertek::archive {

// The header as written: 273 + comment length bytes.
std::string encodeHeader(const TArchiveHeader& header);

// Decodes the fixed part (kHeaderFixedSize bytes); the comment string follows on disk.
void decodeHeaderFixed(const unsigned char* bytes, TArchiveHeader& header);

// The entry header as written: 45 + name length bytes.
std::string encodeEntry(const TFileEntry& entry);

// Decodes the part after the name string (kEntryTailSize bytes).
void decodeEntryTail(const unsigned char* bytes, TFileEntry& entry);

// A block header: the stored length (> 0 compressed, < 0 kept as it is) and the checksum.
struct BlockHeader {
    std::int32_t stored = 0;
    std::uint32_t check = 0;
    std::size_t length = 0;  // the stored bytes after the header
};

void encodeBlockHeader(unsigned char* out, std::int32_t stored, std::uint32_t check);
// Decodes a block header (kBlockHeaderSize bytes); nothing when the stored length is 0 or
// cannot be negated, exceeds `capacity`, or runs past `left` bytes counted from the header.
std::optional<BlockHeader> decodeBlockHeader(const unsigned char* bytes, std::size_t capacity,
                                             std::int64_t left);

}  // namespace vertek::archive
