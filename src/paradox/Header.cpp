/*
 * Reads and writes the headers of Paradox table and index files. readCommon checks and reads the
 * fixed fields that both kinds share, and writeCommon writes them back. A data header is parsed in
 * stages: fixed part, then the extension or the older encryption word, then field infos, table
 * name and field names, then stored field numbers or in-order ones. Building a data header first
 * computes every offset with dataLayoutOf, then fills a zero-filled buffer of the rounded size. An
 * index header holds only the key field infos and the table name, in one header unit.
 */
#include "paradox/Header.h"

#include <cstring>

#include "paradox/ByteCoding.h"
#include "paradox/Paradox.h"

namespace vertek::paradox {

namespace c = coding;
namespace off = format::off;

namespace {

// Never returns, so each check below can call it without an else branch.
[[noreturn]] void damaged(const std::string& what, const char* detail) {
    throw EngineError("The file " + what + " is damaged (" + detail + ").");
}

// Reads a NUL-terminated string that must end before `limit`.
std::string readCString(const unsigned char* data, std::size_t& pos, std::size_t limit,
                        const std::string& what) {
    // On success `pos` ends just past the NUL; for example "AB\0" at pos 10 returns "AB" and
    // leaves pos at 13.
    const std::size_t start = pos;
    while (pos < limit && data[pos] != 0) ++pos;
    // Without a NUL before `limit` the loop stops with pos == limit, so a name that runs to the
    // header's end is rejected rather than read past it.
    if (pos >= limit) damaged(what, "unterminated name in the header");
    std::string s(reinterpret_cast<const char*>(data + start), pos - start);
    ++pos;
    return s;
}

// Stops at the first NUL or after `len` bytes, whichever comes first, so a name that fills its
// room needs no terminator.
std::string fixedString(const unsigned char* data, std::size_t len) {
    const auto* p = reinterpret_cast<const char*>(data);
    return std::string(p, strnlen(p, len));
}

// The fixed-header fields every table and index file shares, checked for a consistent file.
template <class Header>
void readCommon(const unsigned char* d, std::size_t size, const std::string& what, Header& h) {
    // Checked before any read, so every fixed offset read below lies inside the given bytes.
    if (size < format::kFixedHeaderEnd) damaged(what, "file shorter than a header");
    h.recordSize = c::getU16(d + off::RecordSize);
    h.headerSize = c::getU16(d + off::HeaderSize);
    const std::uint8_t type = d[off::FileType];
    h.blockSizeCode = d[off::BlockSizeCode];
    h.numRecords = c::getU32(d + off::NumRecords);
    h.blocks.blocksInUse = c::getU16(d + off::BlocksInUse);
    h.blocks.fileBlocks = c::getU16(d + off::FileBlocks);
    h.blocks.firstBlock = c::getU16(d + off::FirstBlock);
    h.blocks.lastBlock = c::getU16(d + off::LastBlock);
    h.fileVersionId = d[off::FileVersionId];
    // The type byte is range-checked here and cast only at the end, so fileType never holds a
    // value beyond XgnMaintained.
    if (type > static_cast<std::uint8_t>(format::FileType::XgnMaintained))
        damaged(what, "unknown file type");
    if (h.blockSizeCode < 1 || h.blockSizeCode > 32) damaged(what, "invalid block size");
    if (h.fileVersionId < 3 || h.fileVersionId > 15) damaged(what, "unknown file version");
    if (h.recordSize == 0) damaged(what, "record size 0");
    // Later readers use headerSize as their limit, so this bound against `size` keeps all of them
    // inside the given bytes.
    if (h.headerSize < format::kFixedHeaderEnd || h.headerSize > size)
        damaged(what, "invalid header size");
    // At least one record must fit in a block beside the block header.
    if (h.recordSize + format::kBlockHeaderSize > format::blockSizeOf(h.blockSizeCode))
        damaged(what, "records larger than a block");
    h.fileType = static_cast<format::FileType>(type);
    h.sessionSlot = c::getU16(d + off::SessionSlot);
    h.sortByte = d[off::SortOrder];
    h.indexStamp = d[off::IndexStamp];
    h.autoInc = c::getU32(d + off::AutoInc);
}

// Where the variable part of a header puts the pieces that come before the field names.
struct VariablePart {
    std::size_t fieldInfo;     // type and size of each field
    std::size_t tableNamePtr;  // the pointer to the table name
    // The offset of the table name's bytes, which tableNamePtr points to.
    std::size_t tableName;
    std::size_t end;  // the real header size
};

// The counterpart of readCommon, with the pointers to the variable part.
template <class Header>
void writeCommon(unsigned char* d, const Header& h, std::uint16_t headerSize,
                 const VariablePart& v) {
    // Pointer fields hold an offset within the header plus kPointerBase, not a raw offset.
    const std::uint32_t base = format::kPointerBase;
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
    c::putU16(d + off::NumFields, static_cast<std::uint16_t>(h.fields.size()));
    d[off::SortOrder] = h.sortByte;
    d[off::IndexStamp] = h.indexStamp;
    c::putU32(d + off::TableNamePtrPtr, base + static_cast<std::uint32_t>(v.tableNamePtr));
    c::putU32(d + off::FieldInfoPtr, base + static_cast<std::uint32_t>(v.fieldInfo));
    d[off::FileVersionId] = h.fileVersionId;
    // MaxBlocks is written from fileBlocks, not from its own field.
    c::putU16(d + off::MaxBlocks, h.blocks.fileBlocks);
    c::putU32(d + off::AutoInc, h.autoInc);
    // RealHeaderSize takes the unrounded end of the variable part, while HeaderSize takes the size
    // passed in.
    c::putU16(d + off::RealHeaderSize, static_cast<std::uint16_t>(v.end));
}

// The number of fields (of a table) or key fields (of an index), checked.
std::uint16_t readFieldCount(const unsigned char* d, const std::string& what, const char* detail) {
    const std::uint16_t n = c::getU16(d + off::NumFields);
    // Zero and anything above kMaxFields are both rejected; `detail` lets tables and indexes
    // report different messages.
    if (n == 0 || n > format::kMaxFields) damaged(what, detail);
    return n;
}

// Each field takes two bytes, type then size; there is no bounds check here, so callers must first
// check that pos + 2n lies inside the header.
std::vector<FieldInfo> readFieldInfos(const unsigned char* d, std::size_t pos, std::size_t n) {
    std::vector<FieldInfo> fields(n);
    for (std::size_t i = 0; i < n; ++i) {
        fields[i].type = d[pos + 2 * i];
        fields[i].size = d[pos + 2 * i + 1];
    }
    return fields;
}

// The field infos, the table-name pointer and the table name (cut to its room) of a header.
void writeFieldsAndTableName(unsigned char* d, const std::vector<FieldInfo>& fields,
                             const std::string& tableName, std::size_t tnLen,
                             const VariablePart& v) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        d[v.fieldInfo + 2 * i] = fields[i].type;
        d[v.fieldInfo + 2 * i + 1] = fields[i].size;
    }
    c::putU32(d + v.tableNamePtr, format::kPointerBase + static_cast<std::uint32_t>(v.tableName));
    // Copies at most tnLen - 1 bytes into a zero-filled buffer, so at least one zero ends the
    // name; if tnLen were 10, a 12-character name would keep 9 characters.
    std::memcpy(d + v.tableName, tableName.data(), std::min(tableName.size(), tnLen - 1));
}

