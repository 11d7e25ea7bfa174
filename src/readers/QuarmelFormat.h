#pragma once
// Layout of a Quarmel data directory and the conversion of its 4-byte reals.
//
// A Quarmel directory holds fixed-layout byte files, their names in any letter case:
//   NUTRIENT.DAT  17-byte records: name (10, padded) and unit (7, padded). The first or the
//                 second record is the heading "INGREDIENT"; the records after it define the
//                 nutrients numbered 2, 3, ... 60 by position. A blank name uses up its number.
//   FEED.DAT      256-byte feed records: name (19, padded), a rounding-code digit, then one
//                 MBF real per nutrient number 2..60. A record whose name is blank or holds a
//                 control byte is only 100 bytes long; it still counts for the feed numbering,
//                 which starts at 1.
//   NLIST*/ILIST* one restriction list per file (no extension): a 16-bit entry count, 8 bytes
//                 unused, the list name (30, padded), then 10-byte entries (16-bit number, MBF
//                 minimum, MBF maximum).
// Integers are little-endian; texts are Windows-1252 bytes.
//
// Reals are Microsoft Binary Format singles: m0 m1 m2 e, e the exponent with bias 129 (0 means
// the value 0), m2..m0 a 23-bit fraction with the sign in bit 7 of m2.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vertek::readers::quarmel {

inline constexpr char kNutrientFile[] = "NUTRIENT.DAT";
inline constexpr char kFeedFile[] = "FEED.DAT";
inline constexpr char kNutrientListPrefix[] = "NLIST";
inline constexpr char kFeedListPrefix[] = "ILIST";

// NUTRIENT.DAT
inline constexpr std::size_t kNutrientRecordSize = 17;
inline constexpr std::size_t kNutrientNameSize = 10;
inline constexpr std::size_t kNutrientUnitOffset = 10;
inline constexpr std::size_t kNutrientUnitSize = 7;
// The trimmed name of the heading record, compared with letter case.
inline constexpr char kHeading[] = "INGREDIENT";

// Nutrient numbers: the first record after the heading is number 2 (the price), the next 3
// (the dry matter), and so on; a feed record has a value slot for each of 2..60.
inline constexpr int kFirstNutrient = 2;
inline constexpr int kLastNutrient = 60;
inline constexpr int kNutrientSlots = kLastNutrient - kFirstNutrient + 1;  // 59
inline constexpr std::uint16_t kNutPrecio = 2;
inline constexpr std::uint16_t kNutMS = 3;

// FEED.DAT
inline constexpr std::size_t kFeedNameSize = 19;
inline constexpr std::size_t kFeedCodeOffset = 19;
inline constexpr std::size_t kFeedValuesOffset = 20;
inline constexpr std::size_t kFeedRecordSize = kFeedValuesOffset + 4 * kNutrientSlots;  // 256
// A passed-over record: its name field and this many bytes after it (100 bytes in all).
inline constexpr std::size_t kSkippedRecordRest = 81;
inline constexpr std::size_t kSkippedRecordSize = kFeedNameSize + kSkippedRecordRest;
// FEED.DAT files whose size divided by 64 exceeds 65535 (4,194,304 bytes or more) are refused.
inline constexpr std::uint64_t kFeedFileLimit = 64ull * 65536ull;

// List files
inline constexpr std::size_t kListCountSize = 2;
inline constexpr std::size_t kListNameOffset = 10;
inline constexpr std::size_t kListNameSize = 30;
inline constexpr std::size_t kListEntriesOffset = 40;
inline constexpr std::size_t kListEntrySize = 10;
// A list maximum at or above this value means "no upper limit" and is stored as 0.
inline constexpr double kSinMaximo = 1e38;

// Feed contents at or below this value are not stored.
inline constexpr double kValorMinimo = 0.0001;

// The feed's rounding-code digit as the model's Redondeo:
// '2','3' -> 1; '4','5' -> 2; '6' -> -1; '7' -> -2; '8' -> -3; '9' -> -4; any other byte -> 0.
std::int8_t RedondeoDeCodigo(std::uint8_t codigo);

using Mbf = std::array<std::uint8_t, 4>;
using Real48Bytes = std::array<std::uint8_t, 6>;

// Widens an MBF real to a 6-byte real: the exponent first, then m0, m0, m0, m1, m2 (the two
// bytes the 4-byte form lacks are filled with copies of m0).
Real48Bytes EnsancharMBF(const Mbf& mbf);

// The value of a 6-byte real (exact: its 40-bit significand fits a double).
double ValorReal48(const Real48Bytes& r);

// The model value of a widened MBF real of value `v` (v must hold at most 40 significant bits,
// as every 6-byte real does):
//   v < 0.0001 (so every negative) -> 0;
//   v >= 1,000,000 -> the largest 6-byte real below 1.7e38 (bytes FF 67 3C 9E C9 7F);
//   otherwise s = v * 10000 rounded to 40 significant bits (ties away from zero) and capped at
//   2.1e9, q = s rounded to an integer (ties to even), the result q / 10000 rounded to 40
//   significant bits. So values come out rounded to four decimals, and those between 210,000
//   and 1,000,000 as 210,000.
double RedondearValor(double v);

// ValorMBF: RedondearValor of the widened real.
double ValorMBF(const Mbf& mbf);

// The value FF 67 3C 9E C9 7F (about 1.7e38) that ValorMBF gives for 1,000,000 or more.
double ValorTope();

}  // namespace vertek::readers::quarmel
