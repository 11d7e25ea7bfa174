// vertek db create DIR [--date YYYY-MM-DD] | upgrade DIR --from VERSION
//           | dump SOURCE TABLE [--format csv|json]

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "cli/Commands.h"
#include "cli/DatabaseSource.h"
#include "db/Schema.h"
#include "db/Upgrade.h"
#include "paradox/Paradox.h"
#include "platform/Cp1252.h"
#include "platform/DbVersion.h"
#include "platform/Error.h"
#include "platform/FileLayer.h"

namespace vertek::cli {

namespace {

// Whether the stored name `name` is one of the files of the table `table` ("Nut.DB", "NUT"):
// the same base name in any letter case (the data, its indexes and its validity file).
bool isFileOfTable(const std::string& name, const std::string& table) {
    // Reduces a name to its file name without the last extension, in Windows-1252, for comparison:
    // "data/NUT.PX" gives "NUT".
    const auto base = [](const std::string& n) {
        const std::string bare = platform::PathToUtf8(platform::PathFromUtf8(n).filename());
        const auto dot = bare.rfind('.');
        return platform::utf8ToCp1252(dot == std::string::npos ? bare : bare.substr(0, dot));
    };
    // A table named with a .DB extension is cut to its base, so "Nut.DB" and "NUT" both compare as
    // a base name. Any other table name is compared whole, so "Nut.txt" matches only files whose
    // base is "Nut.txt".
    const std::string tableBase =
        platform::sameNameCp1252(platform::PathToUtf8(platform::PathFromUtf8(table).extension()),
                                 ".DB")
            ? base(table)
            : platform::utf8ToCp1252(table);
    // Every file that shares the base matches, whatever its extension: "NUT.DB", "NUT.PX" and
    // "NUT.VAL" are all extracted for table NUT.
    return platform::sameNameCp1252(base(name), tableBase);
}

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;  // keys in the order written

// Throws an Error that names the directory as given, for callers that need an existing directory
// before doing any work.
void requireDirectory(const fs::path& dir) {
    if (!platform::IsDirectory(dir))
        throw Error(fmt::format("directory not found: {}", platform::PathToUtf8(dir)));
}

// A calendar date written YYYY-MM-DD.
paradox::Date parseDate(const std::string& text) {
    paradox::Date d;
    char dash1 = 0, dash2 = 0, extra = 0;
    // %4d and %2d limit the digits read, and the trailing %c catches text after the day.
    // "2024-03-15x" fills six items and is refused. "2024-3-5" fills five and is accepted.
    const int n = std::sscanf(text.c_str(), "%4d%c%2d%c%2d%c", &d.year, &dash1, &d.month, &dash2,
                              &d.day, &extra);
    // February allows 29 here; the leap-year test below refuses 29 February in other years.
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: 2000 and 2024 are leap years, 1900 is not.
    const bool leap = d.year % 4 == 0 && (d.year % 100 != 0 || d.year % 400 == 0);
    // The month is range-checked before kDays is indexed, and || stops at the first failure, so
    // month 13 never reads past the table. Day 0 and year 0 are refused too.
    if (n != 5 || dash1 != '-' || dash2 != '-' || d.year < 1 || d.month < 1 || d.month > 12 ||
        d.day < 1 || d.day > kDays[d.month - 1] || (d.month == 2 && d.day == 29 && !leap))
        throw CLI::ValidationError("--date", "not a date (YYYY-MM-DD): \"" + text + "\"");
    return d;
}

// A stored version as DB.def writes it: digits with an optional fraction after '.' or ','
// ("1110.01", "1110,01"). Returns the version times 10000, rounded half to even.
std::int64_t parseStoredVersion(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.erase(0, 1);
    // Holds the last '.' or ',' seen. A second separator refuses the text below, so
    // versionFromText only ever gets a single separator.
    char separator = '.';
    int separators = 0;
    bool digit = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' || c == ',') {
            separator = c;
            ++separators;
        } else {
            separators = 2;  // anything else: not a version
        }
    }
    // Refuses "", "1.2.3", "1,2.3" and "1a". A lone "." has no digit and is refused too. "1110."
    // and ".5" pass.
    if (!digit || separators > 1)
        throw CLI::ValidationError("--from", "not a version number: \"" + text + "\"");
    // Versions are stored times 10000 in 64 bits: 14 integer digits always fit.
    const auto integerPart = text.substr(0, text.find(separator));
    // Leading zeros don't count toward the 14 digits, so "00001110.01" passes. An empty or
    // all-zero integer part gives npos, and the check is skipped.
    const auto significant = integerPart.find_first_not_of('0');
    // Fourteen digits times 10000 stay below 10^18, inside the signed 64-bit limit of about
    // 9.2·10^18.
    if (significant != std::string::npos && integerPart.size() - significant > 14)
        throw CLI::ValidationError("--from", "version number out of range: \"" + text + "\"");
    // The separator found above is passed on, so the fraction is split at the character the text
    // actually uses.
    return platform::versionFromText(text, separator);
}

