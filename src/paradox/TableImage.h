#pragma once
// The in-memory form of one table: its structure, the state its header carries from write to
// write, and every record in its encoded on-disk form, in table order (primary-key order for
// a keyed table, insertion order otherwise).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "paradox/Format.h"
#include "paradox/LanguageDriver.h"
#include "paradox/Paradox.h"

namespace vertek::paradox {

struct Field {
    FieldDef def;
    format::TypeCode code{};
    int bytes = 0;         // width in the record
    int offset = 0;        // position in the record
    std::uint16_t id = 0;  // permanent field number of the .DB header

    // The size byte of the header's field-info array: the width, except for BCD fields,
    // whose record part is always 17 bytes and whose size byte counts decimal places.
    std::uint8_t sizeByte() const {
        return static_cast<std::uint8_t>(code == format::TypeCode::Bcd ? def.size : bytes);
    }
};

inline constexpr int kBcdBytes = 17;

struct SecondaryIndex {
    IndexDef def;
    std::vector<int> fieldNos;  // 0-based table field numbers of the index fields
    bool group = false;         // .XGn/.YGn (composite, case-insensitive or otherwise named)
    int number = 0;             // nn of .Xnn (the 1-based field number) or n of .XGn
    std::string xFile, yFile;   // file names on disk when they exist (their case is kept)

    bool descending() const { return (def.options & ixDescending) != 0; }
    bool caseInsensitive() const { return (def.options & ixCaseInsensitive) != 0; }
    std::string xExtension() const;  // "X02", "XG0"
    std::string yExtension() const;
};

struct TableImage {
    std::string storedName;  // the table name carried in the .DB header
    std::vector<Field> fields;
    int keyCount = 0;
    int recordSize = 0;
    int keyBytes = 0;  // the primary key is the record's first keyBytes bytes
    std::uint8_t blockSizeCode = format::kDefaultBlockSizeCode;
    // The file version (table level) of the table's files: level 5 for a table we create, the
    // version found on disk otherwise. Every write raises it to what the design needs
    // (writeLevel), never lowers it.
    std::uint8_t fileVersion = format::kFileVersion5;
    LanguageDriver driver = LanguageDriver::ours();
    std::uint32_t autoInc = 0;     // last counter value handed out
    std::uint8_t changeStamp = 2;  // .DB 0x2D
    std::uint8_t structStamp = 1;  // .DB 0x2E
    std::uint32_t updateTime = 0;  // .DB 0x60
    std::uint16_t hiFieldId = 1;
    std::vector<SecondaryIndex> indexes;
    std::string records;  // recordSize bytes per row

    // Files beside the .DB that belong to the table as found on disk (for their case).
    std::string pxFile, valFile;
    // The field entries of a .VAL read from disk (empty for tables we created), with their
    // count; kept as they are so that checks other than "required" survive a rewrite.
    std::string valEntries;
    int valEntryCount = 0;
    // A .VAL in a form we cannot read (older levels): the table is read without its required
    // flags and refuses every change, so its checks are never silently dropped.
    bool valUnreadable = false;
    // Whether a keyed table's rows are in our key order (files from elsewhere may not be);
    // the first change puts them in order.
    bool ordered = true;

    bool keyed() const { return keyCount > 0; }
    std::size_t rowCount() const {
        return recordSize ? records.size() / static_cast<std::size_t>(recordSize) : 0;
    }
    const unsigned char* row(std::size_t i) const {
        return reinterpret_cast<const unsigned char*>(records.data()) +
               i * static_cast<std::size_t>(recordSize);
    }
    unsigned char* row(std::size_t i) {
        return reinterpret_cast<unsigned char*>(records.data()) +
               i * static_cast<std::size_t>(recordSize);
    }
    int fieldIndex(std::string_view name) const;
    // Raises EngineError when the table cannot be written (see valUnreadable).
    void checkWritable() const;  // -1 when absent; names match without regard to case
};

// Lays out fields (code, width, offset), the record size and the key width; raises
// EngineError for an invalid declaration.
void layoutFields(TableImage& image);

// The file version the image's files are written at: its own, raised to level 4 when it is
// older (the lowest level whose layout we write), to level 5 when a field has a type that
// level brought (long integer, autoincrement, logical, time, timestamp, BCD, bytes), and to
// level 7 when a secondary index is descending or unique.
std::uint8_t writeLevel(const TableImage& image);

// Makes an image from declarations (validating them: unique names, key fields leading, index
// fields present, at most one primary index); storedName is the table's file name.
TableImage imageFromDefs(const std::vector<FieldDef>& fields, const std::vector<IndexDef>& indexes,
                         const std::string& storedName);

// Adds a secondary index declaration to the image, choosing its file (.Xnn or .XGn).
void addSecondaryIndex(TableImage& image, const IndexDef& def);

// The primary index declaration of a keyed image followed by its secondary ones.
std::vector<IndexDef> indexDefsOf(const TableImage& image);

}  // namespace vertek::paradox