// ---- data headers (.DB, .X) -------------------------------------------------------------

// The fixed part of a data header; returns the field count.
std::uint16_t readDataFixedPart(const unsigned char* d, std::size_t size, const std::string& what,
                                DataHeader& h) {
    readCommon(d, size, what, h);
    // Either of the two flag bytes being nonzero marks the table as modified.
    h.modified = d[off::ModifiedFlags1] != 0 || d[off::ModifiedFlags2] != 0;
    h.indexFieldNumber = d[off::IndexFieldNumber];
    h.keyFields = c::getU16(d + off::KeyFields);
    h.changeStamp = d[off::ChangeStamp];
    h.structStamp = d[off::StructStamp];
    h.primaryLink = d[off::PrimaryLink];
    h.firstFreeBlock = c::getU16(d + off::FirstFreeBlock);
    h.indexFlags = d[off::IndexFlags];
    // Read last, after readCommon has checked the file.
    return readFieldCount(d, what, "invalid field count");
}

// The level-4+ extension, or the encryption word of older levels; returns where the variable
// part starts.
std::size_t readDataExtension(const unsigned char* d, const std::string& what, DataHeader& h) {
    // Before the extension level, the encryption word sits at Encryption1, no code page is stored,
    // and the variable part starts right after the fixed header.
    if (!h.hasExtension()) {
        h.encrypted = c::getU32(d + off::Encryption1) != 0;
        h.codePage = 0;
        return format::kFixedHeaderEnd;
    }
    // The extension fields must lie inside the declared header before they are read.
    if (h.headerSize < format::kExtendedHeaderEnd) damaged(what, "header too short");
    h.encrypted = c::getU32(d + off::Encryption2) != 0;
    h.updateTime = c::getU32(d + off::FileUpdateTime);
    h.hiFieldId = c::getU16(d + off::HiFieldId);
    h.codePage = c::getU16(d + off::CodePage);
    h.changeCount4 = c::getU16(d + off::ChangeCount4);
    return format::kExtendedHeaderEnd;
}

