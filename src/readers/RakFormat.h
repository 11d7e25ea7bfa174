#pragma once
// Record tags and fixed sizes of the RAK file: a stream of tagged records in the fixed order
// header, nutrients, ingredients, categories. Every record, and every collection stored as an
// object, begins with a 16-bit little-endian type tag.

#include <cstdint>

namespace vertek::readers::rak {

enum class Tag : std::uint16_t {
    General = 1009,           // KGenral: directly after the header values
    NutrientList = 1012,      // the nutrient collection
    Nutrient = 1006,          // a nutrient record
    IngredientList = 1013,    // the ingredient collection
    Ingredient = 1007,        // an ingredient record (also embedded in a formula record)
    Value = 1003,             // KSwpVal: a numbered real
    CategoryList = 1010,      // the category collection
    Category = 1034,          // a category record
    Formula = 1041,           // a manual mix
    RestrictionLists = 1014,  // KResColN and KResColI: collections of restriction lists
    RestrictionList = 1005,   // a restriction-list record
    Restriction = 1004,       // a restriction record
    Selections = 1038,        // KPtrColI and KPtrColN: collections of selections
    Selection = 1039,         // KPtrSwp: a selection record
};

// A collection header: tag (2), signed count (2), 4 bytes the reader passes over.
inline constexpr int kCollectionTail = 4;
// Bytes passed over after the tag of a nutrient record.
inline constexpr int kNutrientGap = 6;
// Byte after a nutrient's unit, passed over.
inline constexpr int kNutrientTrailer = 1;
// Bytes passed over after the nutrient and after the ingredient collection.
inline constexpr int kListTrailer = 2;
// In a formula record: the embedded ingredient's number and rounding code, not kept.
inline constexpr int kFormulaIngredientTail = 3;
// Size of a stored real.
inline constexpr int kRealSize = 6;

// Prefix of every format error message; the section name follows.
inline constexpr const char* kErrorPrefix = "Error al leer archivo RAK - ";

// Letters that prefix restriction-list names: lists on nutrients, lists on ingredients.
inline constexpr char kPrefixNutrientLists = 'N';
inline constexpr char kPrefixIngredientLists = 'I';

}  // namespace vertek::readers::rak
