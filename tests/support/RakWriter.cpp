/*
 * Serializes a RakContent into the byte layout of a RAK file and records where each tag lands, so
 * tests can damage a chosen spot afterwards. Builder appends words, longs, bytes, one-byte-length
 * texts, 6-byte reals and kFiller runs to a RakImage, and each Tag call pushes the section name
 * and the tag's starting offset onto image.tags. WriteRak drives Builder through the header and
 * the nutrient, ingredient and category collections in the fixed order the reader walks. SetTag,
 * SetCount and Truncate then edit the finished bytes, and the Add* functions and sample contents
 * build the models WriteRak consumes.
 */
#include "support/RakWriter.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "platform/ByteCoding.h"
#include "readers/RakFormat.h"
#include "readers/Real48.h"

namespace vertek::test {

using namespace vertek::readers;

namespace {

class Builder {
public:
    explicit Builder(RakImage& image) : img_(image) {}

    void Tag(rak::Tag tag, const char* section) {
        // The offset is taken before the tag word is appended, so it points at the tag's first
        // byte; SetCount relies on the count starting exactly two bytes later.
        img_.tags.push_back({section, img_.bytes.size()});
        Word(static_cast<std::uint16_t>(tag));
    }
    void Word(std::uint16_t v) { platform::coding::putU16(img_.bytes, v); }
    void Long(std::int32_t v) { platform::coding::putI32(img_.bytes, v); }
    void Byte(std::uint8_t v) { img_.bytes.push_back(static_cast<char>(v)); }
    void Filler(int n) {
        img_.bytes.append(static_cast<std::size_t>(n), static_cast<char>(kFiller));
    }
    void Text(const std::string& t) {
        // The length prefix is a single byte, so 255 is the most it can state; an empty string is
        // written as one zero byte.
        if (t.size() > 255) throw std::invalid_argument("RAK text longer than 255 bytes");
        Byte(static_cast<std::uint8_t>(t.size()));
        img_.bytes += t;
    }
    void Real(double v) {
        // The value is rounded to the nearest 6-byte real before its bytes are appended raw, so
        // what the reader gets back may differ slightly from v.
        const Real48 r = Real48FromValue(v);
        img_.bytes.append(reinterpret_cast<const char*>(r.data()), r.size());
    }
    // Tag, count and the 4 bytes the reader passes over.
    void Collection(rak::Tag tag, const char* section, int count) {
        Tag(tag, section);
        Count(count);
        Filler(rak::kCollectionTail);
    }
    void Count(int count) {
        // A count is a signed 16-bit word, so 32767 is its top; going through int16_t keeps the
        // two's-complement bit pattern, so -1 would be stored as 0xFFFF.
        if (count > 32767) throw std::invalid_argument("RAK collection of more than 32767 records");
        Word(static_cast<std::uint16_t>(static_cast<std::int16_t>(count)));
    }

private:
    RakImage& img_;
};

template <class T>
int countOf(const std::unique_ptr<TItemList<T>>& list) {
    // A missing list counts as zero, which is how an absent nested list becomes an empty
    // collection with its header still written.
    return list ? list->Count() : 0;
}

void writeValues(Builder& b, const std::unique_ptr<TValueList>& valores) {
    if (!valores) return;
    for (const TValueItem& v : *valores) {
        b.Tag(rak::Tag::Value, "KSwpVal");
        b.Word(v.Numero);
        b.Real(v.Valor);
    }
}

void writeListas(Builder& b, const std::unique_ptr<TListaRestrList>& listas, const char* section) {
    b.Collection(rak::Tag::RestrictionLists, section, countOf(listas));
    if (!listas) return;
    for (const TListaRestrItem& l : *listas) {
        // Each restriction list repeats the collection layout by hand under its own section name:
        // tag, count, tail filler, then the restrictions, and only after them its name and number.
        b.Tag(rak::Tag::RestrictionList, "Lista de restricciones");
        b.Count(countOf(l.Restricciones));
        b.Filler(rak::kCollectionTail);
        if (l.Restricciones) {
            for (const TRestriccionItem& r : *l.Restricciones) {
                b.Tag(rak::Tag::Restriction, "Restricci\u00f3n");
                b.Word(r.Numero);
                b.Real(r.Minimo);
                b.Real(r.Maximo);
            }
        }
        b.Text(l.Nombre);
        b.Word(l.Numero);
    }
}

void writeRefs(Builder& b, const std::unique_ptr<TReferenciaList>& refs, const char* section) {
    b.Collection(rak::Tag::Selections, section, countOf(refs));
    if (!refs) return;
    for (const TReferenciaItem& r : *refs) {
        b.Tag(rak::Tag::Selection, "KPtrSwp");
        b.Word(r.Numero);
    }
}

void writeCategoria(Builder& b, const TCategoriaItem& c) {
    // The mix collection has no tag of its own, so its count follows the category tag directly,
    // which is why SetCount accepts "Categoria".
    b.Tag(rak::Tag::Category, "Categoria");
    b.Count(countOf(c.Mezclas));  // the formula collection has no tag
    b.Filler(rak::kCollectionTail);
    if (c.Mezclas) {
        for (const TMezclaItem& m : *c.Mezclas) {
            // A mix is written as a Formula tag wrapping an embedded ingredient record: Ingredient
            // tag, value count and filler, the values, the fixed name "Formula", a filler gap, and
            // finally the mix's own name.
            b.Tag(rak::Tag::Formula, "Formula");
            b.Tag(rak::Tag::Ingredient, "Mezcla Manual");
            b.Count(countOf(m.Valores));
            b.Filler(rak::kCollectionTail);
            writeValues(b, m.Valores);
            b.Text("Formula");  // the embedded ingredient's name, not kept
            b.Filler(rak::kFormulaIngredientTail);
            b.Text(m.Nombre);
        }
    }
    b.Text(c.Nombre);
    b.Word(c.Numero);
    // After the name and number come the nutrient and ingredient restriction lists, then the
    // selections in the opposite order, ingredient before nutrient; the sequence must stay as is
    // for the image to match the reader's walk.
    writeListas(b, c.ListasN, "KResColN");
    writeListas(b, c.ListasI, "KResColI");
    writeRefs(b, c.RefsI, "KPtrColI");
    writeRefs(b, c.RefsN, "KPtrColN");
    b.Word(c.NutPrecio);
    b.Word(c.NutMS);
    b.Byte(c.TCO);
}

}  // namespace

// Scans tags in write order, counting only entries whose section matches; occurrence is 0-based,
// so ("Insumo", 1) is the second ingredient record, and a negative or too-large occurrence ends in
// out_of_range.
std::size_t RakImage::TagOffset(std::string_view section, int occurrence) const {
    int seen = 0;
    for (const RakTagSite& site : tags) {
        if (site.section == section && seen++ == occurrence) return site.offset;
    }
    throw std::out_of_range("no tag " + std::string(section) + " #" + std::to_string(occurrence));
}

RakImage& RakImage::SetTag(std::string_view section, int occurrence, std::uint16_t value) {
    const std::size_t at = TagOffset(section, occurrence);
    platform::coding::putU16(bytes.data() + at, value);
    return *this;
}

RakImage& RakImage::SetCount(std::string_view section, int occurrence, std::int16_t value) {
    // Only sections whose tag is immediately followed by a count are listed; asking for any other
    // section throws rather than overwriting whatever follows that tag.
    static const char* const kCounted[] = {"Nutrientes",
                                           "Insumos",
                                           "Insumo",
                                           "Categorias",
                                           "Categoria",
                                           "KResColN",
                                           "KResColI",
                                           "KPtrColI",
                                           "KPtrColN",
                                           "Mezcla Manual",
                                           "Lista de restricciones"};
    bool counted = false;
    for (const char* s : kCounted) counted = counted || section == s;
    if (!counted) throw std::invalid_argument("no count follows tag " + std::string(section));
    const std::size_t at = TagOffset(section, occurrence) + 2;
    platform::coding::putU16(bytes.data() + at, static_cast<std::uint16_t>(value));
    return *this;
}

RakImage& RakImage::Truncate(std::size_t size) {
    // Never grows the image: a size at or beyond the current length leaves the bytes as they are.
    if (size < bytes.size()) bytes.resize(size);
    return *this;
}

void RakImage::Save(const std::filesystem::path& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

RakImage WriteRak(const RakContent& c) {
    RakImage image;
    Builder b(image);
    // The header is the leading text, Cabecera1 as a word, a byte, a 32-bit long and a byte,
    // closed by the General tag; the uint16_t cast keeps a negative Cabecera1's bit pattern, so -2
    // becomes 0xFFFE.
    b.Text(c.Texto);
    b.Word(static_cast<std::uint16_t>(c.Cabecera1));
    b.Byte(c.Cabecera2);
    b.Long(c.Cabecera3);
    b.Byte(c.Cabecera4);
    b.Tag(rak::Tag::General, "KGenral");

    // Each nutrient is its tag, a filler gap, name, number, unit and trailing filler; the whole
    // list is closed by kListTrailer filler.
    b.Collection(rak::Tag::NutrientList, "Nutrientes", c.Nutrientes.Count());
    for (const TNutrienteItem& n : c.Nutrientes) {
        b.Tag(rak::Tag::Nutrient, "Nutriente");
        b.Filler(rak::kNutrientGap);
        b.Text(n.Nombre);
        b.Word(n.Numero);
        b.Text(n.Unidad);
        b.Filler(rak::kNutrientTrailer);
    }
    b.Filler(rak::kListTrailer);

    b.Collection(rak::Tag::IngredientList, "Insumos", c.Insumos.Count());
    for (const TInsumoItem& i : c.Insumos) {
        // An ingredient record carries its value count right after its tag, then the values, name,
        // number and the rounding as one byte, so a Redondeo of -2 is stored as 254.
        b.Tag(rak::Tag::Ingredient, "Insumo");
        b.Count(countOf(i.Valores));
        b.Filler(rak::kCollectionTail);
        writeValues(b, i.Valores);
        b.Text(i.Nombre);
        b.Word(i.Numero);
        b.Byte(static_cast<std::uint8_t>(i.Redondeo));
    }
    b.Filler(rak::kListTrailer);
    b.Text(c.TextoInsumos);

    b.Collection(rak::Tag::CategoryList, "Categorias", c.Categorias.Count());
    for (const TCategoriaItem& cat : c.Categorias) writeCategoria(b, cat);
    b.Word(c.CategoriaActual);
    return image;
}

RakContent MinimalRak(std::string nombre) {
    RakContent c;
    c.Texto.clear();
    AddCategoria(c.Categorias, std::move(nombre), 0, 0, 0, 0);
    return c;
}

TNutrienteItem& AddNutriente(TNutrienteList& list, std::string nombre, std::string unidad,
                             std::uint16_t numero) {
    TNutrienteItem& n = list.Add();
    n.Nombre = std::move(nombre);
    n.Unidad = std::move(unidad);
    n.Numero = numero;
    return n;
}

TInsumoItem& AddInsumo(TInsumoList& list, std::string nombre, std::int8_t redondeo,
                       std::uint16_t numero,
                       std::initializer_list<std::pair<std::uint16_t, double>> valores) {
    TInsumoItem& i = list.Add();
    i.Nombre = std::move(nombre);
    i.Redondeo = redondeo;
    i.Numero = numero;
    i.Valores = std::make_unique<TValueList>();
    for (const auto& [num, val] : valores) {
        TValueItem& v = i.Valores->Add();
        v.Numero = num;
        v.Valor = val;
    }
    return i;
}

TCategoriaItem& AddCategoria(TCategoriaList& list, std::string nombre, std::uint16_t numero,
                             std::uint16_t nutPrecio, std::uint16_t nutMS, std::uint8_t tco) {
    TCategoriaItem& c = list.Add();
    c.Nombre = std::move(nombre);
    c.Numero = numero;
    c.NutPrecio = nutPrecio;
    c.NutMS = nutMS;
    c.TCO = tco;
    c.Mezclas = std::make_unique<TMezclaList>();
    c.ListasN = std::make_unique<TListaRestrList>();
    c.ListasI = std::make_unique<TListaRestrList>();
    c.RefsI = std::make_unique<TReferenciaList>();
    c.RefsN = std::make_unique<TReferenciaList>();
    return c;
}

TMezclaItem& AddMezcla(TCategoriaItem& cat, std::string nombre,
                       std::initializer_list<std::pair<std::uint16_t, double>> valores) {
    if (!cat.Mezclas) cat.Mezclas = std::make_unique<TMezclaList>();
    TMezclaItem& m = cat.Mezclas->Add();
    m.Nombre = std::move(nombre);
    m.Valores = std::make_unique<TValueList>();
    for (const auto& [num, val] : valores) {
        TValueItem& v = m.Valores->Add();
        v.Numero = num;
        v.Valor = val;
    }
    return m;
}

TListaRestrItem& AddLista(TListaRestrList& listas, std::string nombre, std::uint16_t numero,
                          std::initializer_list<RestriccionSpec> restricciones) {
    TListaRestrItem& l = listas.Add();
    l.Nombre = std::move(nombre);
    l.Numero = numero;
    l.Restricciones = std::make_unique<TRestriccionList>();
    for (const RestriccionSpec& s : restricciones) {
        TRestriccionItem& r = l.Restricciones->Add();
        r.Numero = s.numero;
        r.Minimo = s.minimo;
        r.Maximo = s.maximo;
    }
    return l;
}

void AddRefs(TReferenciaList& refs, std::initializer_list<std::uint16_t> numeros) {
    for (std::uint16_t n : numeros) refs.Add().Numero = n;
}

RakContent SampleRak() {
    RakContent c;
    // Negative Cabecera1 and Cabecera3, a Cabecera2 above 127 and an ingredient Redondeo of -2
    // make this sample carry both signed and unsigned edge values.
    c.Cabecera1 = -2;
    c.Cabecera2 = 200;
    c.Cabecera3 = -123456789;
    c.Cabecera4 = 7;
    AddNutriente(c.Nutrientes, "Precio", "$/kg", 1);
    AddNutriente(c.Nutrientes, "Materia seca", "%", 2);
    AddNutriente(c.Nutrientes, "Prote\xEDna bruta", "% MS", 5);
    AddInsumo(c.Insumos, "Ma\xEDz grano", 1, 10, {{1, 0.25}, {2, 88.5}, {5, 9.0}});
    AddInsumo(c.Insumos, "Heno de alfalfa", -2, 11, {{1, 0.125}, {2, 90}});
    c.TextoInsumos = "fin de insumos";

    TCategoriaItem& vacas = AddCategoria(c.Categorias, "Vacas en lactancia", 3, 1, 2, 1);
    // The name is split into two literals because a hex escape consumes every following hex digit:
    // "\xF1ana" would read as one escape taking the first "a", so "ma\xF1" "ana" ends the escape
    // before the next letter.
    AddMezcla(vacas,
              "Mezcla ma\xF1"
              "ana",
              {{10, 12.5}, {11, 3}});
    AddLista(*vacas.ListasN,
             "Energ\xED"
             "a",
             4, {{5, 16, 18.5}, {2, 50, 0}});
    AddLista(*vacas.ListasI, "Forrajes", 6, {{11, 2, 8}});
    AddRefs(*vacas.RefsI, {10, 11});
    AddRefs(*vacas.RefsN, {1, 2, 5});

    TCategoriaItem& secas = AddCategoria(c.Categorias, "Vacas secas", 4, 2, 1, 0);
    AddMezcla(secas, "Seca", {{11, 10}});
    AddLista(*secas.ListasN, "Prote\xEDna", 1, {{5, 12, 14}});
    AddLista(*secas.ListasI, "Granos", 2, {{10, 0, 3}});
    AddRefs(*secas.RefsI, {11});
    AddRefs(*secas.RefsN, {5});
    c.CategoriaActual = 4;
    return c;
}

RakContent LargeRak(int feeds, int nutrients) {
    RakContent c;
    for (int n = 1; n <= nutrients; ++n)
        AddNutriente(c.Nutrientes, "Nutriente " + std::to_string(n), "%",
                     static_cast<std::uint16_t>(n));
    for (int i = 1; i <= feeds; ++i) {
        // i % 5 - 2 cycles through -1, 0, 1, 2, -2 for i = 1 to 5, so negative, zero and positive
        // roundings all occur.
        auto& feed = AddInsumo(c.Insumos, "Insumo " + std::to_string(i),
                               static_cast<std::int8_t>(i % 5 - 2), static_cast<std::uint16_t>(i));
        for (int n = 1; n <= nutrients; ++n) {
            auto& v = feed.Valores->Add();
            v.Numero = static_cast<std::uint16_t>(n);
            // Values are multiples of 1/8 between 0 and 124.875, exact in binary and within four
            // decimals; for example i = 1, n = 1 gives 8 / 8 = 1.0.
            v.Valor = (i * 7 + n) % 1000 / 8.0;
        }
    }
    auto& cat = AddCategoria(c.Categorias, "Vacas", 1, 1, 2, 1);
    for (int m = 0; m < 20; ++m)
        AddMezcla(
            cat, "Mezcla " + std::to_string(m),
            {{static_cast<std::uint16_t>(m + 1), 10}, {static_cast<std::uint16_t>(m + 50), 5}});
    AddLista(*cat.ListasN, "Energia", 1, {{3, 1.5, 2}, {4, 16, 0}});
    AddLista(*cat.ListasI, "Forrajes", 2, {{1, 0, 8}, {2, 1, 3}});
    for (int i = 1; i <= std::min(feeds, 200); ++i)
        cat.RefsI->Add().Numero = static_cast<std::uint16_t>(i);
    for (int n = 1; n <= nutrients; ++n) cat.RefsN->Add().Numero = static_cast<std::uint16_t>(n);
    return c;
}

}  // namespace vertek::test
