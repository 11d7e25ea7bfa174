#pragma once
// The schema of the working database (version 1110.03): 21 Paradox tables with their fields,
// indexes and seed rows, and the operations that build them in a directory.
//
// Every operation takes `Path`, the directory that holds the working database, addresses the
// tables there by file name and raises paradox::EngineError on the first failure; tables
// created before the failure stay in the directory.

#include <filesystem>
#include <string_view>
#include <vector>

#include "paradox/Paradox.h"

namespace vertek::db {

// One table of the schema: its file name as created, its fields in order and its indexes in
// declaration order (the unnamed primary index first, then the named secondary indexes).
struct TableDecl {
    std::string_view fileName;
    std::vector<paradox::FieldDef> fields;
    std::vector<paradox::IndexDef> indexes;
};

// The 21 tables in creation order.
const std::vector<TableDecl>& schemaTables();

// The declaration of one table, looked up by name without regard to letter case and with or
// without the ".db" extension ("NUT", "nut.db" and "Nut.DB" all give Nut.DB); nullptr when
// the schema has no such table.
const TableDecl* findTableDecl(std::string_view tableName);

// Creates one table from its declaration, replacing an existing table of that name and all
// its index files. The new table is empty and closed.
void CreateTable(const std::filesystem::path& Path, const TableDecl& decl);

// Creates the 21 tables in order, with their seed rows (TN.db, TI.db, NUTCLA.db, and LOTES.db
// whose one row carries `lotesDate`, normally LocalToday()). Existing tables of the same names
// are replaced.
void CreateTables(const std::filesystem::path& Path, paradox::Date lotesDate);

// Today's date in the local time zone.
paradox::Date LocalToday();

// Appends the seven nutrient types to TN.db when it holds no row. TN.db must exist.
void SeedTN(const std::filesystem::path& Path);

// Appends the six ingredient types to TI.db when it holds no row. TI.db must exist.
void SeedTI(const std::filesystem::path& Path);

// Recreates NUTCLA.db (dropping any rows it held), appends its twelve seed rows, then runs
// SeedTI on the same directory.
void CreateNUTCLA(const std::filesystem::path& Path);

}  // namespace vertek::db
