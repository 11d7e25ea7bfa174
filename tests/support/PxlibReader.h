#pragma once
// Reads and writes Paradox files through pxlib, the independent peer our files are checked
// against: the one pxlib adapter of the tests. Header-only, so that only the test executables
// that include it link pxlib.
//
// pxlib quirks handled here: a null Long/Date/AutoInc comes back as -2147483648 and null
// Number/Timestamp values are not flagged, so nulls are recognised from the raw bytes.

// pxlib's header has no C++ linkage block of its own.
extern "C" {
#include <paradox.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "paradox/Paradox.h"

namespace vertek::test {

struct PxField {
    std::string name;
    int type = 0;  // pxlib type code
    int size = 0;
    friend bool operator==(const PxField&, const PxField&) = default;
};

struct PxTable {
    bool opened = false;
    std::vector<std::string> errors;  // messages of pxlib's error handler
    std::vector<PxField> fields;
    int numRecords = 0;
    int fileType = -1;
    int keyFields = 0;
    int sortOrder = 0;
    int codePage = 0;
    int autoInc = 0;
    std::string tableName;
    std::vector<std::vector<paradox::Value>> rows;  // decoded by pxlib
    std::vector<std::string> rawRows;               // record bytes as pxlib returns them
    // Primary index (when one was given).
    bool indexAttached = false;
    int indexEntries = 0;
    std::vector<std::vector<paradox::Value>> rowsViaIndex;
};

namespace pxdetail {

inline void onError(pxdoc_t*, int level, const char* msg, void* data) {
    auto* errors = static_cast<std::vector<std::string>*>(data);
    errors->push_back(std::to_string(level) + ": " + (msg ? msg : ""));
}

inline bool rawNull(const char* p, int n) {
    for (int i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

inline paradox::Date sdnDate(long day) {
    int y = 0, m = 0, d = 0;
    PX_SdnToGregorian(day + 1721425, &y, &m, &d);
    return {y, m, d};
}

inline paradox::Value decode(pxdoc_t* doc, const PxField& f, char* p) {
    using paradox::Value;
    if (rawNull(p, f.size)) return {};
    switch (f.type) {
        case pxfAlpha: {
            char* s = nullptr;
            if (PX_get_data_alpha(doc, p, f.size, &s) <= 0 || !s) return {};
            std::string out(s);
            doc->free(doc, s);
            return out;
        }
        case pxfShort: {
            short v = 0;
            if (PX_get_data_short(doc, p, f.size, &v) <= 0) return {};
            return static_cast<std::int64_t>(v);
        }
        case pxfLong:
        case pxfAutoInc:
        case pxfTime: {
            long v = 0;
            if (PX_get_data_long(doc, p, f.size, &v) <= 0) return {};
            return static_cast<std::int64_t>(v);
        }
        case pxfDate: {
            long v = 0;
            if (PX_get_data_long(doc, p, f.size, &v) <= 0) return {};
            return sdnDate(v);
        }
        case pxfNumber:
        case pxfCurrency: {
            double v = 0;
            if (PX_get_data_double(doc, p, f.size, &v) <= 0) return {};
            return v;
        }
        case pxfLogical: {
            char v = 0;
            if (PX_get_data_byte(doc, p, f.size, &v) <= 0) return {};
            return v != 0;
        }
        case pxfTimestamp: {
            double v = 0;
            if (PX_get_data_double(doc, p, f.size, &v) <= 0) return {};
            const auto ms = static_cast<long long>(std::llround(v));
            paradox::DateTime t;
            t.date = sdnDate(static_cast<long>(ms / 86400000));
            const std::chrono::hh_mm_ss time{std::chrono::milliseconds(ms % 86400000)};
            t.hour = static_cast<int>(time.hours().count());
            t.minute = static_cast<int>(time.minutes().count());
            t.second = static_cast<int>(time.seconds().count());
            t.millisecond = static_cast<int>(time.subseconds().count());
            return t;
        }
        default:
            return std::string(p, static_cast<std::size_t>(f.size));
    }
}

inline float value(pxdoc_t* doc, const char* name) {
    float v = 0;
    PX_get_value(doc, name, &v);
    return v;
}

}  // namespace pxdetail

// Opens dbFile (and pxFile when given, attaching it) with pxlib and reads every record.
// With a targetEncoding (an iconv name such as "CP1252") pxlib converts text from the table's
// code page itself.
inline PxTable readWithPxlib(const std::filesystem::path& dbFile,
                             const std::filesystem::path& pxFile = {},
                             const char* targetEncoding = nullptr) {
    PxTable t;
    PX_boot();
    pxdoc_t* doc = PX_new3(pxdetail::onError, nullptr, nullptr, nullptr, &t.errors);
    if (PX_open_file(doc, dbFile.c_str()) < 0) {
        PX_delete(doc);
        return t;
    }
    if (targetEncoding) {
        PX_set_parameter(doc, "targetencoding", targetEncoding);
        // pxlib warns that a read-only document's code page cannot change; irrelevant here.
        t.errors.clear();
    }
    t.opened = true;
    const int nf = PX_get_num_fields(doc);
    pxfield_t* fields = PX_get_fields(doc);
    std::vector<int> offsets;
    int offset = 0;
    for (int i = 0; i < nf; ++i) {
        t.fields.push_back({fields[i].px_fname, fields[i].px_ftype, fields[i].px_flen});
        offsets.push_back(offset);
        offset += fields[i].px_flen;
    }
    t.numRecords = PX_get_num_records(doc);
    t.fileType = static_cast<int>(pxdetail::value(doc, "filetype"));
    t.keyFields = static_cast<int>(pxdetail::value(doc, "primarykeyfields"));
    t.sortOrder = static_cast<int>(pxdetail::value(doc, "sortorder"));
    t.codePage = static_cast<int>(pxdetail::value(doc, "codepage"));
    t.autoInc = static_cast<int>(pxdetail::value(doc, "autoinc"));
    char* tn = nullptr;
    if (PX_get_parameter(doc, "tablename", &tn) == 0 && tn) t.tableName = tn;
    const int rs = PX_get_recordsize(doc);
    std::vector<char> buf(static_cast<std::size_t>(rs));
    auto readAll = [&](std::vector<std::vector<paradox::Value>>& into, bool keepRaw) {
        for (int r = 0; r < t.numRecords; ++r) {
            if (!PX_get_record(doc, r, buf.data())) break;
            if (keepRaw) t.rawRows.emplace_back(buf.data(), buf.size());
            std::vector<paradox::Value> row;
            for (int i = 0; i < nf; ++i)
                row.push_back(pxdetail::decode(doc, t.fields[static_cast<std::size_t>(i)],
                                               buf.data() + offsets[static_cast<std::size_t>(i)]));
            into.push_back(std::move(row));
        }
    };
    readAll(t.rows, true);
    pxdoc_t* px = nullptr;
    if (!pxFile.empty()) {
        px = PX_new3(pxdetail::onError, nullptr, nullptr, nullptr, &t.errors);
        if (PX_open_file(px, pxFile.c_str()) == 0 && PX_read_primary_index(px) == 0 &&
            PX_add_primary_index(doc, px) == 0) {
            t.indexAttached = true;
            t.indexEntries = PX_get_num_records(px);
            readAll(t.rowsViaIndex, false);
        }
    }
    PX_delete(doc);
    if (px) PX_delete(px);
    return t;
}

// Writes a table with pxlib: the fields (name, pxlib type code, size), the rows (encoded by
// pxlib; nulls left empty), the first keyFields fields as primary key, and with a key its .PX.
// The rows of a keyed table must be given in key order. Returns pxlib's error messages.
inline std::vector<std::string> writeWithPxlib(const std::filesystem::path& dbFile,
                                               const std::vector<PxField>& fields,
                                               const std::vector<std::vector<paradox::Value>>& rows,
                                               int keyFields,
                                               const std::filesystem::path& pxFile = {}) {
    std::vector<std::string> errors;
    PX_boot();
    pxdoc_t* doc = PX_new3(pxdetail::onError, nullptr, nullptr, nullptr, &errors);
    const int n = static_cast<int>(fields.size());
    // pxlib takes ownership of the field array and the names.
    auto makeFields = [&](pxdoc_t* owner, int count) {
        auto* f = static_cast<pxfield_t*>(
            owner->malloc(owner, sizeof(pxfield_t) * static_cast<std::size_t>(count), "fields"));
        for (int i = 0; i < count; ++i) {
            const auto& src = fields[static_cast<std::size_t>(i)];
            f[i].px_fname = static_cast<char*>(owner->malloc(owner, src.name.size() + 1, "name"));
            std::memcpy(f[i].px_fname, src.name.c_str(), src.name.size() + 1);
            f[i].px_ftype = src.type;
            f[i].px_flen = src.size;
            f[i].px_fdc = 0;
        }
        return f;
    };
    if (PX_create_file(doc, makeFields(doc, n), n, dbFile.c_str(),
                       keyFields ? pxfFileTypIndexDB : pxfFileTypNonIndexDB) < 0) {
        errors.push_back("create failed");
        PX_delete(doc);
        return errors;
    }
    if (keyFields) PX_set_value(doc, "numprimkeys", static_cast<float>(keyFields));
    PX_set_parameter(doc, "codepage", "1252");
    int recordSize = 0;
    for (const auto& f : fields) recordSize += f.size;
    std::vector<char> buf(static_cast<std::size_t>(recordSize));
    for (const auto& row : rows) {
        std::fill(buf.begin(), buf.end(), 0);
        int offset = 0;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const PxField& f = fields[i];
            char* p = buf.data() + offset;
            offset += f.size;
            const paradox::Value& v = i < row.size() ? row[i] : paradox::Value{};
            if (paradox::isNull(v)) continue;
            switch (f.type) {
                case pxfAlpha: {
                    std::string text = std::get<std::string>(v);
                    PX_put_data_alpha(doc, p, f.size, text.data());
                    break;
                }
                case pxfShort:
                    PX_put_data_short(doc, p, f.size,
                                      static_cast<short>(std::get<std::int64_t>(v)));
                    break;
                case pxfLong:
                case pxfAutoInc:
                    PX_put_data_long(doc, p, f.size, static_cast<int>(std::get<std::int64_t>(v)));
                    break;
                case pxfDate: {
                    const auto& d = std::get<paradox::Date>(v);
                    PX_put_data_long(
                        doc, p, f.size,
                        static_cast<int>(PX_GregorianToSdn(d.year, d.month, d.day) - 1721425));
                    break;
                }
                case pxfNumber:
                    PX_put_data_double(doc, p, f.size, std::get<double>(v));
                    break;
                case pxfLogical:
                    PX_put_data_byte(doc, p, f.size, std::get<bool>(v) ? 1 : 0);
                    break;
                case pxfTimestamp: {
                    const auto& t = std::get<paradox::DateTime>(v);
                    const double day = static_cast<double>(
                        PX_GregorianToSdn(t.date.year, t.date.month, t.date.day) - 1721425);
                    const double ms =
                        ((t.hour * 60.0 + t.minute) * 60.0 + t.second) * 1000.0 + t.millisecond;
                    PX_put_data_double(doc, p, f.size, day * 86400000.0 + ms);
                    break;
                }
                default:
                    break;
            }
        }
        if (PX_put_record(doc, buf.data()) < 0) errors.push_back("put failed");
    }
    if (keyFields && !pxFile.empty()) {
        pxdoc_t* px = PX_new3(pxdetail::onError, nullptr, nullptr, nullptr, &errors);
        if (PX_create_file(px, makeFields(px, keyFields), keyFields, pxFile.c_str(),
                           pxfFileTypPrimIndex) < 0 ||
            PX_write_primary_index(doc, px) < 0)
            errors.push_back("primary index failed");
        PX_delete(px);
    }
    PX_delete(doc);
    return errors;
}

// Opens a .PX with pxlib and attaches it to its table; pxlib's errors, or what failed (empty:
// the index fits its table).
inline std::vector<std::string> checkPrimaryIndexWithPxlib(const std::filesystem::path& dbFile,
                                                           const std::filesystem::path& pxFile) {
    PxTable t = readWithPxlib(dbFile, pxFile);
    if (!t.opened)
        t.errors.push_back("cannot open table");
    else if (!t.indexAttached)
        t.errors.push_back(".PX cannot be read or does not fit its table");
    return t.errors;
}

}  // namespace vertek::test
