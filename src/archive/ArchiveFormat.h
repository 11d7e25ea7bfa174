#pragma once
// On-disk layout of the container archives: constants and the in-memory form of the two records.
//
// An archive is a header followed by entries; each entry is an entry header followed by the
// data of one file cut into blocks (8-byte block header + stored bytes). All numbers are
// little-endian; texts are Windows-1252 bytes kept as they are in std::string.
//
//   Header (273 + c bytes)                         Entry header (45 + n bytes)
//     0 int32  Signature (4664)                      0      string Name (int32 n + n bytes)
//     4 int32  Version (1)                           4+n    extended Date
//     8 int32  ArchiveID (tick count)               14+n    int32 Attr
//    12 int32  BlockSize                            18+n    int16 Segment
//    16 int32  EndOfData                            20+n    int32 Offset
//    20 int32  Segment                              24+n    int32 FileOffset
//    24 byte   ArchiveFlags                         28+n    byte Flags
//    25 24     ArchiveInfo                          29+n    int32 Size
//    49 24     SegmentInfo                          33+n    int32 CompressedSize
//    73 132    UserData                             37+n    int32 PartSize
//   205 64     Reserved                             41+n    int32 PartCompressedSize
//   269 string Comment
//
//   ArchiveInfo / SegmentInfo (24 bytes): int32 FileCount, extended Size, extended CompressedSize
//   Block: int32 StoredLength (+L compressed, -L raw), uint32 Check, L bytes

#include <array>
#include <cstdint>
#include <string>

namespace vertek::archive {

inline constexpr std::int32_t kSignature = 4664;  // 0x00001238
inline constexpr std::int32_t kVersion = 1;

inline constexpr std::size_t kLengthFieldSize = 4;  // the int32 length before a string
inline constexpr std::size_t kExtendedSize = 10;
inline constexpr std::size_t kArchiveInfoSize = 24;
inline constexpr std::size_t kUserDataSize = 132;
inline constexpr std::size_t kReservedSize = 64;
inline constexpr std::size_t kHeaderFixedSize = 269;  // everything before the comment string
// The header with an empty comment: 273 bytes.
inline constexpr std::size_t kHeaderSize = kHeaderFixedSize + kLengthFieldSize;
inline constexpr std::size_t kEntryTailSize = 41;  // entry header after the name string
// The entry header with an empty name: 45 bytes.
inline constexpr std::size_t kEntryHeaderSize = kLengthFieldSize + kEntryTailSize;
inline constexpr std::size_t kBlockHeaderSize = 8;

// Header field offsets.
inline constexpr std::size_t kOffSignature = 0;
inline constexpr std::size_t kOffVersion = 4;
inline constexpr std::size_t kOffArchiveID = 8;
inline constexpr std::size_t kOffBlockSize = 12;
inline constexpr std::size_t kOffEndOfData = 16;
inline constexpr std::size_t kOffSegment = 20;
inline constexpr std::size_t kOffArchiveFlags = 24;
inline constexpr std::size_t kOffArchiveInfo = 25;
inline constexpr std::size_t kOffSegmentInfo = 49;
inline constexpr std::size_t kOffUserData = 73;
inline constexpr std::size_t kOffReserved = 205;
inline constexpr std::size_t kOffComment = 269;

// Entry field offsets within the tail after the name string.
inline constexpr std::size_t kTailDate = 0;
inline constexpr std::size_t kTailAttr = 10;
inline constexpr std::size_t kTailSegment = 14;
inline constexpr std::size_t kTailOffset = 16;
inline constexpr std::size_t kTailFileOffset = 20;
inline constexpr std::size_t kTailFlags = 24;
inline constexpr std::size_t kTailSize = 25;
inline constexpr std::size_t kTailCompressedSize = 29;
inline constexpr std::size_t kTailPartSize = 33;
inline constexpr std::size_t kTailPartCompressedSize = 37;

// Block header field offsets.
inline constexpr std::size_t kBlockStoredLength = 0;
inline constexpr std::size_t kBlockCheck = 4;

// ArchiveInfo field offsets.
inline constexpr std::size_t kInfoFileCount = 0;
inline constexpr std::size_t kInfoSize = 4;
inline constexpr std::size_t kInfoCompressedSize = 14;

// ArchiveFlags bits.
inline constexpr std::uint8_t afCrypted = 0x01;
inline constexpr std::uint8_t afCompressed = 0x02;
inline constexpr std::uint8_t afSolid = 0x04;
inline constexpr std::uint8_t afReadOnly = 0x08;
inline constexpr std::uint8_t afLastSegment = 0x10;

// Entry Flags bits.
inline constexpr std::uint8_t ffFile = 0x01;
inline constexpr std::uint8_t ffDirectory = 0x02;  // empty-directory entry, name ends in "\."
inline constexpr std::uint8_t ffLastPart = 0x04;
inline constexpr std::uint8_t ffCrypted = 0x08;

// File attribute bits as the archive stores them (the Windows ones).
inline constexpr std::int32_t faReadOnly = 0x01;
inline constexpr std::int32_t faHidden = 0x02;
inline constexpr std::int32_t faSysFile = 0x04;
inline constexpr std::int32_t faDirectory = 0x10;
inline constexpr std::int32_t faArchive = 0x20;

// Largest BlockSize accepted from a file: bounds the two block buffers an archive makes us
// allocate. Real archives use 1000000; the component's default is 65536.
inline constexpr std::int32_t kMinBlockSize = 1024;
inline constexpr std::int32_t kMaxBlockSize = 64 * 1024 * 1024;

// Room for one stored block: BlockSize + BlockSize div 100 (what the compressor is offered).
constexpr std::size_t blockCapacity(std::int32_t blockSize) {
    return static_cast<std::size_t>(blockSize) + static_cast<std::size_t>(blockSize) / 100;
}

struct TArchiveInfo {
    std::int32_t FileCount = 0;
    double Size = 0;            // sum of uncompressed sizes
    double CompressedSize = 0;  // sum of stored block bytes including the 8-byte block headers
    bool operator==(const TArchiveInfo&) const = default;
};

using TUserData = std::array<std::uint8_t, kUserDataSize>;

struct TArchiveHeader {
    std::int32_t Signature = 0;
    std::int32_t Version = 0;
    std::int32_t ArchiveID = 0;
    std::int32_t BlockSize = 0;
    std::int32_t EndOfData = 0;
    std::uint16_t Segment = 0;  // int32 on disk
    std::uint8_t ArchiveFlags = 0;
    TArchiveInfo ArchiveInfo;
    TArchiveInfo SegmentInfo;
    TUserData UserData{};
    std::array<std::uint8_t, kReservedSize> Reserved{};
    std::string Comment;  // Windows-1252 bytes
    bool operator==(const TArchiveHeader&) const = default;

    std::size_t diskSize() const { return kHeaderSize + Comment.size(); }
};

struct TFileEntry {
    std::string Name;  // Windows-1252 bytes, "\" separators
    double Date = 0;   // day count from 1899-12-30, time of day as fraction
    std::int32_t Attr = 0;
    std::uint16_t Segment = 0;
    std::int32_t Offset = 0;
    std::int32_t FileOffset = 0;
    std::uint8_t Flags = 0;
    std::int32_t Size = 0;
    std::int32_t CompressedSize = 0;
    std::int32_t PartSize = 0;
    std::int32_t PartCompressedSize = 0;
    bool operator==(const TFileEntry&) const = default;

    std::size_t diskSize() const { return kEntryHeaderSize + Name.size(); }
};

}  // namespace vertek::archive
