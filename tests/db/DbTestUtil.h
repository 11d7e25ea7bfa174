#pragma once
// Helpers for the working-database tests: those of db/DbTestFiles.h, and an independent read
// of a table through pxlib (in pxlib's plain values, over support/PxlibReader.h).

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "db/DbTestFiles.h"
#include "paradox/Paradox.h"
#include "support/PxlibReader.h"

namespace vertek::test {

namespace fs = std::filesystem;

// ---- pxlib ------------------------------------------------------------------------------

// A value as pxlib hands it out: Alpha as raw bytes, Long/Short/AutoInc/Date/Logical as long,
// Number/Timestamp as double.
using PxValue = std::variant<std::monostate, std::string, long, double>;

// A table as pxlib reads it (support/PxlibReader.h), in pxlib's plain values.
struct PxValues {
    std::vector<PxField> fields;
    std::vector<std::vector<PxValue>> rows;
    int primaryKeyFields = 0;
    std::vector<std::string> errors;  // errors pxlib reported while reading (no warnings)
};

// pxlib's type code and byte size of one of our field types.
inline PxField pxFieldOf(const paradox::FieldDef& f) {
    switch (f.type) {
        case paradox::FieldType::Alpha:
            return {f.name, pxfAlpha, f.size};
        case paradox::FieldType::Date:
            return {f.name, pxfDate, 4};
        case paradox::FieldType::Short:
            return {f.name, pxfShort, 2};
        case paradox::FieldType::Long:
            return {f.name, pxfLong, 4};
        case paradox::FieldType::Number:
            return {f.name, pxfNumber, 8};
        case paradox::FieldType::Logical:
            return {f.name, pxfLogical, 1};
        case paradox::FieldType::AutoInc:
            return {f.name, pxfAutoInc, 4};
        case paradox::FieldType::Timestamp:
            return {f.name, pxfTimestamp, 8};
        default:
            return {f.name, -1, -1};  // types the schema does not use
    }
}

// Paradox day number (0001-01-01 = 1) of a date, the way pxlib counts it.
inline long pxDay(const paradox::Date& d) {
    return PX_GregorianToSdn(d.year, d.month, d.day) - 1721425;
}

inline PxValue pxValueOf(const paradox::Value& v, int type) {
    return std::visit(
        [type](const auto& x) -> PxValue {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                // pxlib does not flag null doubles: they read as 0.
                if (type == pxfNumber || type == pxfTimestamp) return 0.0;
                return {};
            } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, double>) {
                return x;
            } else if constexpr (std::is_same_v<T, paradox::Date>) {
                return pxDay(x);
            } else if constexpr (std::is_same_v<T, paradox::DateTime>) {
                const double ms =
                    ((x.hour * 60.0 + x.minute) * 60.0 + x.second) * 1000.0 + x.millisecond;
                return static_cast<double>(pxDay(x.date)) * 86400000.0 + ms;
            } else {
                return static_cast<long>(x);  // integers and logicals
            }
        },
        v);
}

inline std::vector<std::string> withoutWarnings(const std::vector<std::string>& messages) {
    const std::string warning = std::to_string(PX_Warning) + ": ";
    std::vector<std::string> out;
    for (const auto& m : messages)
        if (m.rfind(warning, 0) != 0) out.push_back(m);
    return out;
}

// Reads a table file with pxlib, rows in file order. pxlib opens files for writing, so it
// reads a copy made in `scratch`.
inline PxValues readPxlibValues(const fs::path& dbFile, const fs::path& scratch) {
    const fs::path copy = scratch / ("px-" + dbFile.filename().string());
    fs::copy_file(dbFile, copy, fs::copy_options::overwrite_existing);
    const PxTable t = readWithPxlib(copy);
    fs::remove(copy);
    PxValues v{t.fields, {}, t.keyFields, withoutWarnings(t.errors)};
    if (!t.opened) v.errors.push_back("PX_open_file failed");
    for (const auto& row : t.rows) {
        std::vector<PxValue> out;
        for (std::size_t i = 0; i < row.size(); ++i)
            out.push_back(pxValueOf(row[i], t.fields[i].type));
        v.rows.push_back(std::move(out));
    }
    return v;
}

// Opens a .PX with pxlib and attaches it to its table (copies in `scratch`); pxlib's errors
// (empty = fine).
inline std::vector<std::string> checkPrimaryIndexWithPxlib(const fs::path& dbFile,
                                                           const fs::path& pxFile,
                                                           const fs::path& scratch) {
    const fs::path dbCopy = scratch / ("pxdb-" + dbFile.filename().string());
    const fs::path pxCopy = scratch / ("pxpx-" + pxFile.filename().string());
    fs::copy_file(dbFile, dbCopy, fs::copy_options::overwrite_existing);
    fs::copy_file(pxFile, pxCopy, fs::copy_options::overwrite_existing);
    const auto errors = withoutWarnings(checkPrimaryIndexWithPxlib(dbCopy, pxCopy));
    fs::remove(dbCopy);
    fs::remove(pxCopy);
    return errors;
}

}  // namespace vertek::test
