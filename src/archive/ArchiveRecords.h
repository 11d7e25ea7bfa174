#pragma once
// Encoding and decoding of the archive header and the entry header (layout in ArchiveFormat.h).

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

}  // namespace vertek::archive
