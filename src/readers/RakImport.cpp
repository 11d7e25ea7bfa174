/*
 * Reads a RAK file as one sequential byte stream, with no seeking back. The constructor opens the
 * stream and consumes the leading text. Leer then runs the header, nutrient, ingredient and
 * category steps, and each step calls the primitives in exactly the file's byte order, so every
 * read relies on the one before it having consumed the right number of bytes. Each record and
 * collection starts with a tag check that raises ERakFormat naming its section. Lists are created
 * at the start of their section, and items are appended before they are filled.
 */
#include "readers/RakImport.h"

#include <array>
#include <exception>

#include "platform/ByteCoding.h"
#include "readers/RakFormat.h"

namespace vertek::readers {

namespace {

// Section names as they appear after rak::kErrorPrefix (UTF-8).
constexpr const char* kSecGeneral = "KGenral";
constexpr const char* kSecNutrientes = "Nutrientes";
constexpr const char* kSecNutriente = "Nutriente";
constexpr const char* kSecInsumos = "Insumos";
constexpr const char* kSecInsumo = "Insumo";
constexpr const char* kSecValor = "KSwpVal";
constexpr const char* kSecCategorias = "Categorias";
constexpr const char* kSecCategoria = "Categoria";
constexpr const char* kSecFormula = "Formula";
constexpr const char* kSecMezcla = "Mezcla Manual";
constexpr const char* kSecListasN = "KResColN";
constexpr const char* kSecListasI = "KResColI";
constexpr const char* kSecLista = "Lista de restricciones";
constexpr const char* kSecRestriccion = "Restricci\u00f3n";
constexpr const char* kSecRefsI = "KPtrColI";
constexpr const char* kSecRefsN = "KPtrColN";
constexpr const char* kSecRef = "KPtrSwp";

// Turns the enum into the raw 16-bit value that ComprobarTag compares with the word it reads.
constexpr std::uint16_t tag(rak::Tag t) { return static_cast<std::uint16_t>(t); }

// Each section calls this to give its list a fresh, empty container, replacing any earlier one.
template <class T>
std::unique_ptr<TItemList<T>> newList() {
    return std::make_unique<TItemList<T>>();
}

}  // namespace

// The message is the prefix followed by the section name, for example "Error al leer archivo RAK -
// Insumo".
ERakFormat::ERakFormat(const std::string& section)
    : vertek::Error(std::string(rak::kErrorPrefix) + section) {}

TRakImport::TRakImport() = default;

// Any std::exception, whether from opening the stream or from reading the first text, is caught
// here. If the open itself fails, Archivo stays null.
TRakImport::TRakImport(const std::filesystem::path& archivo) {
    try {
        Archivo = std::make_unique<TFileStream>(archivo);
        LeerTexto();  // the leading text is neither validated nor kept
    } catch (const std::exception& e) {
        Error = true;
        openError_ = e.what();
    }
}

TRakImport::~TRakImport() = default;

void TRakImport::Leer() {
    // Error is raised first so that an exception from any step leaves it set; only a run with no
    // exception reaches the line that clears it.
    Error = true;
    LeerCabecera();
    LeerNutrientes();
    LeerInsumos();
    LeerCategorias();
    Error = false;
}

// ---- primitives -------------------------------------------------------------------------

std::string TRakImport::LeerTexto() {
    std::uint8_t length = 0;
    // The length is a single byte, so a text holds 0 to 255 bytes; a length byte past the end
    // gives an empty text.
    if (Archivo->Read(&length, 1) == 0) return {};
    std::string text(length, '\0');
    Archivo->Read(text.data(), length);  // bytes missing at the end stay zero
    return text;
}

std::uint16_t TRakImport::LeerWord() {
    // Zero-initialised, so a read cut short by the end of the file yields 0.
    std::array<std::uint8_t, 2> b{};
    Archivo->Read(b.data(), b.size());
    return platform::coding::getU16(b.data());
}

// Same two bytes, read as signed: 0xFFFF becomes -1, so a count stored that way makes the loops
// that use it run zero times.
std::int16_t TRakImport::LeerSmallint() { return static_cast<std::int16_t>(LeerWord()); }

std::uint8_t TRakImport::LeerByte() {
    std::uint8_t b = 0;
    Archivo->Read(&b, 1);
    return b;
}

std::int32_t TRakImport::LeerLongint() {
    std::array<std::uint8_t, 4> b{};
    Archivo->Read(b.data(), b.size());
    return platform::coding::getI32(b.data());
}

double TRakImport::LeerReal() {
    Real48 r{};
    Archivo->Read(r.data(), r.size());
    // The stored real is truncated to four decimals. An EInvalidOp raised here propagates out of
    // Leer like a format error.
    return RakRealToModel(r);
}

void TRakImport::Saltar(int bytes) { Archivo->Skip(bytes); }

void TRakImport::ComprobarTag(std::uint16_t expected, const char* section) {
    if (LeerWord() != expected) throw ERakFormat(section);
}

int TRakImport::LeerColeccion(std::uint16_t expected, const char* section) {
    ComprobarTag(expected, section);
    // A negative or zero count means no records, because every caller loops while i < count.
    const int count = LeerSmallint();
    Saltar(rak::kCollectionTail);
    return count;
}

// ---- sections ---------------------------------------------------------------------------

void TRakImport::LeerCabecera() {
    // The header is 2 + 1 + 4 + 1 = 8 bytes, kept as read and not checked.
    Cabecera1 = LeerSmallint();
    Cabecera2 = LeerByte();
    Cabecera3 = LeerLongint();
    Cabecera4 = LeerByte();
}

void TRakImport::LeerNutrientes() {
    // The General tag has no payload of its own; the nutrient collection header follows it
    // directly.
    ComprobarTag(tag(rak::Tag::General), kSecGeneral);
    Nutrientes = newList<TNutrienteItem>();
    const int count = LeerColeccion(tag(rak::Tag::NutrientList), kSecNutrientes);
    // Add appends before the record is read, so a failure midway leaves a partly filled last item
    // in the list.
    for (int i = 0; i < count; ++i) LeerNutriente(Nutrientes->Add());
    Saltar(rak::kListTrailer);
}

void TRakImport::LeerNutriente(TNutrienteItem& item) {
    ComprobarTag(tag(rak::Tag::Nutrient), kSecNutriente);
    Saltar(rak::kNutrientGap);
    item.Nombre = CutText(LeerTexto(), kNombreNutrienteMax);
    item.Numero = LeerWord();
    item.Unidad = CutText(LeerTexto(), kUnidadMax);
    Saltar(rak::kNutrientTrailer);
}

void TRakImport::LeerInsumos() {
    Insumos = newList<TInsumoItem>();
    const int count = LeerColeccion(tag(rak::Tag::IngredientList), kSecInsumos);
    for (int i = 0; i < count; ++i) LeerInsumo(Insumos->Add());
    Saltar(rak::kListTrailer);
    // The trailing text must still be consumed so that the category collection tag lines up.
    LeerTexto();  // not kept
}

void TRakImport::LeerInsumo(TInsumoItem& item) {
    ComprobarTag(tag(rak::Tag::Ingredient), kSecInsumo);
    const int count = LeerSmallint();
    Saltar(rak::kCollectionTail);
    item.Valores = newList<TValueItem>();
    LeerValores(*item.Valores, count);
    item.Nombre = CutText(LeerTexto(), kNombreInsumoMax);
    item.Numero = LeerWord();
    // The stored byte is taken as signed, so 0xFF gives a Redondeo of -1.
    item.Redondeo = static_cast<std::int8_t>(LeerByte());
}

void TRakImport::LeerValores(TValueList& valores, int count) {
    for (int i = 0; i < count; ++i) {
        TValueItem& v = valores.Add();
        ComprobarTag(tag(rak::Tag::Value), kSecValor);
        v.Numero = LeerWord();
        v.Valor = LeerReal();
    }
}

void TRakImport::LeerCategorias() {
    Categorias = newList<TCategoriaItem>();
    const int count = LeerColeccion(tag(rak::Tag::CategoryList), kSecCategorias);
    for (int i = 0; i < count; ++i) LeerCategoria(Categorias->Add());
    // The stored number of the current category is read but not applied: CatActual stays 0,
    // so the first category supplies the price and dry-matter nutrients.
    LeerWord();
    // With CatActual left at 0, the first category's NutPrecio and NutMS become the reader's.
    const TCategoriaItem& actual = (*Categorias)[CatActual];
    NutPrecio = actual.NutPrecio;
    NutMS = actual.NutMS;
}

void TRakImport::LeerCategoria(TCategoriaItem& item) {
    ComprobarTag(tag(rak::Tag::Category), kSecCategoria);
    // The formula collection is stored without a tag: count and 4 bytes.
    const int formulas = LeerSmallint();
    Saltar(rak::kCollectionTail);
    item.Mezclas = newList<TMezclaItem>();
    for (int i = 0; i < formulas; ++i) LeerMezcla(item.Mezclas->Add());
    // Unlike nutrient and ingredient names, the category name is kept at full length without
    // CutText.
    item.Nombre = LeerTexto();
    item.Numero = LeerWord();

    // Nutrient lists come before ingredient lists, but ingredient selections before nutrient
    // selections.
    item.ListasN = newList<TListaRestrItem>();
    LeerListas(*item.ListasN, kSecListasN, rak::kPrefixNutrientLists);
    item.ListasI = newList<TListaRestrItem>();
    LeerListas(*item.ListasI, kSecListasI, rak::kPrefixIngredientLists);
    item.RefsI = newList<TReferenciaItem>();
    LeerRefs(*item.RefsI, kSecRefsI);
    item.RefsN = newList<TReferenciaItem>();
    LeerRefs(*item.RefsN, kSecRefsN);

    // The price and dry-matter numbers come after all four collections, followed by the single TCO
    // byte.
    item.NutPrecio = LeerWord();
    item.NutMS = LeerWord();
    item.TCO = LeerByte();
}

void TRakImport::LeerMezcla(TMezclaItem& item) {
    // A formula record embeds an ingredient-shaped record carrying the composition; that
    // record's name, number and rounding code are not kept, the text after them is the mix name.
    ComprobarTag(tag(rak::Tag::Formula), kSecFormula);
    // The embedded record must carry the Ingredient tag; a mismatch is reported as "Mezcla
    // Manual".
    ComprobarTag(tag(rak::Tag::Ingredient), kSecMezcla);
    const int count = LeerSmallint();
    Saltar(rak::kCollectionTail);
    item.Valores = newList<TValueItem>();
    LeerValores(*item.Valores, count);
    // The embedded record's name is read and dropped, then its number and rounding code (3 bytes)
    // are skipped; the text after them is the mix name.
    LeerTexto();
    Saltar(rak::kFormulaIngredientTail);
    item.Nombre = LeerTexto();
}

void TRakImport::LeerListas(TListaRestrList& listas, const char* section, char prefijo) {
    const int count = LeerColeccion(tag(rak::Tag::RestrictionLists), section);
    for (int i = 0; i < count; ++i) LeerLista(listas.Add(), prefijo);
}

void TRakImport::LeerLista(TListaRestrItem& item, char prefijo) {
    ComprobarTag(tag(rak::Tag::RestrictionList), kSecLista);
    const int count = LeerSmallint();
    Saltar(rak::kCollectionTail);
    item.Restricciones = newList<TRestriccionItem>();
    for (int i = 0; i < count; ++i) {
        TRestriccionItem& r = item.Restricciones->Add();
        ComprobarTag(tag(rak::Tag::Restriction), kSecRestriccion);
        r.Numero = LeerWord();
        r.Minimo = LeerReal();
        r.Maximo = LeerReal();
    }
    // The letter goes in front of the stored name, so 'N' and "Base" give "NBase".
    item.Nombre = prefijo + LeerTexto();
    item.Numero = LeerWord();
}

void TRakImport::LeerRefs(TReferenciaList& refs, const char* section) {
    const int count = LeerColeccion(tag(rak::Tag::Selections), section);
    for (int i = 0; i < count; ++i) {
        TReferenciaItem& r = refs.Add();
        ComprobarTag(tag(rak::Tag::Selection), kSecRef);
        // A selection record carries only the number it refers to.
        r.Numero = LeerWord();
    }
}

}  // namespace vertek::readers