// Zero-padded ISO date: year 987, month 3, day 5 gives "0987-03-05".
std::string formatDate(const paradox::Date& d) {
    return fmt::format("{:04d}-{:02d}-{:02d}", d.year, d.month, d.day);
}

std::string formatDateTime(const paradox::DateTime& t) {
    std::string s =
        fmt::format("{}T{:02d}:{:02d}:{:02d}", formatDate(t.date), t.hour, t.minute, t.second);
    // Milliseconds appear only when nonzero: 12:05:09 with 40 ms gives "…T12:05:09.040", and with
    // 0 ms just "…T12:05:09".
    if (t.millisecond != 0) s += fmt::format(".{:03d}", t.millisecond);
    return s;
}

// ms counts from midnight. 45296789 gives s = 45296, which is 12 h, 34 min, 56 s, shown as
// "12:34:56.789". Hours are not wrapped at 24.
std::string formatTime(std::int64_t ms) {
    const std::int64_t s = ms / 1000;
    std::string out = fmt::format("{:02d}:{:02d}:{:02d}", s / 3600, s / 60 % 60, s % 60);
    if (ms % 1000 != 0) out += fmt::format(".{:03d}", ms % 1000);
    return out;
}

// Two lowercase hex digits per byte. Bytes are read as unsigned, so 0xAB prints "ab", not a
// negative number. "\x01\xab" gives "01ab".
std::string hex(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) out += fmt::format("{:02x}", c);
    return out;
}

// A field value as the dump shows it: texts in UTF-8, dates and times as ISO text, the raw
// types of foreign tables (BCD, bytes, memo and blob references) as hexadecimal.
using Shown = std::variant<std::monostate, std::string, std::int64_t, double, bool>;

// The shown form depends on both the stored C++ type and the declared field type. A string is
// decoded as text only for Alpha fields, and an int64 becomes a clock time only for Time fields.
Shown show(paradox::FieldType type, const paradox::Value& v) {
    return std::visit(
        [type](const auto& x) -> Shown {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::string>)
                return type == paradox::FieldType::Alpha ? platform::cp1252ToUtf8(x) : hex(x);
            else if constexpr (std::is_same_v<T, paradox::Date>)
                return formatDate(x);
            else if constexpr (std::is_same_v<T, paradox::DateTime>)
                return formatDateTime(x);
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return type == paradox::FieldType::Time ? Shown(formatTime(x)) : Shown(x);
            else
                return x;  // null, double, bool
        },
        v);
}

// A null (monostate) becomes JSON null. Text, integers, doubles and booleans keep their own JSON
// kinds.
json jsonValue(const Shown& v) {
    return std::visit(
        [](const auto& x) -> json {
            if constexpr (std::is_same_v<std::decay_t<decltype(x)>, std::monostate>)
                return nullptr;
            else
                return x;
        },
        v);
}

