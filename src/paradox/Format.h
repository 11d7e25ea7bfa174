#pragma once
// Constants of the Paradox 7 file family: .DB data file, .PX primary index, .Xnn/.XGn
// secondary-index tables and their .Ynn/.YGn trees.

#include <cstdint>

namespace vertek::paradox::format {

// Header byte 0x04.
enum class FileType : std::uint8_t {
    KeyedDb = 0,
    PrimaryIndex = 1,
    UnkeyedDb = 2,
    XnnPlain = 3,  // single-field index, not maintained
    Ynn = 4,
    XnnMaintained = 5,
    XgnPlain = 6,  // composite / named index, not maintained
    Ygn = 7,
    XgnMaintained = 8,
};

// Field type codes of the field-info array.
enum class TypeCode : std::uint8_t {
    Alpha = 0x01,
    Date = 0x02,
    Short = 0x03,
    Long = 0x04,
    Money = 0x05,
    Number = 0x06,
    Logical = 0x09,
    Memo = 0x0C,
    Blob = 0x0D,
    FmtMemo = 0x0E,
    Ole = 0x0F,
    Graphic = 0x10,
    Time = 0x14,
    Timestamp = 0x15,
    AutoInc = 0x16,
    Bcd = 0x17,
    Bytes = 0x18,
};

// Fixed header offsets shared by every file kind.
namespace off {
inline constexpr int RecordSize = 0x00;
inline constexpr int HeaderSize = 0x02;
inline constexpr int FileType = 0x04;
inline constexpr int BlockSizeCode = 0x05;
inline constexpr int NumRecords = 0x06;
inline constexpr int BlocksInUse = 0x0A;
inline constexpr int FileBlocks = 0x0C;
inline constexpr int FirstBlock = 0x0E;
inline constexpr int LastBlock = 0x10;
inline constexpr int SessionSlot = 0x12;
inline constexpr int ModifiedFlags1 = 0x14;
inline constexpr int IndexFieldNumber = 0x15;
inline constexpr int PrimaryIndexWorkspace = 0x16;
inline constexpr int IndexRoot = 0x1E;
inline constexpr int IndexLevels = 0x20;
inline constexpr int NumFields = 0x21;
inline constexpr int KeyFields = 0x23;
inline constexpr int Encryption1 = 0x25;
inline constexpr int SortOrder = 0x29;
inline constexpr int ModifiedFlags2 = 0x2A;
inline constexpr int IndexStamp = 0x2C;   // PX: DB's change stamp; Y: its X's stamp; X: 0xFF
inline constexpr int ChangeStamp = 0x2D;  // DB: data change counter; X: its own stamp
inline constexpr int StructStamp = 0x2E;  // DB: structure counter; X: copy of the DB's
inline constexpr int PrimaryLink = 0x2F;  // X: copy of the PX's 0x2C
inline constexpr int TableNamePtrPtr = 0x30;
inline constexpr int FieldInfoPtr = 0x34;
inline constexpr int WriteProtected = 0x38;
inline constexpr int FileVersionId = 0x39;
inline constexpr int MaxBlocks = 0x3A;
inline constexpr int AuxPasswords = 0x3D;
inline constexpr int Constant3E = 0x3E;
inline constexpr int AutoInc = 0x49;
inline constexpr int FirstFreeBlock = 0x4D;
inline constexpr int RealHeaderSize = 0x51;
inline constexpr int IndexFlags = 0x55;
inline constexpr int Constant56 = 0x56;
// Level-4+ extension of .DB and .X files.
inline constexpr int FileVersion2 = 0x58;
inline constexpr int FileVersion3 = 0x5A;
inline constexpr int Encryption2 = 0x5C;
inline constexpr int FileUpdateTime = 0x60;
inline constexpr int HiFieldId = 0x64;
inline constexpr int FieldNumbersOffset = 0x66;
inline constexpr int IndexNameOffset = 0x68;
inline constexpr int CodePage = 0x6A;
inline constexpr int Unknown6C = 0x6C;
inline constexpr int Unknown6D = 0x6D;
inline constexpr int SortOrderNameOffset = 0x6E;
inline constexpr int ChangeCount4 = 0x70;
}  // namespace off

inline constexpr int kFixedHeaderEnd = 0x58;     // .PX / .Y variable part starts here
inline constexpr int kExtendedHeaderEnd = 0x78;  // .DB / .X variable part starts here
inline constexpr int kTableNameLength7 = 261;    // level 7 (79 before)
inline constexpr int kTableNameLengthOld = 79;
inline constexpr int kBlockHeaderSize = 6;  // data and index blocks: next, previous, last offset
// An index entry (.PX, .Y, .X of a composite key): the key, then the child block, the
// record count and an unused Short.
inline constexpr int kIndexEntryTailSize = 6;
inline constexpr int kBlockSizeUnit = 1024;    // header 0x05 counts KiB
inline constexpr int kHeaderSizeUnit = 0x800;  // headers fill whole units of 2 KiB

// The block size of a header's block-size code (0x05).
constexpr int blockSizeOf(int blockSizeCode) { return blockSizeCode * kBlockSizeUnit; }

// File versions (header 0x39) of the table levels we write. Level 4 is the lowest whose
// header carries the 0x58 extension; 0x0A and 0x0B are both level 5.
inline constexpr std::uint8_t kFirstExtendedVersion = 0x05;
inline constexpr std::uint8_t kFileVersion4 = 0x09;
inline constexpr std::uint8_t kFileVersion5First = 0x0A;
inline constexpr std::uint8_t kFileVersion5 = 0x0B;
inline constexpr std::uint8_t kFileVersion7 = 0x0C;

// Length of the table name in the headers (and in the .VAL footer) of a file version.
constexpr int tableNameLength(std::uint8_t fileVersionId) {
    return fileVersionId >= kFileVersion7 ? kTableNameLength7 : kTableNameLengthOld;
}
// The extension's copies of the version (0x58, 0x5A): 0x0100 + the version byte.
constexpr std::uint16_t extendedFileVersion(std::uint8_t fileVersionId) {
    return static_cast<std::uint16_t>(0x0100 | fileVersionId);
}
// 0x49 of a .PX: 2 in every empty level-5 sample, 1 in every level-4 and level-7 one.
constexpr std::uint32_t primaryIndexAutoInc(std::uint8_t fileVersionId) {
    return fileVersionId >= kFileVersion5First && fileVersionId < kFileVersion7 ? 2 : 1;
}
inline constexpr std::uint32_t kEncryptionMarker = 0xFF00FF00u;  // 0x25 of plain level-4+ .DB/.X
inline constexpr std::uint16_t kConstant3E = 0x0F1F;
inline constexpr std::uint8_t kConstant56 = 0x20;
inline constexpr std::uint8_t kXIndexStamp = 0xFF;  // 0x2C of every X file
inline constexpr int kMaxFields = 255;
inline constexpr int kMaxNameLength = 25;
inline constexpr int kDefaultBlockSizeCode = 2;  // 2 KiB blocks

// X/XG header 0x55 option bits.
inline constexpr std::uint8_t kIndexCaseInsensitive = 0x01;
inline constexpr std::uint8_t kIndexDescending = 0x10;
inline constexpr std::uint8_t kIndexUnique = 0x20;
// Field-number array entries of an X file: descending index field.
inline constexpr std::uint16_t kDescendingField = 0x8000;

// Session-slot values (0x12) written by us: DB 3, PX 4, then one consecutive pair per index.
inline constexpr std::uint16_t kSlotDb = 3;
inline constexpr std::uint16_t kSlotPx = 4;

// Base of the dummy run-time pointers written into headers.
inline constexpr std::uint32_t kPointerBase = 0x10000000u;

}  // namespace vertek::paradox::format
