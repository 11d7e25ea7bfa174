#pragma once
// The upgrade steps that bring a working database of an older version to the current schema.
//
// Each step works in place on the tables of `Path`. The schema changes of the steps (adding a
// column or an index) are best effort: when one cannot be applied (already there, table
// missing or locked) it changes nothing, its error is dropped and the next change runs. The
// renumbering in AddNUTOrden and CreateNUTCLA (declared in db/Schema.h) raise their errors.

#include <cstdint>
#include <filesystem>

namespace vertek::db {

// Adds the secondary index "CatNom" on LR (Cat, Nombre).
void AddLRCatNomIndex(const std::filesystem::path& Path);

// Adds the columns LR.Ultima (timestamp) and LR.Valor (number) as one change, so neither is
// added when either exists; then, independently, the index "CatNom" on MM (Cat, Nombre).
void AddLRColumns(const std::filesystem::path& Path);

// Adds the column NUT.Orden and its index "Orden", then numbers every row of NUT.db: Orden
// becomes the row's 1-based position in code order, overwriting any earlier value. The
// numbering raises paradox::EngineError (for instance when NUT.db does not exist).
void AddNUTOrden(const std::filesystem::path& Path);

// Upgrades the database in `Path`, stored with version `StoredVersion` (version x 10000):
// nothing for the current version; otherwise AddLRCatNomIndex and AddLRColumns, and for the
// versions 1110.00 and 1110.01 also AddNUTOrden and CreateNUTCLA, whose errors propagate.
// Setting the new version in the description file is the caller's task.
void UpgradeSchema(const std::filesystem::path& Path, std::int64_t StoredVersion);

}  // namespace vertek::db