// RFC 4180: a field holding a comma, a quote or a line break is quoted, quotes doubled.
std::string csvQuote(const std::string& s) {
    // Text without a comma, quote, CR or LF is written bare: abc stays abc. a"b becomes "a""b",
    // with quotes around it.
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) {
        // Each quote is written twice: once by this line, then again as c itself.
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

// Null prints as an empty cell, and so does empty text, since csvQuote returns "" unchanged.
std::string csvValue(const Shown& v) {
    return std::visit(
        [](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return "";
            else if constexpr (std::is_same_v<T, std::string>)
                return csvQuote(x);
            else if constexpr (std::is_same_v<T, bool>)
                return x ? "true" : "false";
            else
                return fmt::format("{}", x);  // shortest form that reads back exactly
        },
        v);
}

// Names each flag set in options, always in this order. Other bits are ignored, so options 0 gives
// [].
json indexOptions(unsigned options) {
    json names = json::array();
    if (options & paradox::ixPrimary) names.push_back("ixPrimary");
    if (options & paradox::ixUnique) names.push_back("ixUnique");
    if (options & paradox::ixCaseInsensitive) names.push_back("ixCaseInsensitive");
    if (options & paradox::ixDescending) names.push_back("ixDescending");
    return names;
}

// Writes one JSON array member per line, so a dump reads well and diffs line by line.
void writeJsonArray(std::ostream& out, const char* key, const std::vector<json>& items, bool last) {
    // With two items this writes `"rows": [`, then A and B each on its own indented line, then
    // `],`. With no items it writes `"rows": [],`. `last` drops the comma after the final array.
    // Each item is dumped compact, on one line.
    out << "  \"" << key << "\": [";
    for (std::size_t i = 0; i < items.size(); ++i)
        out << (i ? ",\n    " : "\n    ") << items[i].dump();
    out << (items.empty() ? "]" : "\n  ]") << (last ? "\n" : ",\n");
}

// All three arrays are built in memory before anything is written, so the whole table is held
// until output. Keys inside each item keep the order they are written in, because json is
// ordered_json.
void dumpJson(paradox::Table& table, std::ostream& out) {
    std::vector<json> fields, indexes, rows;
    for (const auto& f : table.fieldDefs) {
        // The type is the field's one-letter code as a one-character string.
        fields.push_back({{"name", platform::cp1252ToUtf8(f.name)},
                          {"type", std::string(1, paradox::typeLetter(f.type))},
                          {"size", f.size},
                          {"required", f.required}});
    }
    for (const auto& ix : table.indexDefs) {
        json names = json::array();
        for (const auto& name : ix.fields) names.push_back(platform::cp1252ToUtf8(name));
        indexes.push_back({{"name", platform::cp1252ToUtf8(ix.name)},
                           {"fields", std::move(names)},
                           {"options", indexOptions(ix.options)}});
    }
    // Rows are read in cursor order from first() to eof(). Each row is an array matched to
    // "fields" by position, not by name.
    for (table.first(); !table.eof(); table.next()) {
        json row = json::array();
        for (std::size_t i = 0; i < table.fieldDefs.size(); ++i)
            row.push_back(jsonValue(show(table.fieldDefs[i].type, table.field(i))));
        rows.push_back(std::move(row));
    }
    out << "{\n";
    writeJsonArray(out, "fields", fields, false);
    writeJsonArray(out, "indexes", indexes, false);
    writeJsonArray(out, "rows", rows, true);
    out << "}\n";
}

// A header line of field names, then one line per record. Values are quoted only when needed, and
// lines end with a bare \n.
void dumpCsv(paradox::Table& table, std::ostream& out) {
    for (std::size_t i = 0; i < table.fieldDefs.size(); ++i)
        out << (i ? "," : "") << csvQuote(platform::cp1252ToUtf8(table.fieldDefs[i].name));
    out << '\n';
    for (table.first(); !table.eof(); table.next()) {
        for (std::size_t i = 0; i < table.fieldDefs.size(); ++i)
            out << (i ? "," : "") << csvValue(show(table.fieldDefs[i].type, table.field(i)));
        out << '\n';
    }
}

// Shared by the three subcommands. dir holds DIR or SOURCE, and only the fields of the subcommand
// that ran are read.
struct DbArgs {
    std::string dir;
    std::string from;
    std::string table;
    std::string format = "json";
    std::string date;  // empty: today
};

}  // namespace

