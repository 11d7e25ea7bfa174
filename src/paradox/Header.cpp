#include "paradox/Header.h"

#include <cstring>

#include "paradox/ByteCoding.h"
#include "paradox/Paradox.h"

namespace vertek::paradox {

namespace c = coding;
namespace off = format::off;

namespace {

[[noreturn]] void damaged(const std::string& what, const char* detail) {
    throw EngineError("The file " + what + " is damaged (" + detail + ").");
}

// Reads a NUL-terminated string that must end before `limit`.
std::string readCString(const unsigned char* data, std::size_t& pos, std::size_t limit,
                        const std::string& what) {
    const std::size_t start = pos;
    while (pos < limit && data[pos] != 0) ++pos;
    if (pos >= limit) damaged(what, "unterminated name in the header");
    std::string s(reinterpret_cast<const char*>(data + start), pos - start);
    ++pos;
    return s;
}

std::string fixedString(const unsigned char* data, std::size_t len) {
    const auto* p = reinterpret_cast<const char*>(data);
    return std::string(p, strnlen(p, len));
}

void readCommon(const unsigned char* d, std::size_t size, const std::string& what,
                std::uint16_t& recordSize, std::uint16_t& headerSize, std::uint8_t& type,
                std::uint8_t& code, std::uint32_t& numRecords, BlockCounts& blocks,
                std::uint8_t& version) {
    if (size < format::kFixedHeaderEnd) damaged(what, "file shorter than a header");
    recordSize = c::getU16(d + off::RecordSize);
    headerSize = c::getU16(d + off::HeaderSize);
    type = d[off::FileType];
    code = d[off::BlockSizeCode];
    numRecords = c::getU32(d + off::NumRecords);
    blocks.blocksInUse = c::getU16(d + off::BlocksInUse);
    blocks.fileBlocks = c::getU16(d + off::FileBlocks);
    blocks.firstBlock = c::getU16(d + off::FirstBlock);
    blocks.lastBlock = c::getU16(d + off::LastBlock);
    version = d[off::FileVersionId];
    if (type > static_cast<std::uint8_t>(format::FileType::XgnMaintained))
        damaged(what, "unknown file type");
    if (code < 1 || code > 32) damaged(what, "invalid block size");
    if (version < 3 || version > 15) damaged(what, "unknown file version");
    if (recordSize == 0) damaged(what, "record size 0");
    if (headerSize < format::kFixedHeaderEnd || headerSize > size)
        damaged(what, "invalid header size");
    if (recordSize + format::kBlockHeaderSize > format::blockSizeOf(code))
        damaged(what, "records larger than a block");
}

// The counterpart of readCommon: the fixed-header fields every table and index file shares.
template <class Header>
void writeCommon(unsigned char* d, const Header& h, std::uint16_t headerSize) {
    c::putU16(d + off::RecordSize, h.recordSize);
    c::putU16(d + off::HeaderSize, headerSize);
    d[off::FileType] = static_cast<std::uint8_t>(h.fileType);
    d[off::BlockSizeCode] = h.blockSizeCode;
    c::putU32(d + off::NumRecords, h.numRecords);
    c::putU16(d + off::BlocksInUse, h.blocks.blocksInUse);
    c::putU16(d + off::FileBlocks, h.blocks.fileBlocks);
    c::putU16(d + off::FirstBlock, h.blocks.firstBlock);
    c::putU16(d + off::LastBlock, h.blocks.lastBlock);
    c::putU16(d + off::SessionSlot, h.sessionSlot);
}

}  // namespace

DataHeader parseDataHeader(const unsigned char* d, std::size_t size, const std::string& what) {
    DataHeader h;
    std::uint8_t type = 0;
    readCommon(d, size, what, h.recordSize, h.headerSize, type, h.blockSizeCode, h.numRecords,
               h.blocks, h.fileVersionId);
    h.fileType = static_cast<format::FileType>(type);
    h.sessionSlot = c::getU16(d + off::SessionSlot);
    h.modified = d[off::ModifiedFlags1] != 0 || d[off::ModifiedFlags2] != 0;
    h.indexFieldNumber = d[off::IndexFieldNumber];
    h.keyFields = c::getU16(d + off::KeyFields);
    h.sortByte = d[off::SortOrder];
    h.indexStamp = d[off::IndexStamp];
    h.changeStamp = d[off::ChangeStamp];
    h.structStamp = d[off::StructStamp];
    h.primaryLink = d[off::PrimaryLink];
    h.autoInc = c::getU32(d + off::AutoInc);
    h.firstFreeBlock = c::getU16(d + off::FirstFreeBlock);
    h.indexFlags = d[off::IndexFlags];
    const std::uint16_t numFields = c::getU16(d + off::NumFields);
    if (numFields == 0 || numFields > format::kMaxFields) damaged(what, "invalid field count");

    const std::size_t limit = h.headerSize;
    std::size_t pos = format::kFixedHeaderEnd;
    if (h.hasExtension()) {
        if (limit < format::kExtendedHeaderEnd) damaged(what, "header too short");
        h.encrypted = c::getU32(d + off::Encryption2) != 0;
        h.updateTime = c::getU32(d + off::FileUpdateTime);
        h.hiFieldId = c::getU16(d + off::HiFieldId);
        h.codePage = c::getU16(d + off::CodePage);
        h.changeCount4 = c::getU16(d + off::ChangeCount4);
        pos = format::kExtendedHeaderEnd;
    } else {
        h.encrypted = c::getU32(d + off::Encryption1) != 0;
        h.codePage = 0;
    }
    if (h.encrypted)
        throw EngineError("The table " + what +
                          " is protected by a password, which is not supported.");

    const std::size_t tnLen = static_cast<std::size_t>(format::tableNameLength(h.fileVersionId));
    const std::size_t fixedPart = 2u * numFields + 4 + 4u * numFields + tnLen;
    if (pos + fixedPart > limit) damaged(what, "header too short for its fields");
    h.fields.resize(numFields);
    for (std::size_t i = 0; i < numFields; ++i) {
        h.fields[i].type = d[pos + 2 * i];
        h.fields[i].size = d[pos + 2 * i + 1];
    }
    pos += 2u * numFields + 4 + 4u * numFields;
    h.tableName = fixedString(d + pos, tnLen);
    pos += tnLen;
    h.fieldNames.reserve(numFields);
    for (std::size_t i = 0; i < numFields; ++i)
        h.fieldNames.push_back(readCString(d, pos, limit, what));

    if (h.hasExtension()) {
        // The header's own offsets are authoritative (an encrypted table has data between the
        // names and the field numbers); they match the sequential layout in plain tables.
        std::size_t numbersAt =
            c::getU16(d + off::FieldNumbersOffset) + std::size_t{format::kFixedHeaderEnd};
        if (numbersAt < pos || numbersAt + 2u * numFields > limit) numbersAt = pos;
        if (numbersAt + 2u * numFields > limit)
            damaged(what, "header too short for its field numbers");
        h.fieldNumbers.resize(numFields);
        for (std::size_t i = 0; i < numFields; ++i)
            h.fieldNumbers[i] = c::getU16(d + numbersAt + 2 * i);
        pos = numbersAt + 2u * numFields;
        std::size_t sortAt =
            c::getU16(d + off::SortOrderNameOffset) + std::size_t{format::kFixedHeaderEnd};
        if (sortAt < pos || sortAt >= limit) sortAt = pos;
        h.sortOrderName = readCString(d, sortAt, limit, what);
        const std::uint16_t nameOff = c::getU16(d + off::IndexNameOffset);
        if (nameOff != 0) {
            std::size_t at = nameOff + std::size_t{format::kFixedHeaderEnd};
            if (at >= limit) damaged(what, "index name outside the header");
            h.indexName = readCString(d, at, limit, what);
        }
    } else {
        h.fieldNumbers.resize(numFields);
        for (std::size_t i = 0; i < numFields; ++i)
            h.fieldNumbers[i] = static_cast<std::uint16_t>(i + 1);
        h.hiFieldId = static_cast<std::uint16_t>(numFields + 1);
    }
    return h;
}

std::string buildDataHeader(const DataHeader& h) {
    if (!h.hasExtension())
        throw EngineError("The table " + h.tableName + " cannot be written at its file version.");
    const std::size_t n = h.fields.size();
    const auto tnLen = static_cast<std::size_t>(format::tableNameLength(h.fileVersionId));
    const std::size_t offFieldInfo = format::kExtendedHeaderEnd;
    const std::size_t offTableNamePtr = offFieldInfo + 2 * n;
    const std::size_t offNamePtrs = offTableNamePtr + 4;
    const std::size_t offTableName = offNamePtrs + 4 * n;
    const std::size_t offNames = offTableName + tnLen;
    std::size_t offFieldNumbers = offNames;
    for (const auto& name : h.fieldNames) offFieldNumbers += name.size() + 1;
    const std::size_t offSort = offFieldNumbers + 2 * n;
    std::size_t end = offSort + h.sortOrderName.size() + 1;
    std::size_t offIndexName = 0;
    if (!h.indexName.empty()) {
        offIndexName = end;
        end += h.indexName.size() + 1;
    }
    const std::size_t headerSize =
        (end + format::kHeaderSizeUnit - 1) / format::kHeaderSizeUnit * format::kHeaderSizeUnit;
    if (headerSize > 0xF800)
        throw EngineError("The table " + h.tableName + " has too many fields for its header.");

    std::string out(headerSize, '\0');
    auto* d = reinterpret_cast<unsigned char*>(out.data());
    const bool isX =
        h.fileType != format::FileType::KeyedDb && h.fileType != format::FileType::UnkeyedDb;
    const std::uint32_t base = format::kPointerBase;
    writeCommon(d, h, static_cast<std::uint16_t>(headerSize));
    d[off::IndexFieldNumber] = h.indexFieldNumber;
    // Run-time workspace pointers: present for keyed tables and index tables, 0 otherwise.
    if (h.fileType != format::FileType::UnkeyedDb)
        c::putU32(d + off::PrimaryIndexWorkspace, base + 0x1000);
    if (isX) c::putU32(d + 0x1A, base + 0x2000);
    c::putU16(d + off::NumFields, static_cast<std::uint16_t>(n));
    c::putU16(d + off::KeyFields, h.keyFields);
    c::putU32(d + off::Encryption1, format::kEncryptionMarker);
    d[off::SortOrder] = h.sortByte;
    d[off::IndexStamp] = h.indexStamp;
    d[off::ChangeStamp] = h.changeStamp;
    d[off::StructStamp] = h.structStamp;
    d[off::PrimaryLink] = h.primaryLink;
    c::putU32(d + off::TableNamePtrPtr, base + static_cast<std::uint32_t>(offTableNamePtr));
    c::putU32(d + off::FieldInfoPtr, base + static_cast<std::uint32_t>(offFieldInfo));
    d[off::FileVersionId] = h.fileVersionId;
    c::putU16(d + off::MaxBlocks, h.blocks.fileBlocks);
    c::putU16(d + off::Constant3E, format::kConstant3E);
    c::putU32(d + off::AutoInc, h.autoInc);
    c::putU16(d + off::RealHeaderSize, static_cast<std::uint16_t>(end));
    d[off::IndexFlags] = h.indexFlags;
    d[off::Constant56] = format::kConstant56;
    c::putU16(d + off::FileVersion2, format::extendedFileVersion(h.fileVersionId));
    c::putU16(d + off::FileVersion3, format::extendedFileVersion(h.fileVersionId));
    c::putU32(d + off::FileUpdateTime, h.updateTime);
    c::putU16(d + off::HiFieldId, h.hiFieldId);
    c::putU16(d + off::FieldNumbersOffset,
              static_cast<std::uint16_t>(offFieldNumbers - format::kFixedHeaderEnd));
    c::putU16(
        d + off::IndexNameOffset,
        static_cast<std::uint16_t>(offIndexName ? offIndexName - format::kFixedHeaderEnd : 0));
    c::putU16(d + off::CodePage, h.codePage);
    d[off::Unknown6C] = 1;
    d[off::Unknown6D] = 1;
    c::putU16(d + off::SortOrderNameOffset,
              static_cast<std::uint16_t>(offSort - format::kFixedHeaderEnd));
    c::putU16(d + off::ChangeCount4, h.changeCount4);

    for (std::size_t i = 0; i < n; ++i) {
        d[offFieldInfo + 2 * i] = h.fields[i].type;
        d[offFieldInfo + 2 * i + 1] = h.fields[i].size;
    }
    c::putU32(d + offTableNamePtr, base + static_cast<std::uint32_t>(offTableName));
    std::memcpy(d + offTableName, h.tableName.data(), std::min(h.tableName.size(), tnLen - 1));
    std::size_t pos = offNames;
    for (std::size_t i = 0; i < n; ++i) {
        c::putU32(d + offNamePtrs + 4 * i, base + static_cast<std::uint32_t>(pos));
        std::memcpy(d + pos, h.fieldNames[i].data(), h.fieldNames[i].size());
        pos += h.fieldNames[i].size() + 1;
    }
    for (std::size_t i = 0; i < n; ++i) c::putU16(d + offFieldNumbers + 2 * i, h.fieldNumbers[i]);
    std::memcpy(d + offSort, h.sortOrderName.data(), h.sortOrderName.size());
    if (offIndexName) std::memcpy(d + offIndexName, h.indexName.data(), h.indexName.size());
    return out;
}

IndexHeader parseIndexHeader(const unsigned char* d, std::size_t size, const std::string& what) {
    IndexHeader h;
    std::uint8_t type = 0;
    readCommon(d, size, what, h.recordSize, h.headerSize, type, h.blockSizeCode, h.numRecords,
               h.blocks, h.fileVersionId);
    h.fileType = static_cast<format::FileType>(type);
    h.sessionSlot = c::getU16(d + off::SessionSlot);
    h.indexRoot = c::getU16(d + off::IndexRoot);
    h.indexLevels = d[off::IndexLevels];
    h.sortByte = d[off::SortOrder];
    h.indexStamp = d[off::IndexStamp];
    h.autoInc = c::getU32(d + off::AutoInc);
    const std::uint16_t numFields = c::getU16(d + off::NumFields);
    if (numFields == 0 || numFields > format::kMaxFields) damaged(what, "invalid key field count");
    const std::size_t tnLen = static_cast<std::size_t>(format::tableNameLength(h.fileVersionId));
    std::size_t pos = format::kFixedHeaderEnd;
    if (pos + 2u * numFields + 4 + tnLen > h.headerSize)
        damaged(what, "header too short for its fields");
    h.fields.resize(numFields);
    for (std::size_t i = 0; i < numFields; ++i) {
        h.fields[i].type = d[pos + 2 * i];
        h.fields[i].size = d[pos + 2 * i + 1];
    }
    pos += 2u * numFields + 4;
    h.tableName = fixedString(d + pos, tnLen);
    return h;
}

std::string buildIndexHeader(const IndexHeader& h) {
    const std::size_t k = h.fields.size();
    const std::size_t offFieldInfo = format::kFixedHeaderEnd;
    const std::size_t offTableNamePtr = offFieldInfo + 2 * k;
    const std::size_t offTableName = offTableNamePtr + 4;
    const auto tnLen = static_cast<std::size_t>(format::tableNameLength(h.fileVersionId));
    const std::size_t end = offTableName + tnLen;
    std::string out(format::kHeaderSizeUnit, '\0');
    auto* d = reinterpret_cast<unsigned char*>(out.data());
    const std::uint32_t base = format::kPointerBase;
    writeCommon(d, h, format::kHeaderSizeUnit);
    c::putU16(d + off::IndexRoot, h.indexRoot);
    d[off::IndexLevels] = h.indexLevels;
    c::putU16(d + off::NumFields, static_cast<std::uint16_t>(k));
    d[off::SortOrder] = h.sortByte;
    d[off::IndexStamp] = h.indexStamp;
    c::putU32(d + off::TableNamePtrPtr, base + static_cast<std::uint32_t>(offTableNamePtr));
    c::putU32(d + off::FieldInfoPtr, base + static_cast<std::uint32_t>(offFieldInfo));
    d[off::FileVersionId] = h.fileVersionId;
    c::putU16(d + off::MaxBlocks, h.blocks.fileBlocks);
    c::putU32(d + off::AutoInc, h.autoInc);
    c::putU16(d + off::RealHeaderSize, static_cast<std::uint16_t>(end));
    for (std::size_t i = 0; i < k; ++i) {
        d[offFieldInfo + 2 * i] = h.fields[i].type;
        d[offFieldInfo + 2 * i + 1] = h.fields[i].size;
    }
    c::putU32(d + offTableNamePtr, base + static_cast<std::uint32_t>(offTableName));
    std::memcpy(d + offTableName, h.tableName.data(), std::min(h.tableName.size(), tnLen - 1));
    return out;
}

}  // namespace vertek::paradox