// The field infos, the table name and the field names from `pos`; returns the position after
// the names.
std::size_t readDataFields(const unsigned char* d, std::size_t pos, std::uint16_t numFields,
                           const std::string& what, DataHeader& h) {
    const std::size_t limit = h.headerSize;
    const std::size_t tnLen = static_cast<std::size_t>(format::tableNameLength(h.fileVersionId));
    // Two bytes per field info, 4 for the table-name pointer, 4 per field-name pointer, then the
    // table name; with 3 fields and a table-name length of 79 that is 6 + 4 + 12 + 79 = 101 bytes.
    const std::size_t fixedPart = 2u * numFields + 4 + 4u * numFields + tnLen;
    if (pos + fixedPart > limit) damaged(what, "header too short for its fields");
    h.fields = readFieldInfos(d, pos, numFields);
    // The field-name pointers are skipped; the names are read one after another from after the
    // table name.
    pos += 2u * numFields + 4 + 4u * numFields;
    h.tableName = fixedString(d + pos, tnLen);
    pos += tnLen;
    h.fieldNames.reserve(numFields);
    // Each name must end before headerSize, or the header is reported as damaged.
    for (std::size_t i = 0; i < numFields; ++i)
        h.fieldNames.push_back(readCString(d, pos, limit, what));
    return pos;
}