// Registers db, which requires exactly one of create, upgrade or dump. Each callback runs after
// CLI11 has parsed and checked the options.
void addDbCommand(CLI::App& app, Context& ctx) {
    auto* db = app.add_subcommand("db", "Create, upgrade and inspect working databases");
    db->require_subcommand(1);
    // The shared_ptr keeps the option storage alive after this function returns; each callback
    // captures it by value.
    auto args = std::make_shared<DbArgs>();

    auto* create = db->add_subcommand("create", "Create the 21 tables of a new database in DIR");
    create->add_option("DIR", args->dir, "Directory (created when missing)")->required();
    create->add_option("--date", args->date, "Date of the seed lot, YYYY-MM-DD (default: today)");
    create->callback([args] {
        // Without --date, today's local date is used. A bad --date throws CLI::ValidationError
        // before any directory is created.
        const paradox::Date date = args->date.empty() ? db::LocalToday() : parseDate(args->date);
        const fs::path dir = platform::PathFromUtf8(args->dir);
        std::error_code ec;
        // A failure comes back through ec and becomes an Error that quotes DIR as typed;
        // CreateTables is not reached.
        platform::CreateDirectories(dir, ec);
        if (ec) throw Error(fmt::format("cannot create directory {}: {}", args->dir, ec.message()));
        db::CreateTables(dir, date);
    });

    auto* upgrade = db->add_subcommand(
        "upgrade", "Upgrade the tables in DIR to the current schema (DB.def untouched)");
    upgrade->add_option("DIR", args->dir, "Working database directory")->required();
    upgrade->add_option("--from", args->from, "Stored version as in DB.def, e.g. 1110.01")
        ->required();
    // --from is parsed and range-checked before DIR is looked at, so a bad version is reported
    // even when DIR is missing.
    upgrade->callback([args, &ctx] {
        const std::int64_t stored = parseStoredVersion(args->from);
        const fs::path dir = platform::PathFromUtf8(args->dir);
        requireDirectory(dir);
        // A version equal to the current one prints a message and leaves the tables alone. Any
        // other stored value, older or newer, goes to UpgradeSchema.
        if (stored == platform::CurrentDBVersion) {
            ctx.out << "already at version " << platform::versionToText(stored, '.')
                    << ": nothing to do\n";
            return;
        }
        db::UpgradeSchema(dir, stored);
    });

    auto* dump = db->add_subcommand("dump", "Print a table's fields, indexes and rows");
    dump->add_option("SOURCE", args->dir, "Working database directory or TLD/TLK file")->required();
    dump->add_option("TABLE", args->table, "Table name, e.g. Nut.DB or NUT")->required();
    dump->add_option("--format", args->format, "Output format (default json)")
        ->check(CLI::IsMember({"json", "csv"}));
    dump->callback([args, &ctx] {
        const fs::path source = platform::PathFromUtf8(args->dir);
        // A missing SOURCE is reported as a missing directory. A path that exists but is neither a
        // directory nor a file is left to DatabaseSource, which throws its own Error.
        if (!platform::Exists(source)) requireDirectory(source);
        // Of a container, only the table's own files are extracted.
        const DatabaseSource opened(
            source, [&](const std::string& name) { return isFileOfTable(name, args->table); });
        // Reads from the folder DatabaseSource gives: the directory itself, or the extraction
        // folder, which lasts as long as `opened`.
        paradox::Database database(opened.directory());
        // A container without the table's files extracts none of them, so it fails here just like
        // a directory without the table.
        if (!database.tableExists(args->table))
            throw Error(fmt::format("table {} not found in {}", args->table, args->dir));
        paradox::Table table(database, args->table);
        // The table is opened before the dump functions read fieldDefs and walk the records.
        table.open();
        if (args->format == "csv")
            dumpCsv(table, ctx.out);
        else
            dumpJson(table, ctx.out);
        table.close();
    });
}

}  // namespace vertek::cli
