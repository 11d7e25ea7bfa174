#pragma once
// Helpers for the working-database tests that need nothing but the store: the files of a
// table, their levels, the store's view of a table (fields, indexes, rows), and the schema's
// declaration forms. db/DbTestUtil.h adds an independent read through pxlib.

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "paradox/Paradox.h"
#include "support/Files.h"

namespace vertek::test {

namespace fs = std::filesystem;

// The date the tests give CreateTables for the seed lot.
inline constexpr paradox::Date kLotesDate{2024, 3, 15};

inline std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The file of `dir` whose name equals `name` without regard to letter case; empty if none.
inline fs::path findFileNoCase(const fs::path& dir, const std::string& name) {
    for (const auto& e : fs::directory_iterator(dir))
        if (lower(e.path().filename().string()) == lower(name)) return e.path();
    return {};
}

// Only the files of one table (stem matched without regard to case).
inline std::map<std::string, std::string> snapshotTable(const fs::path& dir,
                                                        const std::string& stem) {
    auto all = snapshot(dir);
    std::map<std::string, std::string> out;
    for (auto& [name, bytes] : all)
        if (lower(fs::path(name).stem().string()) == lower(stem)) out[name] = bytes;
    return out;
}

inline void removeTableFiles(const fs::path& dir, const std::string& stem) {
    for (const auto& [name, bytes] : snapshotTable(dir, stem)) fs::remove(dir / name);
}

// The table level of every Paradox file of a directory by name: the file version at 0x39
// of table and index files, at byte 1 of a .VAL.
inline std::map<std::string, int> fileLevels(const fs::path& dir) {
    std::map<std::string, int> levels;
    for (const auto& [name, bytes] : snapshot(dir)) {
        const std::string ext = lower(fs::path(name).extension().string());
        if (ext == ".val" && bytes.size() > 1)
            levels[name] = static_cast<unsigned char>(bytes[1]);
        else if (ext != ".val" && ext != ".def" && bytes.size() > 0x39)
            levels[name] = static_cast<unsigned char>(bytes[0x39]);
    }
    return levels;
}

// ---- the store's view -------------------------------------------------------------------

struct StoreView {
    std::vector<paradox::FieldDef> fields;
    std::vector<paradox::IndexDef> indexes;  // sorted by name (primary first: empty name)
    std::vector<std::vector<paradox::Value>> rows;
};

inline StoreView readWithStore(const fs::path& dir, const std::string& table) {
    paradox::Database db(dir);
    paradox::Table t(db, table);
    t.open();
    StoreView v{t.fieldDefs, t.indexDefs, {}};
    std::sort(v.indexes.begin(), v.indexes.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    for (t.first(); !t.eof(); t.next()) {
        std::vector<paradox::Value> row;
        for (std::size_t i = 0; i < v.fields.size(); ++i) row.push_back(t.field(i));
        v.rows.push_back(std::move(row));
    }
    t.close();
    return v;
}

// Appends one row to a closed table and closes it again.
inline void append(const fs::path& dir, const char* table,
                   const std::vector<paradox::Value>& values) {
    paradox::Database db(dir);
    paradox::Table t(db, table);
    t.open();
    t.appendRecord(values);
    t.close();
}

inline std::vector<std::string> fieldNames(const std::vector<paradox::FieldDef>& fields) {
    std::vector<std::string> out;
    for (const auto& f : fields) out.push_back(f.name);
    return out;
}

inline std::vector<std::string> indexNames(const std::vector<paradox::IndexDef>& indexes) {
    std::vector<std::string> out;
    for (const auto& i : indexes) out.push_back(i.name);
    return out;
}

// "Name:A25", "Codigo:+", "LR:I!" (required); the declaration form the tests write schemas in.
inline std::string describe(const paradox::FieldDef& f) {
    std::string s = f.name + ":" + static_cast<char>(f.type);
    if (f.type == paradox::FieldType::Alpha) s += std::to_string(f.size);
    if (f.required) s += "!";
    return s;
}

// "Name=F1;F2/desc/ci", or "*F1;F2" for the primary index.
inline std::string describe(const paradox::IndexDef& ix) {
    std::string fields;
    for (const auto& f : ix.fields) fields += (fields.empty() ? "" : ";") + f;
    std::string s = (ix.options & paradox::ixPrimary) ? "*" + fields : ix.name + "=" + fields;
    if ((ix.options & paradox::ixPrimary) && !(ix.options & paradox::ixUnique)) s += "/notunique";
    if (!(ix.options & paradox::ixPrimary) && (ix.options & paradox::ixUnique)) s += "/unique";
    if (ix.options & paradox::ixDescending) s += "/desc";
    if (ix.options & paradox::ixCaseInsensitive) s += "/ci";
    return s;
}

template <typename T>
std::vector<std::string> describeAll(const std::vector<T>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(describe(i));
    return out;
}

inline std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace vertek::test
