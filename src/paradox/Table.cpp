/*
 * Implements Table over a TableImage held whole in memory. open loads it and registers the table
 * with its Database, and the cursor is a row index into it. Changes go straight into the image,
 * or, while editing, into a copy of the current record until post, and set a dirty flag. flush and
 * close write the image back with saveTable. Every change first passes prepareChange.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "paradox/ByteCoding.h"
#include "paradox/FieldCodec.h"
#include "paradox/Paradox.h"
#include "paradox/SecondaryIndex.h"
#include "paradox/TableFiles.h"
#include "paradox/TableNames.h"
#include "platform/DurableSave.h"
#include "platform/FileLayer.h"

namespace vertek::paradox {

namespace fs = std::filesystem;

class Table::Impl {
public:
    fs::path dbFile;
    TableImage image;
    bool active = false;
    bool dirty = false;
    bool converted = false;  // rewritten under our language driver: a structural write
    bool editing = false;
    bool orphaned = false;  // the database object was destroyed first
    // Index of the current row. After the last row it stays put, and pastEnd marks the end
    // instead.
    std::size_t cursor = 0;
    bool pastEnd = true;
    // The current record's bytes while editing: setField writes here, and post copies the buffer
    // into the image.
    std::string editBuffer;

    void requireActive(const std::string& name) const {
        if (!active) throw EngineError("Table " + name + " is not open.");
    }
    // A current row exists only when the table has rows and the cursor is inside them.
    void requireRow(const std::string& name) const {
        requireActive(name);
        if (image.rowCount() == 0 || cursor >= image.rowCount())
            throw EngineError("Table " + name + " has no current record.");
    }
    // Before the first change of a table read under another driver: switch it to ours.
    // The current row stays current (it is found again by its key, which is unique).
    void prepareChange() {
        image.checkWritable();
        // Returns early once the image is under our driver and in order. Otherwise adoptOurDriver
        // may reorder rows, so a keyed table saves the current key first; an unkeyed table keeps
        // its cursor index.
        if (image.driver.isOurs() && image.ordered) return;
        std::string key;
        if (image.keyed() && cursor < image.rowCount())
            key.assign(reinterpret_cast<const char*>(image.row(cursor)),
                       static_cast<std::size_t>(image.keyBytes));
        adoptOurDriver(image);
        converted = true;
        if (!key.empty()) {
            bool found = false;
            cursor = lowerBound(image, reinterpret_cast<const unsigned char*>(key.data()), found);
        }
    }
    int fieldNo(const std::string& table, std::string_view fieldName) const {
        const int no = image.fieldIndex(fieldName);
        if (no < 0)
            throw EngineError("Field " + std::string(fieldName) + " not found in table " + table +
                              ".");
        return no;
    }
    // Raises when a required field of the record is empty.
    void checkRequired(const unsigned char* rec) const {
        // A field counts as empty when all its bytes are zero, as appendRecord leaves a null
        // field.
        for (const auto& f : image.fields)
            if (f.def.required &&
                coding::allZero(rec + f.offset, static_cast<std::size_t>(f.bytes)))
                throw EngineError("Field value required: " + f.def.name + ".");
    }
    // Whether the record repeats the values of a unique secondary index held by another row
    // (rows whose index fields are all empty never conflict).
    bool violatesUniqueIndex(const unsigned char* rec, std::size_t skipRow) const {
        // Scans every row for each unique index. skipRow is the row being edited; SIZE_MAX skips
        // none.
        for (const auto& ix : image.indexes) {
            if (!(ix.def.options & ixUnique)) continue;
            auto same = [&](const unsigned char* a, const unsigned char* b) {
                for (int no : ix.fieldNos) {
                    const Field& f = image.fields[static_cast<std::size_t>(no)];
                    for (int i = 0; i < f.bytes; ++i) {
                        unsigned char x = a[f.offset + i], y = b[f.offset + i];
                        // Alpha bytes of a case-insensitive index compare upper-cased, so "abc"
                        // and "ABC" conflict.
                        if (ix.caseInsensitive() && f.def.type == FieldType::Alpha)
                            x = upperCp1252(x), y = upperCp1252(y);
                        if (x != y) return false;
                    }
                }
                return true;
            };
            bool allNull = true;
            for (int no : ix.fieldNos) {
                const Field& f = image.fields[static_cast<std::size_t>(no)];
                if (!coding::allZero(rec + f.offset, static_cast<std::size_t>(f.bytes)))
                    allNull = false;
            }
            if (allNull) continue;
            for (std::size_t r = 0; r < image.rowCount(); ++r)
                if (r != skipRow && same(image.row(r), rec)) return true;
        }
        return false;
    }
    [[noreturn]] void keyViolation(const std::string& table) const {
        throw EngineError("Key violation in table " + table + ".");
    }
};

Table::Table(Database& database, std::string tableName)
    : database_(database), name_(std::move(tableName)), impl_(std::make_unique<Impl>()) {
    database_.tables_.push_back(this);
}

Table::~Table() {
    if (impl_->orphaned) return;
    try {
        close();
    } catch (...) {
        // Destruction must not throw; call close() to see write errors.
    }
    // Leaves the database's lists, so it keeps no pointer to the destroyed table.
    database_.detach(this);
    auto& all = database_.tables_;
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void Table::orphan() {
    impl_->orphaned = true;
    // Clearing active makes every call needing an open table raise, and makes close do nothing.
    impl_->active = false;
}

bool Table::active() const { return impl_->active; }

fs::path Table::filePath() const { return impl_->active ? impl_->dbFile : fs::path(); }

void Table::createTable() {
    if (impl_->orphaned) throw EngineError("The database of table " + name_ + " is closed.");
    if (impl_->active) throw EngineError("Cannot create table " + name_ + ": it is open.");
    checkTableName(name_);
    const fs::path dir = database_.directory();
    if (!platform::IsDirectory(dir))
        throw EngineError("The database directory " + platform::PathToUtf8(dir) +
                          " does not exist.");
    const fs::path existing = database_.findTableFile(name_);
    if (!existing.empty() && database_.isOpen(existing))
        throw EngineError("Table is busy: " + name_ + " is open.");
    const std::string fileName = tableFileName(name_);
    const fs::path target = dir / platform::PathFromUtf8(fileName);
    TableImage image = imageFromDefs(fieldDefs, indexDefs, fileName);
    saveTable(target, image, WriteKind::Create);
    // An earlier table of that name spelt in another letter case.
    if (!existing.empty() && existing.filename() != target.filename() &&
        !platform::SameFile(existing, target))
        platform::RemoveFileQuietly(existing);
}

void Table::open() {
    if (impl_->orphaned) throw EngineError("The database of table " + name_ + " is closed.");
    // Opening an open table keeps its cursor and pending changes.
    if (impl_->active) return;
    checkTableName(name_);
    const fs::path path = database_.findTableFile(name_);
    if (path.empty()) throw EngineError("Table does not exist: " + name_ + ".");
    if (database_.isOpen(path)) throw EngineError("Table is busy: " + name_ + " is already open.");
    impl_->image = loadTable(path);
    impl_->dbFile = path;
    impl_->active = true;
    impl_->dirty = impl_->converted = impl_->editing = false;
    fieldDefs.clear();
    for (const auto& f : impl_->image.fields) fieldDefs.push_back(f.def);
    indexDefs = indexDefsOf(impl_->image);
    database_.attach(this);
    first();
}

void Table::close() {
    if (!impl_->active) return;
    // A pending edit is dropped, not posted, before the write.
    impl_->editing = false;
    flush();
    impl_->active = false;
    impl_->image = TableImage();
    impl_->dbFile.clear();
    database_.detach(this);
}

std::int64_t Table::recordCount() const {
    impl_->requireActive(name_);
    return static_cast<std::int64_t>(impl_->image.rowCount());
}

void Table::first() {
    impl_->requireActive(name_);
    impl_->editing = false;
    impl_->cursor = 0;
    impl_->pastEnd = impl_->image.rowCount() == 0;
}

void Table::next() {
    impl_->requireActive(name_);
    // If post raises, the cursor does not move.
    if (impl_->editing) post();
    // At the last row only pastEnd is set, so field() still reads that row.
    if (impl_->cursor + 1 < impl_->image.rowCount())
        ++impl_->cursor;
    else
        impl_->pastEnd = true;
}

bool Table::eof() const {
    impl_->requireActive(name_);
    return impl_->pastEnd || impl_->image.rowCount() == 0;
}

std::int64_t Table::recNo() const {
    impl_->requireActive(name_);
    // Counts from 1, and stays at the last row after next passes the end.
    if (impl_->image.rowCount() == 0) return 0;
    return static_cast<std::int64_t>(impl_->cursor) + 1;
}

void Table::appendRecord(const std::vector<Value>& values) {
    Impl& t = *impl_;
    t.requireActive(name_);
    if (t.editing) post();
    TableImage& image = t.image;
    if (values.size() > image.fields.size())
        throw EngineError("Too many values for table " + name_ + ".");
    // All zero bytes is the empty value, so missing trailing values stay empty.
    std::string rec(static_cast<std::size_t>(image.recordSize), '\0');
    auto* r = reinterpret_cast<unsigned char*>(rec.data());
    // image.autoInc takes the local counter only after every check passes, so a rejected row uses
    // no numbers.
    std::uint32_t counter = image.autoInc;
    for (std::size_t i = 0; i < image.fields.size(); ++i) {
        const Field& f = image.fields[i];
        const Value& v = i < values.size() ? values[i] : Value{};
        if (f.def.type == FieldType::AutoInc) {
            std::int64_t n;
            if (isNull(v)) {
                // The counter stops at the largest 32-bit signed value.
                if (counter >= 2147483647u)
                    throw EngineError("The counter of field " + f.def.name + " is exhausted.");
                n = static_cast<std::int64_t>(++counter);
            } else {
                encodeValue(f.def, f.bytes, v, r + f.offset);
                n = coding::getFlippedInt(r + f.offset, 4);
                if (n > 0 && static_cast<std::uint32_t>(n) > counter)
                    counter = static_cast<std::uint32_t>(n);
            }
            coding::putFlippedInt(r + f.offset, n, 4);
            continue;
        }
        encodeValue(f.def, f.bytes, v, r + f.offset);
    }
    // Runs before the search because switching the driver may reorder rows.
    t.prepareChange();
    t.checkRequired(r);
    std::size_t pos = image.rowCount();
    // Keyed rows stay in primary-key order, so the row goes at its lower bound, and an equal key
    // is a violation. Unkeyed rows are appended.
    if (image.keyed()) {
        bool found = false;
        pos = lowerBound(image, r, found);
        if (found) t.keyViolation(name_);
    }
    if (t.violatesUniqueIndex(r, SIZE_MAX)) t.keyViolation(name_);
    image.records.insert(pos * static_cast<std::size_t>(image.recordSize), rec);
    image.autoInc = counter;
    t.cursor = pos;
    t.pastEnd = false;
    t.dirty = true;
}

void Table::edit() {
    impl_->requireRow(name_);
    // A second edit() keeps the buffer and the values set so far.
    if (impl_->editing) return;
    // Runs before the copy because it may move the current row.
    impl_->prepareChange();
    const auto rs = static_cast<std::size_t>(impl_->image.recordSize);
    impl_->editBuffer.assign(reinterpret_cast<const char*>(impl_->image.row(impl_->cursor)), rs);
    impl_->editing = true;
}

void Table::setField(std::string_view fieldName, const Value& value) {
    Impl& t = *impl_;
    t.requireActive(name_);
    if (!t.editing) throw EngineError("Table " + name_ + " is not in edit mode.");
    const Field& f = t.image.fields[static_cast<std::size_t>(t.fieldNo(name_, fieldName))];
    if (f.def.type == FieldType::AutoInc)
        throw EngineError("Field " + f.def.name + " cannot be modified.");
    encodeValue(f.def, f.bytes, value,
                reinterpret_cast<unsigned char*>(t.editBuffer.data()) + f.offset);
}

void Table::post() {
    Impl& t = *impl_;
    t.requireActive(name_);
    if (!t.editing) throw EngineError("Table " + name_ + " is not in edit mode.");
    auto* rec = reinterpret_cast<const unsigned char*>(t.editBuffer.data());
    t.checkRequired(rec);
    TableImage& image = t.image;
    const auto rs = static_cast<std::size_t>(image.recordSize);
    // An unchanged record ends the edit without marking the table dirty.
    if (std::memcmp(image.row(t.cursor), rec, rs) == 0) {
        t.editing = false;
        return;
    }
    const bool keyChanged =
        image.keyed() &&
        std::memcmp(image.row(t.cursor), rec, static_cast<std::size_t>(image.keyBytes)) != 0;
    if (keyChanged) {
        bool found = false;
        // The image still holds the old row, whose key differs, so a match is another row.
        lowerBound(image, rec, found);
        if (found) t.keyViolation(name_);
    }
    // The edited row is skipped, so keeping its own unique value is no conflict.
    if (t.violatesUniqueIndex(rec, t.cursor)) t.keyViolation(name_);
    // With the key unchanged, the row stays in place. Otherwise it is removed and reinserted at
    // the new key's position, and the cursor follows it.
    if (!keyChanged) {
        std::memcpy(image.row(t.cursor), rec, rs);
    } else {
        image.records.erase(t.cursor * rs, rs);
        std::size_t pos = image.rowCount();
        if (image.keyed()) {
            bool found = false;
            pos = lowerBound(image, rec, found);
        }
        image.records.insert(pos * rs, t.editBuffer);
        t.cursor = pos;
    }
    t.editing = false;
    t.dirty = true;
}

void Table::cancel() { impl_->editing = false; }

Value Table::field(std::string_view fieldName) const {
    return field(static_cast<std::size_t>(impl_->fieldNo(name_, fieldName)));
}

Value Table::field(std::size_t index) const {
    const Impl& t = *impl_;
    t.requireRow(name_);
    if (index >= t.image.fields.size())
        throw EngineError("Field number out of range in table " + name_ + ".");
    const Field& f = t.image.fields[index];
    // While editing, values come from the buffer, so values set before post read back as set.
    const unsigned char* rec = t.editing
                                   ? reinterpret_cast<const unsigned char*>(t.editBuffer.data())
                                   : t.image.row(t.cursor);
    return decodeValue(f.def, f.bytes, rec + f.offset);
}

void Table::flush() {
    Impl& t = *impl_;
    if (!t.active || !t.dirty) return;
    // After a driver change the write is structural. Both flags are cleared only once saveTable
    // returns, so a failed write is retried by the next flush.
    saveTable(t.dbFile, t.image, t.converted ? WriteKind::Structure : WriteKind::Data);
    t.dirty = false;
    t.converted = false;
}

}  // namespace vertek::paradox
