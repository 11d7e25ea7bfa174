#pragma once
// Vertek's Paradox 7 table store: the database engine the working database lives in.
//
// A Database names a directory; a Table addresses one table file inside it by name, without
// regard to letter case ("Nut.DB", "NUT.db" and "NUT" are the same table; a name without an
// extension means the .db table). Tables are read whole on open and written back (data file,
// primary index, secondary indexes, .VAL) on flush and close, each file written beside and
// renamed so a failure leaves the previous version readable.
//
// Tables we create use the code-order language driver DBWINUS0 (code page 1252): their key
// order is the plain byte order of the encoded keys, exactly the engine's. Tables written
// under another driver are read in their own code page (text always reaches callers as
// Windows-1252 bytes) and are rewritten under ours at their first change. A table whose
// validity-check file is of a form we cannot keep, or whose text is in a code page we cannot
// convert, can be read but not changed.
//
// Every failure raises EngineError with a ready message.

#include <compare>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/Error.h"

namespace vertek::paradox {

// Raised for every failure of the store: I/O, damaged files, key violations, missing
// required fields, schema changes that cannot be applied.
class EngineError : public Error {
public:
    using Error::Error;
};

// The Paradox field types the schema uses; the value is the type letter of the format.
enum class FieldType : char {
    Alpha = 'A',      // text of `size` characters (Windows-1252 bytes)
    Date = 'D',       // calendar date
    Short = 'S',      // 16-bit signed
    Long = 'I',       // 32-bit signed
    Number = 'N',     // IEEE double
    Logical = 'L',    // true / false
    AutoInc = '+',    // 32-bit counter assigned on insert, read-only
    Timestamp = '@',  // date and time, millisecond resolution
    // Types the schema never creates, met in tables written by other programs. They are read
    // (Money as a double, Time as milliseconds since midnight in an int64_t, the others as their
    // raw record bytes in a std::string) and kept byte for byte when a table is rewritten.
    Money = '$',
    Time = 'T',
    Bcd = '#',
    Bytes = 'Y',
    Memo = 'M',
    Blob = 'B',
    FmtMemo = 'F',
    Ole = 'O',
    Graphic = 'G',
};

// The Paradox type letter, e.g. 'A'.
inline char typeLetter(FieldType type) { return static_cast<char>(type); }

struct FieldDef {
    std::string name;
    FieldType type = FieldType::Long;
    int size = 0;  // characters of an Alpha field; 0 for the fixed-width types (the raw types
                   // read from other programs' tables carry their record width here)
    bool required = false;
};

// Index options, combinable.
enum IndexOption : unsigned {
    ixPrimary = 1u << 0,
    ixUnique = 1u << 1,
    ixCaseInsensitive = 1u << 2,
    ixDescending = 1u << 3,
};

// The primary index has an empty name and the options ixPrimary | ixUnique; its fields are
// the leading fields of the table in table order. Secondary indexes have a name.
struct IndexDef {
    std::string name;
    std::vector<std::string> fields;
    unsigned options = 0;
};

struct Date {
    int year = 0, month = 0, day = 0;
    friend bool operator==(const Date&, const Date&) = default;
    friend auto operator<=>(const Date&, const Date&) = default;
};

struct DateTime {
    Date date;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    friend bool operator==(const DateTime&, const DateTime&) = default;
    friend auto operator<=>(const DateTime&, const DateTime&) = default;
};

// One field value. monostate is null (empty). Alpha values are Windows-1252 bytes; Short,
// Long and AutoInc values travel as int64_t (range-checked on store).
using Value = std::variant<std::monostate, std::string, std::int64_t, double, bool, Date, DateTime>;

inline bool isNull(const Value& v) { return std::holds_alternative<std::monostate>(v); }

class Table;

// A directory of tables. Closing it (or destroying it) closes every table opened through it
// and releases every file, so the directory can then be removed. Table objects may outlive
// their database: once it is destroyed they only report errors.
class Database {
public:
    explicit Database(std::filesystem::path directory);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const std::filesystem::path& directory() const { return directory_; }

    // Writes the buffered changes of every open table to its files.
    void flushAll();
    // Closes every open table (writing pending changes).
    void close();

    // Resolves a table name to its existing .db file in the directory, matching without regard
    // to letter case; empty when no such table exists.
    std::filesystem::path findTableFile(std::string_view tableName) const;
    bool tableExists(std::string_view tableName) const { return !findTableFile(tableName).empty(); }

    // Schema changes with the semantics of the local SQL statements ALTER TABLE ... ADD and
    // CREATE INDEX. Each raises EngineError and changes nothing when it cannot be applied
    // (table missing or open, a column or index of that name already there). addColumns adds
    // all the columns or none, appended after the last field; the table and its indexes are
    // rewritten. createIndex makes a maintained secondary index of the given name and fields.
    void addColumns(std::string_view tableName, const std::vector<FieldDef>& columns);
    void createIndex(std::string_view tableName, const IndexDef& index);

private:
    friend class Table;
    bool isOpen(const std::filesystem::path& dbFile) const;  // by a table of this database
    void attach(Table* table);
    void detach(Table* table);

    std::filesystem::path directory_;
    std::vector<Table*> open_;
    std::vector<Table*> tables_;  // every table object made on this database, open or not
};

class Table {
public:
    Table(Database& database, std::string tableName);
    ~Table();  // closes
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    // Declarations used by createTable().
    std::vector<FieldDef> fieldDefs;
    std::vector<IndexDef> indexDefs;

    // Creates the table from fieldDefs/indexDefs, replacing an existing table of that name and
    // every one of its index files. The table stays closed.
    void createTable();

    void open();   // loads the table; fieldDefs/indexDefs are filled from the files
    void close();  // writes pending changes, releases the files
    bool active() const;

    std::int64_t recordCount() const;
    void first();
    void next();
    bool eof() const;
    // 1-based position of the current row in the current (primary-key or insertion) order.
    std::int64_t recNo() const;

    // Appends a row from values by field position; missing trailing values and nulls leave
    // fields empty; a null AutoInc gets the next counter value. The appended row becomes the
    // current row, so its counter can be read back with field(). Raises EngineError (and
    // stores nothing) on a duplicate primary key (or a repeated value of a unique secondary
    // index) or a missing required field.
    void appendRecord(const std::vector<Value>& values);

    // Edit the current row: edit(), setField()..., post(). post() raises like appendRecord
    // and leaves the table unchanged on failure; cancel() drops the edit.
    void edit();
    void setField(std::string_view fieldName, const Value& value);
    void post();
    void cancel();

    Value field(std::string_view fieldName) const;  // of the current row
    Value field(std::size_t index) const;

    void flush();  // writes the files now

    const std::string& name() const { return name_; }
    Database& database() const { return database_; }
    // The data file of the open table (empty while closed).
    std::filesystem::path filePath() const;

    class Impl;

private:
    friend class Database;
    void orphan();  // its database is gone
    Database& database_;
    std::string name_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vertek::paradox
