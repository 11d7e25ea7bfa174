#pragma once
// Builds RAK files from an import model, well-formed or deliberately damaged.
//
// WriteRak lays the content out exactly as the reader walks it. Every tag written is recorded
// with the section name the reader reports when that tag is wrong ("KGenral", "Nutrientes",
// "Insumo", "KResColI", "Restricción", ...), so a test can damage a chosen tag, the count that
// follows it, or cut the file at a chosen byte, and expect the reader's exact message.
//
// Notes on the mapping from model to file:
//  - restriction-list names are stored as given; the reader prefixes "N" or "I";
//  - reals are stored as the nearest 6-byte real (Real48FromValue); the reader then truncates
//    them to four decimals;
//  - bytes the reader passes over are filled with kFiller, so misplaced reads show up;
//  - a nested list that is absent in the model is written as an empty collection.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "readers/ImportModel.h"

namespace vertek::test {

// What a RAK file holds, in model terms.
struct RakContent {
    std::string Texto = "Tolvan 2.0";  // leading text, not kept by the reader
    std::int16_t Cabecera1 = 0;
    std::uint8_t Cabecera2 = 0;
    std::int32_t Cabecera3 = 0;
    std::uint8_t Cabecera4 = 0;
    readers::TNutrienteList Nutrientes;
    readers::TInsumoList Insumos;
    std::string TextoInsumos;  // the text after the ingredients, not kept by the reader
    readers::TCategoriaList Categorias;
    std::uint16_t CategoriaActual = 0;  // stored after the categories, not applied by the reader
};

struct RakTagSite {
    std::string section;  // the section name of the reader's message for this tag
    std::size_t offset = 0;
};

// The bytes of a RAK file plus where its tags lie.
class RakImage {
public:
    std::string bytes;
    std::vector<RakTagSite> tags;

    // Offset of the `occurrence`-th (0-based) tag of `section`; throws std::out_of_range.
    std::size_t TagOffset(std::string_view section, int occurrence = 0) const;
    // Overwrites that tag.
    RakImage& SetTag(std::string_view section, int occurrence, std::uint16_t value);
    // Overwrites the signed count that follows that tag (collections and the records with a
    // count: "Insumo", "Categoria", "Mezcla Manual", "Lista de restricciones").
    RakImage& SetCount(std::string_view section, int occurrence, std::int16_t value);
    // Keeps the first `size` bytes.
    RakImage& Truncate(std::size_t size);
    // Writes the bytes to `path` (replacing it).
    void Save(const std::filesystem::path& path) const;
};

inline constexpr std::uint8_t kFiller = 0xA5;

RakImage WriteRak(const RakContent& content);

// The smallest readable file: no nutrients, no ingredients, one empty category named `nombre`.
RakContent MinimalRak(std::string nombre = "C");

// Builders for models.
readers::TNutrienteItem& AddNutriente(readers::TNutrienteList& list, std::string nombre,
                                      std::string unidad, std::uint16_t numero);
readers::TInsumoItem& AddInsumo(
    readers::TInsumoList& list, std::string nombre, std::int8_t redondeo, std::uint16_t numero,
    std::initializer_list<std::pair<std::uint16_t, double>> valores = {});
// A category with every nested list created empty.
readers::TCategoriaItem& AddCategoria(readers::TCategoriaList& list, std::string nombre,
                                      std::uint16_t numero, std::uint16_t nutPrecio,
                                      std::uint16_t nutMS, std::uint8_t tco);
readers::TMezclaItem& AddMezcla(readers::TCategoriaItem& cat, std::string nombre,
                                std::initializer_list<std::pair<std::uint16_t, double>> valores);
struct RestriccionSpec {
    std::uint16_t numero;
    double minimo;
    double maximo;
};
readers::TListaRestrItem& AddLista(readers::TListaRestrList& listas, std::string nombre,
                                   std::uint16_t numero, std::initializer_list<RestriccionSpec> r);
void AddRefs(readers::TReferenciaList& refs, std::initializer_list<std::uint16_t> numeros);

// A large content: `feeds` ingredients x `nutrients` nutrients, all valued, and one category
// with mixes, restriction lists and selections (the size of a real user's database).
RakContent LargeRak(int feeds, int nutrients = 60);

// A content with at least one record of every kind (two categories, mixes, both kinds of
// lists and selections), so that every tag of the format occurs.
RakContent SampleRak();

}  // namespace vertek::test