// The field numbers, the sort-order name and the index name of a level-4+ header, which
// follow the field names at `pos`.
void readDataExtendedNames(const unsigned char* d, std::size_t pos, std::uint16_t numFields,
                           const std::string& what, DataHeader& h) {
    const std::size_t limit = h.headerSize;
    // The header's own offsets are authoritative (an encrypted table has data between the
    // names and the field numbers); they match the sequential layout in plain tables.
    std::size_t numbersAt =
        c::getU16(d + off::FieldNumbersOffset) + std::size_t{format::kFixedHeaderEnd};
    // Stored offsets count from kFixedHeaderEnd; an offset before the end of the names, or one
    // whose numbers would run past the header, is replaced by the position right after the names.
    if (numbersAt < pos || numbersAt + 2u * numFields > limit) numbersAt = pos;
    // Checked again after the fallback, because the sequential position can also run past the
    // header.
    if (numbersAt + 2u * numFields > limit) damaged(what, "header too short for its field numbers");
    h.fieldNumbers.resize(numFields);
    for (std::size_t i = 0; i < numFields; ++i)
        h.fieldNumbers[i] = c::getU16(d + numbersAt + 2 * i);
    pos = numbersAt + 2u * numFields;
    std::size_t sortAt =
        c::getU16(d + off::SortOrderNameOffset) + std::size_t{format::kFixedHeaderEnd};
    // Same fallback for the sort-order name: an offset before the field numbers' end or outside
    // the header falls back to right after the numbers.
    if (sortAt < pos || sortAt >= limit) sortAt = pos;
    h.sortOrderName = readCString(d, sortAt, limit, what);
    const std::uint16_t nameOff = c::getU16(d + off::IndexNameOffset);
    // An offset of 0 means there is no index name, and indexName stays empty.
    if (nameOff != 0) {
        std::size_t at = nameOff + std::size_t{format::kFixedHeaderEnd};
        if (at >= limit) damaged(what, "index name outside the header");
        h.indexName = readCString(d, at, limit, what);
    }
}

// Older levels store no field numbers: the fields are numbered in order.
void numberFieldsInOrder(std::uint16_t numFields, DataHeader& h) {
    // Fields are numbered 1..n and hiFieldId is one past the last; 3 fields give 1, 2, 3 and
    // hiFieldId 4.
    h.fieldNumbers.resize(numFields);
    for (std::size_t i = 0; i < numFields; ++i)
        h.fieldNumbers[i] = static_cast<std::uint16_t>(i + 1);
    h.hiFieldId = static_cast<std::uint16_t>(numFields + 1);
}

// Where a level-4+ data header puts each piece of its variable part.
struct DataLayout {
    VariablePart part;
    std::size_t tableNameLength;
    std::size_t namePtrs;      // a pointer to each field name
    std::size_t names;         // the field names, NUL-terminated
    std::size_t fieldNumbers;  // a Short per field
    std::size_t sortName;      // the sort-order name
    std::size_t indexName;     // the index name (XG), 0 without one
    std::size_t headerSize;    // `part.end` rounded up to whole header units
};

// Offsets follow one another from kExtendedHeaderEnd (E); with two fields named "A" and "BC" and a
// table-name length T, the layout is fieldInfo E, tableNamePtr E+4, namePtrs E+8, tableName E+16,
// names E+16+T, fieldNumbers E+21+T and sortName E+25+T.
DataLayout dataLayoutOf(const DataHeader& h) {
    const std::size_t n = h.fields.size();
    DataLayout l;
    l.tableNameLength = static_cast<std::size_t>(format::tableNameLength(h.fileVersionId));
    l.part.fieldInfo = format::kExtendedHeaderEnd;
    l.part.tableNamePtr = l.part.fieldInfo + 2 * n;
    l.namePtrs = l.part.tableNamePtr + 4;
    l.part.tableName = l.namePtrs + 4 * n;
    l.names = l.part.tableName + l.tableNameLength;
    l.fieldNumbers = l.names;
    for (const auto& name : h.fieldNames) l.fieldNumbers += name.size() + 1;
    l.sortName = l.fieldNumbers + 2 * n;
    l.part.end = l.sortName + h.sortOrderName.size() + 1;
    l.indexName = 0;
    // An index name is placed only when one is set; otherwise indexName stays 0, which
    // writeDataFixedPart stores as "none".
    if (!h.indexName.empty()) {
        l.indexName = l.part.end;
        l.part.end += h.indexName.size() + 1;
    }
    // Rounds up to whole units; an end one byte past a unit boundary takes a whole extra unit.
    l.headerSize = (l.part.end + format::kHeaderSizeUnit - 1) / format::kHeaderSizeUnit *
                   format::kHeaderSizeUnit;
    // The limit keeps the size and the offsets stored in 16-bit fields within range.
    if (l.headerSize > 0xF800)
        throw EngineError("The table " + h.tableName + " has too many fields for its header.");
    return l;
}

