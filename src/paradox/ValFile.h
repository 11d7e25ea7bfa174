#pragma once
// The .VAL file: the validity checks of a table, among them the "required" flag of fields.
//
// Layout (levels 4 and 5 as engine-written files show it; level 7 only differs in the length
// of the table name): a 0x35-byte header (0x00 the table's structure stamp, 0x01 the table's
// file version, 0x02 the number of field entries, 0x03 the table's update time, 0x07 the
// table's next field ID, 0x09 the offset of the footer, 0x0D that of referential-integrity
// data), then one entry per checked field (field index, picture length, required flag,
// lookup flags, six pointers marking which of lookup table, min, max, default and picture
// follow, then those values), then a footer describing the table (field count, key field
// count, length of the name part, field IDs, field types and sizes, table name of 79 bytes,
// 261 at level 7, field names).

#include <string>

#include "paradox/SecondaryIndex.h"
#include "paradox/TableImage.h"

namespace vertek::paradox {

// Reads the required flags into image.fields and keeps the entries of the file (with any
// other checks they carry) in image.valEntries so that a rewrite preserves them. Raises
// EngineError when the file is damaged.
void readRequiredFlags(const std::string& val, TableImage& image, const std::string& what);

// Builds the .VAL for the image: its kept entries, or one required-only entry per required
// field for a table we created.
std::string buildValFile(const TableImage& image, const Stamps& stamps,
                         const std::string& tableFileName);

}  // namespace vertek::paradox
