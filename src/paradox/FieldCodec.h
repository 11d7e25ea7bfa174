#pragma once
// Field values in records: the mapping between FieldType and the on-disk type code and width,
// and the coding of one Value into / out of a field's record bytes.

#include <cstdint>
#include <optional>
#include <string>

#include "paradox/Format.h"
#include "paradox/Paradox.h"

namespace vertek::paradox {

// The type code and record width of a declared field; raises EngineError for an invalid
// declaration (an Alpha size outside 1..255, a raw type without a width).
struct FieldLayout {
    format::TypeCode code;
    int bytes;
};
FieldLayout layoutOf(const FieldDef& def);

// The field type of a type code read from a file; nullopt for a code we do not know.
std::optional<FieldType> fieldTypeOf(std::uint8_t code);

// Whether a field of this type holds text in the table's code page.
inline bool isText(FieldType type) { return type == FieldType::Alpha; }

// Encodes value into the field's `bytes` record bytes at out (all zero = null). Raises
// EngineError (naming the field) for a value that does not fit the field: out-of-range
// integers, non-finite numbers, impossible dates, a wrong kind of value. Alpha text longer
// than the field is cut to its width, as the engine's string fields do.
void encodeValue(const FieldDef& def, int bytes, const Value& value, unsigned char* out);

// Decodes the field's record bytes.
Value decodeValue(const FieldDef& def, int bytes, const unsigned char* in);

// Date and timestamp coding (day 1 = 0001-01-01; timestamps in milliseconds).
std::int64_t dateToDay(const Date& d);  // raises for an impossible date
Date dayToDate(std::int64_t day);

}  // namespace vertek::paradox
