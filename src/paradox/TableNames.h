#pragma once
// Table names: a table is addressed by its file name inside the database directory; a name
// without an extension means the .db table.

#include <string>
#include <string_view>

namespace vertek::paradox {

// Whether the name can only address a file inside the directory (no path separators, not
// "." or "..", not empty).
bool validTableName(std::string_view name);
// Raises EngineError for an invalid name.
void checkTableName(std::string_view name);
// The file name of the table: the name itself, or name + ".db" when it has no extension.
std::string tableFileName(std::string_view name);

}  // namespace vertek::paradox
