#pragma once
// Reading and writing the files of one table: the .DB, its .PX, every maintained secondary
// index (.Xnn/.Ynn, .XGn/.YGn) and the .VAL that carries required flags.
//
// A table is written whole: every file is first written beside its target under a temporary
// name, and only when all are complete are they renamed over the old ones, so a failure while
// writing leaves the previous version in place.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "paradox/TableImage.h"

namespace vertek::paradox {

// Finds the file of that name in dir, without regard to letter case; empty when none.
std::filesystem::path findFileIgnoringCase(const std::filesystem::path& dir, std::string_view name);

// The files that belong to the table whose data file is dbFile (index files, .VAL, .MB),
// found without regard to letter case. The .DB itself is not included.
std::vector<std::filesystem::path> companionFiles(const std::filesystem::path& dbFile);

// Loads a table whole. Text of tables written under another language driver is recoded to
// Windows-1252 in memory; the image keeps the table's own driver until it is converted.
TableImage loadTable(const std::filesystem::path& dbFile);

enum class WriteKind {
    Create,     // new table: stamps start afresh
    Data,       // rows changed
    Structure,  // fields or indexes changed: the structure stamp and the update time move too
};

// Writes every file of the table; the image's stamps are advanced as the kind of write asks.
// Index files of the table that the image no longer declares are removed (with Create, every
// companion file of an earlier table of that name).
void saveTable(const std::filesystem::path& dbFile, TableImage& image, WriteKind kind);

// Switches an image read under another language driver (or with rows out of our key order)
// to ours: text is already Windows-1252 in memory; a keyed table's rows are put in our key
// order. Raises EngineError when two rows then have the same key.
void adoptOurDriver(TableImage& image);

// Position where a row with this key belongs in a keyed image (first row whose key is not
// less), and whether a row with an equal key is there.
std::size_t lowerBound(const TableImage& image, const unsigned char* key, bool& found);

}  // namespace vertek::paradox
