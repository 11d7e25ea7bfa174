#pragma once
// Helpers for the store's tests: reading a whole table through our API, readable values in
// failure messages, and the field declarations used by several tests.

#include <gtest/gtest.h>

// GCC 12 reports false "may be used uninitialized" warnings for copies of std::variant values
// built from Value{} in initializer lists at -O2; the tests build many such rows.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "paradox/Paradox.h"
#include "support/Files.h"

namespace vertek::paradox {

inline void PrintTo(const Date& d, std::ostream* os) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    *os << buf;
}
inline void PrintTo(const DateTime& t, std::ostream* os) {
    PrintTo(t.date, os);
    char buf[32];
    std::snprintf(buf, sizeof buf, "T%02d:%02d:%02d.%03d", t.hour, t.minute, t.second,
                  t.millisecond);
    *os << buf;
}

}  // namespace vertek::paradox

namespace vertek::test {

using paradox::Value;
using Rows = std::vector<std::vector<Value>>;

// Every row of the table in table order, read through our store.
inline Rows readAll(paradox::Table& t) {
    Rows rows;
    for (t.first(); !t.eof(); t.next()) {
        std::vector<Value> row;
        for (std::size_t i = 0; i < t.fieldDefs.size(); ++i) row.push_back(t.field(i));
        rows.push_back(std::move(row));
    }
    return rows;
}

inline Rows readTable(const std::filesystem::path& dir, const std::string& name) {
    paradox::Database db(dir);
    paradox::Table t(db, name);
    t.open();
    Rows rows = readAll(t);
    t.close();
    return rows;
}

inline std::int64_t I(std::int64_t v) { return v; }

// A value as text (nulls as "null"), for comparing rows regardless of their order.
inline std::string render(const Value& v) {
    std::ostringstream os;
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                os << "null";
            else if constexpr (std::is_same_v<T, paradox::Date> ||
                               std::is_same_v<T, paradox::DateTime>)
                paradox::PrintTo(x, &os);
            else if constexpr (std::is_same_v<T, double>)
                os << std::hexfloat << x;
            else
                os << x;
        },
        v);
    return os.str();
}

inline std::string render(const std::vector<Value>& row) {
    std::string out;
    for (const auto& v : row) out += render(v) + "|";
    return out;
}

}  // namespace vertek::test