// The fixed part and the level-4+ extension of a data header.
void writeDataFixedPart(unsigned char* d, const DataHeader& h, const DataLayout& l) {
    // Every file type other than the two .DB types counts as an index table here.
    const bool isX =
        h.fileType != format::FileType::KeyedDb && h.fileType != format::FileType::UnkeyedDb;
    const std::uint32_t base = format::kPointerBase;
    writeCommon(d, h, static_cast<std::uint16_t>(l.headerSize), l.part);
    d[off::IndexFieldNumber] = h.indexFieldNumber;
    // Run-time workspace pointers: present for keyed tables and index tables, 0 otherwise.
    if (h.fileType != format::FileType::UnkeyedDb)
        c::putU32(d + off::PrimaryIndexWorkspace, base + 0x1000);
    // Only index tables get this second workspace pointer.
    if (isX) c::putU32(d + 0x1A, base + 0x2000);
    c::putU16(d + off::KeyFields, h.keyFields);
    // The marker always goes to Encryption1, and Encryption2 stays zero in the zero-filled buffer,
    // so a built header parses back as not encrypted.
    c::putU32(d + off::Encryption1, format::kEncryptionMarker);
    d[off::ChangeStamp] = h.changeStamp;
    d[off::StructStamp] = h.structStamp;
    d[off::PrimaryLink] = h.primaryLink;
    c::putU16(d + off::Constant3E, format::kConstant3E);
    d[off::IndexFlags] = h.indexFlags;
    d[off::Constant56] = format::kConstant56;
    c::putU16(d + off::FileVersion2, format::extendedFileVersion(h.fileVersionId));
    c::putU16(d + off::FileVersion3, format::extendedFileVersion(h.fileVersionId));
    c::putU32(d + off::FileUpdateTime, h.updateTime);
    c::putU16(d + off::HiFieldId, h.hiFieldId);
    // Stored relative to kFixedHeaderEnd, the same base readDataExtendedNames adds back.
    c::putU16(d + off::FieldNumbersOffset,
              static_cast<std::uint16_t>(l.fieldNumbers - format::kFixedHeaderEnd));
    // Zero stands for "no index name"; a real index name offset is never 0 because it lies past
    // the extension.
    c::putU16(d + off::IndexNameOffset,
              static_cast<std::uint16_t>(l.indexName ? l.indexName - format::kFixedHeaderEnd : 0));
    c::putU16(d + off::CodePage, h.codePage);
    d[off::Unknown6C] = 1;
    d[off::Unknown6D] = 1;
    c::putU16(d + off::SortOrderNameOffset,
              static_cast<std::uint16_t>(l.sortName - format::kFixedHeaderEnd));
    c::putU16(d + off::ChangeCount4, h.changeCount4);
}

// The variable part of a data header.
void writeDataVariablePart(unsigned char* d, const DataHeader& h, const DataLayout& l) {
    // fieldNames and fieldNumbers are indexed up to fields.size(), so each needs at least that
    // many entries.
    const std::size_t n = h.fields.size();
    writeFieldsAndTableName(d, h.fields, h.tableName, l.tableNameLength, l.part);
    std::size_t pos = l.names;
    for (std::size_t i = 0; i < n; ++i) {
        // pos advances by the same name lengths dataLayoutOf summed, so the names end exactly at
        // l.fieldNumbers.
        c::putU32(d + l.namePtrs + 4 * i, format::kPointerBase + static_cast<std::uint32_t>(pos));
        // Each name's NUL terminator comes from the zero-filled buffer.
        std::memcpy(d + pos, h.fieldNames[i].data(), h.fieldNames[i].size());
        pos += h.fieldNames[i].size() + 1;
    }
    for (std::size_t i = 0; i < n; ++i) c::putU16(d + l.fieldNumbers + 2 * i, h.fieldNumbers[i]);
    std::memcpy(d + l.sortName, h.sortOrderName.data(), h.sortOrderName.size());
    if (l.indexName) std::memcpy(d + l.indexName, h.indexName.data(), h.indexName.size());
}

}  // namespace

