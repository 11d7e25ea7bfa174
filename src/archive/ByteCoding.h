#pragma once
// The archive's numbers: little-endian integers (platform/ByteCoding.h) and the x87 80-bit
// extended real converted to and from double in software.

#include <cstdint>
#include <string>

#include "platform/ByteCoding.h"

namespace vertek::archive::coding {

// The little-endian numbers of the archive's records.
using namespace platform::coding;

// Converts a double to the 10-byte extended form exactly (every double is representable).
void encodeExtended(double value, unsigned char out[10]);
void putExtended(std::string& out, double value);

// Converts a 10-byte extended to the nearest double, halves to even; values beyond the double
// range become infinities or zeros, NaNs stay NaNs. Unnormal encodings are read by their value.
double decodeExtended(const unsigned char in[10]);

}  // namespace vertek::archive::coding
