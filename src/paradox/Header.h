#pragma once
// File headers of the Paradox family.
//
// A DataHeader is the header of a .DB or an .Xnn/.XGn file (both are tables: fixed part,
// level-4+ extension, field infos, names, field numbers, sort-order name, and for an XG the
// index name). An IndexHeader is the header of a .PX or .Ynn/.YGn tree (fixed part, key field
// infos and the file name). parse* check every length against the bytes they are given and
// raise EngineError naming `what` when a header is damaged; build* produce exactly
// headerSize bytes with every derived offset and the self-consistent dummy pointers.

#include <cstdint>
#include <string>
#include <vector>

#include "paradox/Format.h"

namespace vertek::paradox {

struct FieldInfo {
    std::uint8_t type = 0;
    std::uint8_t size = 0;
};

// Block bookkeeping common to every file kind.
struct BlockCounts {
    std::uint16_t blocksInUse = 0;
    std::uint16_t fileBlocks = 0;
    std::uint16_t firstBlock = 0;
    std::uint16_t lastBlock = 0;

    // A file written whole: `n` blocks chained 1 -> n.
    static BlockCounts chain(std::uint16_t n) {
        return {n, n, static_cast<std::uint16_t>(n ? 1 : 0), n};
    }
};

struct DataHeader {
    format::FileType fileType = format::FileType::KeyedDb;
    std::uint16_t recordSize = 0;
    std::uint16_t headerSize = format::kHeaderSizeUnit;
    std::uint8_t blockSizeCode = format::kDefaultBlockSizeCode;
    std::uint32_t numRecords = 0;
    BlockCounts blocks;
    std::uint16_t sessionSlot = format::kSlotDb;
    std::uint8_t indexFieldNumber = 0;  // X: table field number of the first index field
    std::uint16_t keyFields = 0;
    std::uint8_t sortByte = 0;
    std::uint8_t indexStamp = 0;   // 0x2C
    std::uint8_t changeStamp = 0;  // 0x2D
    std::uint8_t structStamp = 0;  // 0x2E
    std::uint8_t primaryLink = 0;  // 0x2F
    std::uint8_t fileVersionId = format::kFileVersion7;
    std::uint32_t autoInc = 0;
    std::uint16_t firstFreeBlock = 0;
    std::uint8_t indexFlags = 0;  // 0x55
    bool modified = false;        // 0x14 / 0x2A: the engine marks a table needing rebuild
    bool encrypted = false;
    // Level-4+ extension.
    std::uint32_t updateTime = 0;
    std::uint16_t hiFieldId = 0;
    std::uint16_t codePage = 1252;
    std::uint16_t changeCount4 = 1;
    // Variable part.
    std::vector<FieldInfo> fields;
    std::string tableName;
    std::vector<std::string> fieldNames;
    std::vector<std::uint16_t> fieldNumbers;
    std::string sortOrderName;
    std::string indexName;  // XG only

    int blockSize() const { return format::blockSizeOf(blockSizeCode); }
    bool hasExtension() const { return fileVersionId >= format::kFirstExtendedVersion; }
};

struct IndexHeader {
    format::FileType fileType = format::FileType::PrimaryIndex;
    std::uint16_t recordSize = 0;
    std::uint16_t headerSize = format::kHeaderSizeUnit;
    std::uint8_t blockSizeCode = format::kDefaultBlockSizeCode;
    std::uint32_t numRecords = 0;  // entries of all levels
    BlockCounts blocks;
    std::uint16_t sessionSlot = format::kSlotPx;
    std::uint16_t indexRoot = 1;
    std::uint8_t indexLevels = 0;
    std::uint8_t sortByte = 0;
    std::uint8_t indexStamp = 0;  // 0x2C: the change stamp of the file the tree indexes
    std::uint8_t fileVersionId = format::kFileVersion7;
    std::uint32_t autoInc = 1;
    std::vector<FieldInfo> fields;  // key fields
    std::string tableName;

    int blockSize() const { return format::blockSizeOf(blockSizeCode); }
};

DataHeader parseDataHeader(const unsigned char* data, std::size_t size, const std::string& what);
std::string buildDataHeader(const DataHeader& h);

IndexHeader parseIndexHeader(const unsigned char* data, std::size_t size, const std::string& what);
std::string buildIndexHeader(const IndexHeader& h);

}  // namespace vertek::paradox