// The fixed part is checked first, and the extension tells where the variable part begins; an
// encrypted table is rejected before any of its names are read.
DataHeader parseDataHeader(const unsigned char* d, std::size_t size, const std::string& what) {
    DataHeader h;
    const std::uint16_t numFields = readDataFixedPart(d, size, what, h);
    const std::size_t pos = readDataExtension(d, what, h);
    if (h.encrypted)
        throw EngineError("The table " + what +
                          " is protected by a password, which is not supported.");
    const std::size_t afterNames = readDataFields(d, pos, numFields, what, h);
    if (h.hasExtension())
        readDataExtendedNames(d, afterNames, numFields, what, h);
    else
        numberFieldsInOrder(numFields, h);
    return h;
}

// Only levels with the extension can be written, since the layout starts after it.
std::string buildDataHeader(const DataHeader& h) {
    if (!h.hasExtension())
        throw EngineError("The table " + h.tableName + " cannot be written at its file version.");
    const DataLayout layout = dataLayoutOf(h);
    // The writers below rely on this buffer starting zeroed, for name terminators and for every
    // field they do not set.
    std::string out(layout.headerSize, '\0');
    auto* d = reinterpret_cast<unsigned char*>(out.data());
    writeDataFixedPart(d, h, layout);
    writeDataVariablePart(d, h, layout);
    return out;
}

// Reads the fixed part, the root and level count, then the key field infos at kFixedHeaderEnd; the
// 4-byte table-name pointer is skipped and the name is read from right after it.
IndexHeader parseIndexHeader(const unsigned char* d, std::size_t size, const std::string& what) {
    IndexHeader h;
    readCommon(d, size, what, h);
    h.indexRoot = c::getU16(d + off::IndexRoot);
    h.indexLevels = d[off::IndexLevels];
    const std::uint16_t numFields = readFieldCount(d, what, "invalid key field count");
    const std::size_t tnLen = static_cast<std::size_t>(format::tableNameLength(h.fileVersionId));
    std::size_t pos = format::kFixedHeaderEnd;
    // The infos, the pointer and the table name must all fit inside the declared header size.
    if (pos + 2u * numFields + 4 + tnLen > h.headerSize)
        damaged(what, "header too short for its fields");
    h.fields = readFieldInfos(d, pos, numFields);
    pos += 2u * numFields + 4;
    h.tableName = fixedString(d + pos, tnLen);
    return h;
}

// Lays out the infos, the table-name pointer and the table name right after the fixed header, in a
// single header unit.
std::string buildIndexHeader(const IndexHeader& h) {
    const auto tnLen = static_cast<std::size_t>(format::tableNameLength(h.fileVersionId));
    VariablePart v;
    v.fieldInfo = format::kFixedHeaderEnd;
    v.tableNamePtr = v.fieldInfo + 2 * h.fields.size();
    v.tableName = v.tableNamePtr + 4;
    v.end = v.tableName + tnLen;
    std::string out(format::kHeaderSizeUnit, '\0');
    auto* d = reinterpret_cast<unsigned char*>(out.data());
    // HeaderSize is always one unit here, whatever h.headerSize holds, while RealHeaderSize gets
    // v.end.
    writeCommon(d, h, format::kHeaderSizeUnit, v);
    c::putU16(d + off::IndexRoot, h.indexRoot);
    d[off::IndexLevels] = h.indexLevels;
    writeFieldsAndTableName(d, h.fields, h.tableName, tnLen, v);
    return out;
}

}  // namespace vertek::paradox
