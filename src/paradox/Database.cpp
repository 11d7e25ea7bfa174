/*
 * Manages the tables of one directory. It keeps the list of open tables that attach and detach
 * maintain, flushes or closes them all, and finds table files by name. It also runs two structure
 * changes, addColumns and createIndex. Both refuse a table that is open, load the whole table into
 * a TableImage, and rewrite it under our language driver. They then change the image in memory and
 * save it back with one saveTable call.
 */
#include <algorithm>

#include "paradox/FieldCodec.h"
#include "paradox/Paradox.h"
#include "paradox/SecondaryIndex.h"
#include "paradox/TableFiles.h"
#include "paradox/TableNames.h"
#include "paradox/Text.h"
#include "platform/FileLayer.h"

namespace vertek::paradox {

namespace fs = std::filesystem;

Database::Database(fs::path directory) : directory_(std::move(directory)) {}

Database::~Database() {
    try {
        close();
    } catch (...) {
        // Destruction must not throw; close() explicitly to see write errors.
    }
    // orphan() is called on every table in tables_, a list kept apart from open_, and only after
    // close() has been tried.
    for (Table* t : tables_) t->orphan();
}

void Database::flushAll() {
    for (Table* t : open_) t->flush();
}

void Database::close() {
    // Close every table even when one fails, then report the first failure.
    std::string firstError;
    // Iterating a copy keeps the loop valid if a table's close() changes open_, for example
    // through detach().
    const auto tables = open_;
    for (Table* t : tables) {
        try {
            t->close();
        } catch (const Error& e) {
            if (firstError.empty()) firstError = e.what();
        }
    }
    // Every open table has had close() tried by now; only the first failure message is raised,
    // later ones are dropped.
    if (!firstError.empty()) throw EngineError(firstError);
}

fs::path Database::findTableFile(std::string_view tableName) const {
    // An invalid name gives an empty path, the same result as a name with no file.
    if (!validTableName(tableName)) return {};
    return findFileIgnoringCase(directory_, tableFileName(tableName));
}

void Database::attach(Table* table) {
    // Attaching a table that is already listed leaves one entry.
    if (std::find(open_.begin(), open_.end(), table) == open_.end()) open_.push_back(table);
}

void Database::detach(Table* table) {
    open_.erase(std::remove(open_.begin(), open_.end(), table), open_.end());
}

namespace {

fs::path existingTable(const Database& db, std::string_view tableName) {
    checkTableName(tableName);
    fs::path path = db.findTableFile(tableName);
    if (path.empty()) throw EngineError("Table does not exist: " + std::string(tableName) + ".");
    return path;
}

}  // namespace

bool Database::isOpen(const fs::path& dbFile) const {
    // Files are compared by identity rather than by path text, so another spelling of the same
    // file still counts as open; inactive tables do not count.
    for (const Table* t : open_)
        if (t->active() && platform::SameFile(t->filePath(), dbFile)) return true;
    return false;
}

void Database::addColumns(std::string_view tableName, const std::vector<FieldDef>& columns) {
    const fs::path path = existingTable(*this, tableName);
    if (isOpen(path)) throw EngineError("Table is busy: " + std::string(tableName) + " is open.");
    if (columns.empty()) throw EngineError("No column to add.");
    TableImage image = loadTable(path);
    image.checkWritable();
    adoptOurDriver(image);
    // names catches duplicates among the new columns themselves; fieldIndex covers the table's
    // existing fields.
    std::vector<std::string> names;
    for (const auto& col : columns) {
        if (col.name.empty() || col.name.size() > format::kMaxNameLength)
            throw EngineError("Invalid field name \"" + col.name +
                              "\": names have 1 to 25 characters.");
        if (image.fieldIndex(col.name) >= 0)
            throw EngineError("Field " + col.name + " already exists in " + std::string(tableName) +
                              ".");
        for (const auto& n : names)
            if (sameName(n, col.name)) throw EngineError("Duplicate field name " + col.name + ".");
        // Existing rows would hold null in a new field, which a required field forbids.
        if (col.required && image.rowCount() > 0)
            throw EngineError("Field " + col.name +
                              " cannot be required: the table already has rows.");
        (void)layoutOf(col);
        names.push_back(col.name);
    }
    const int oldSize = image.recordSize;
    for (const auto& col : columns) {
        Field f;
        f.def = col;
        // Each new field takes the next id from hiFieldId, which advances with it.
        f.id = image.hiFieldId++;
        image.fields.push_back(std::move(f));
    }
    layoutFields(image);
    // Rows are counted with the old size. Example: oldSize 30, new recordSize 42, 10 rows: 300
    // bytes become 420, row r's 30 bytes land at 42*r, and the 12 bytes after them stay zero, i.e.
    // null in the new fields.
    const std::size_t count = image.records.size() / static_cast<std::size_t>(oldSize);
    std::string widened(count * static_cast<std::size_t>(image.recordSize), '\0');
    for (std::size_t r = 0; r < count; ++r)
        widened.replace(r * static_cast<std::size_t>(image.recordSize),
                        static_cast<std::size_t>(oldSize), image.records,
                        r * static_cast<std::size_t>(oldSize), static_cast<std::size_t>(oldSize));
    image.records.swap(widened);
    // Kept validity checks name fields by position; added fields come last, so they stay valid.
    saveTable(path, image, WriteKind::Structure);
}

void Database::createIndex(std::string_view tableName, const IndexDef& index) {
    const fs::path path = existingTable(*this, tableName);
    if (isOpen(path)) throw EngineError("Table is busy: " + std::string(tableName) + " is open.");
    TableImage image = loadTable(path);
    image.checkWritable();
    // A table under another language driver is rewritten under ours first, so that the new
    // index (and every other) is ordered by the collation we reproduce.
    adoptOurDriver(image);
    addSecondaryIndex(image, index);
    const SecondaryIndex& added = image.indexes.back();
    if (added.def.options & ixUnique) {
        // The rows must already be unique in the index (rows with all index fields empty aside).
        std::vector<std::string> keys;
        for (std::size_t r = 0; r < image.rowCount(); ++r) {
            std::string key;
            for (int no : added.fieldNos) {
                const Field& f = image.fields[static_cast<std::size_t>(no)];
                // A key is the raw record bytes of the index fields laid end to end. Widths are
                // fixed, so equal keys mean equal values. Alpha bytes are upper-cased for a
                // case-insensitive index, so "abc" and "ABC" collide.
                for (int i = 0; i < f.bytes; ++i) {
                    unsigned char ch = image.row(r)[f.offset + i];
                    if (added.caseInsensitive() && f.def.type == FieldType::Alpha)
                        ch = upperCp1252(ch);
                    key += static_cast<char>(ch);
                }
            }
            // An all-zero key (every index field null) is left out, so any number of such rows may
            // coexist.
            if (key.find_first_not_of('\0') != std::string::npos) keys.push_back(std::move(key));
        }
        // Sorting brings equal keys together, so adjacent_find finds any repeat.
        std::sort(keys.begin(), keys.end());
        if (std::adjacent_find(keys.begin(), keys.end()) != keys.end())
            throw EngineError("Key violation: the rows of " + std::string(tableName) +
                              " repeat values of the unique index " + index.name + ".");
    }
    saveTable(path, image, WriteKind::Data);
}

}  // namespace vertek::paradox
