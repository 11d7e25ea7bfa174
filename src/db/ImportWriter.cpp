#include "db/ImportWriter.h"

#include <algorithm>
#include <utility>

#include "platform/Cp1252.h"
#include "platform/FileLayer.h"
#include "readers/Quarmel.h"

namespace vertek::db {

namespace fs = std::filesystem;
using paradox::EngineError;
using paradox::Value;
using readers::TItemList;

namespace {

Value Int(std::int64_t v) { return Value{v}; }

// A nested list of the model, or an empty one where the reader left it absent.
template <class T>
const TItemList<T>& OrEmpty(const std::unique_ptr<TItemList<T>>& list) {
    static const TItemList<T> empty;
    return list ? *list : empty;
}

// The code of every source number of a list: the 1-based position of the first item with that
// number, 0 when none has it. It answers what a linear first-match search would, in constant
// time, so resolving every reference of a source costs time linear in the source.
class CodeIndex {
public:
    template <class T>
    explicit CodeIndex(const std::unique_ptr<TItemList<T>>& list) : codes_(1u << 16, 0) {
        std::int32_t code = 0;
        for (const auto& item : OrEmpty(list)) {
            ++code;
            std::int32_t& slot = codes_[item.Numero];
            if (slot == 0) slot = code;
        }
    }
    std::int32_t operator()(std::uint16_t numero) const { return codes_[numero]; }

private:
    std::vector<std::int32_t> codes_;
};

// A guarded row: a failure while appending it drops that row only.
template <class Append>
void Guarded(Append&& append) {
    try {
        append();
    } catch (const vertek::Error&) {
        // The row is not stored; the import goes on with the next one.
    }
}

// The codes of the rows appended to a table with a counter are taken to be 1, 2, 3...; in a
// table that already holds rows they would name the wrong rows.
void RequireEmpty(const TableComponent& table) {
    if (table.RecordCount() != 0)
        throw EImportacion("No se puede importar: la tabla " + table.TableName() +
                           " de la base de datos de trabajo ya tiene datos.");
}

constexpr char kAutor[] = "Fennox Vertek - ";
constexpr char kComentario[] = "Importado el ";
constexpr std::size_t kRedondeoWidth = 2;  // Ins.Redondeo
constexpr std::int64_t kRedManual = -4;    // MMI.Red of an imported mix ingredient

}  // namespace

// ---- TableComponent ---------------------------------------------------------------------

TableComponent::TableComponent(paradox::Connection& database, std::string tableName,
                               std::vector<std::string> campos)
    : database_(database),
      tableName_(std::move(tableName)),
      campos_(std::move(campos)),
      allFields_(campos_.empty()) {}

void TableComponent::Open() {
    paradox::Database& db = database_.database();
    if (table_ && table_->active() && openedOn_ == &db) return;
    // A table object made on an earlier connection is only released: its database closed it.
    table_.reset();
    openedOn_ = nullptr;
    auto table = std::make_unique<paradox::Table>(db, tableName_);
    table->open();
    const auto& defs = table->fieldDefs;
    if (allFields_) {
        campos_.clear();
        for (const auto& f : defs) campos_.push_back(f.name);
    }
    fieldNos_.clear();
    widths_.clear();
    for (const auto& campo : campos_) {
        const auto it = std::find_if(defs.begin(), defs.end(), [&](const paradox::FieldDef& f) {
            return platform::sameNameCp1252(f.name, campo);
        });
        if (it == defs.end())
            throw EngineError("Field " + campo + " not found in table " + tableName_ + ".");
        fieldNos_.push_back(static_cast<std::size_t>(it - defs.begin()));
        widths_.push_back(it->type == paradox::FieldType::Alpha ? it->size : 0);
    }
    row_.assign(defs.size(), Value{});
    table_ = std::move(table);
    openedOn_ = &db;
}

void TableComponent::Close() {
    if (table_) table_->close();
}

bool TableComponent::Active() const { return table_ && table_->active(); }

paradox::Table& TableComponent::Table() const {
    if (!Active()) throw EngineError("Table " + tableName_ + " is not open.");
    return *table_;
}

void TableComponent::Append(std::initializer_list<Value> values) {
    paradox::Table& table = Table();
    if (values.size() > fieldNos_.size())
        throw EngineError("Too many values for table " + tableName_ + ".");
    std::fill(row_.begin(), row_.end(), Value{});
    std::size_t i = 0;
    for (const Value& value : values) {
        Value& slot = row_[fieldNos_[i]];
        slot = value;
        if (auto* text = std::get_if<std::string>(&slot); text && widths_[i] > 0)
            if (text->size() > static_cast<std::size_t>(widths_[i]))
                text->resize(static_cast<std::size_t>(widths_[i]));
        ++i;
    }
    table.appendRecord(row_);
}

Value TableComponent::FieldByName(std::string_view name) const { return Table().field(name); }

std::int64_t TableComponent::RecordCount() const { return Table().recordCount(); }

// ---- TdmRak -----------------------------------------------------------------------------

TdmRak::TdmRak()
    : tabNut(DBTolvan, "Nut.DB", {"Codigo", "Nombre", "Unidad", "ItId", "Tipo", "Orden"}),
      tabIns(DBTolvan, "Ins.DB", {"Codigo", "Nombre", "Redondeo", "ItId"}),
      tabVal(DBTolvan, "Val.DB"),
      tabCat(DBTolvan, "Cat.DB"),
      tabMM(DBTolvan, "MM.db", {"Codigo", "Nombre", "Cat", "EnMS"}),
      tabMMI(DBTolvan, "MMI", {"CMM", "CIns", "Valor", "Red", "DefRed"}),
      tabFor(
          DBTolvan, "LR",
          {"Codigo", "Nombre", "Cat", "MS", "Precio", "Cons", "TCO", "DefMS", "DefPx", "DefCon"}),
      tabRIN(DBTolvan, "RIn.DB", {"LR", "CNI", "Min", "Max"}),
      tabRNU(DBTolvan, "RNu.DB", {"LR", "CNI", "Min", "Max"}),
      tabEI(DBTolvan, "EI.db"),
      tabEN(DBTolvan, "EN.db") {}

TdmRak::~TdmRak() = default;

namespace {

const readers::TRakImport& LectorDe(const std::unique_ptr<readers::TRakImport>& lector) {
    if (!lector) throw EImportacion("No hay un origen leído que importar.");
    return *lector;
}

const readers::TCategoriaItem& CategoriaActual(const readers::TRakImport& lector) {
    if (!lector.Categorias || lector.CatActual >= lector.Categorias->Count())
        throw EImportacion("El origen no tiene una categoría actual: no se importó nada.");
    return (*lector.Categorias)[lector.CatActual];
}

}  // namespace

class TdmRak::Codigos {
public:
    explicit Codigos(const readers::TRakImport& lector)
        : insumo(lector.Insumos), nutriente(lector.Nutrientes) {}

    // A price or dry-matter designation of a category as a nutrient code, kept in the 16 bits
    // of the model's nutrient numbers.
    std::uint16_t designacion(std::uint16_t numero) const {
        return static_cast<std::uint16_t>(nutriente(numero));
    }

    const CodeIndex insumo;
    const CodeIndex nutriente;
};

void TdmRak::Importar(const fs::path& source) {
    ArchivoFuente = source;
    DBTolvan.database();  // raises, before the source is read, when no database is connected
    // The reader goes with the import, whatever way it ends.
    struct Release {
        std::unique_ptr<readers::TRakImport>& lector;
        ~Release() { lector.reset(); }
    } release{Lector};
    if (TipoOrigen == db::TipoOrigen::Rak)
        Lector = std::make_unique<readers::TRakImport>(ArchivoFuente);
    else
        Lector = std::make_unique<readers::TQuarmel>(ArchivoFuente);
    if (Lector->Error) {
        const std::string& why = Lector->OpenError();
        const char* kind =
            TipoOrigen == db::TipoOrigen::Rak ? "el archivo RAK" : "el directorio de Quarmel";
        throw EImportacion(std::string("No se pudo abrir ") + kind + " \"" +
                           platform::PathToUtf8(ArchivoFuente) + "\"" +
                           (why.empty() ? std::string(".") : ": " + why));
    }
    Lector->Leer();
    Escribir();
}

void TdmRak::Escribir() {
    const readers::TRakImport& lector = LectorDe(Lector);
    // Every model ends its categories with a current one; without it nothing is written.
    const readers::TCategoriaItem& actual = CategoriaActual(lector);
    // Nor into a working database that is not a fresh one.
    for (TableComponent* t : {&tabNut, &tabIns, &tabCat}) {
        t->Open();
        RequireEmpty(*t);
    }
    const Codigos codigos(lector);
    EscribirNutrientes(lector, actual);
    EscribirInsumos(lector, codigos);
    EscribirCabecera(EscribirCategorias(lector, codigos));
}

void TdmRak::EscribirNutrientes(const readers::TRakImport& lector,
                                const readers::TCategoriaItem& actual) {
    // The price and dry-matter designations are source numbers.
    std::int64_t orden = 0;
    for (const auto& nutriente : OrEmpty(lector.Nutrientes)) {
        ++orden;
        const std::int64_t tipo = nutriente.Numero == actual.NutPrecio ? 1
                                  : nutriente.Numero == actual.NutMS   ? 2
                                                                       : 0;
        tabNut.Append({Value{}, Value{nutriente.Nombre}, Value{nutriente.Unidad}, Int(0), Int(tipo),
                       Int(orden)});
    }
}

void TdmRak::EscribirInsumos(const readers::TRakImport& lector, const Codigos& codigos) {
    tabVal.Open();
    std::int64_t codigo = 0;
    for (const auto& insumo : OrEmpty(lector.Insumos)) {
        ++codigo;
        // Signed decimal text; the column keeps two characters ("-1" of -10).
        std::string redondeo = std::to_string(static_cast<int>(insumo.Redondeo));
        redondeo.resize(std::min(redondeo.size(), kRedondeoWidth));
        tabIns.Append({Value{}, Value{insumo.Nombre}, Value{std::move(redondeo)}, Int(0)});
        // Unguarded: a second value for the same nutrient (or two for missing ones, code 0)
        // breaks the key "Ins;Nut" and ends the import.
        for (const auto& valor : OrEmpty(insumo.Valores))
            tabVal.Append({Int(codigo), Int(codigos.nutriente(valor.Numero)), Value{valor.Valor}});
    }
}

TdmRak::CategoriaEscrita TdmRak::EscribirCategorias(const readers::TRakImport& lector,
                                                    const Codigos& codigos) {
    for (TableComponent* t : {&tabMM, &tabMMI, &tabFor, &tabRIN, &tabRNU, &tabEI, &tabEN})
        t->Open();
    CategoriaEscrita actual;
    std::int64_t posicion = 0;
    for (const auto& c : OrEmpty(lector.Categorias)) {
        const CategoriaEscrita cat{posicion + 1, codigos.designacion(c.NutPrecio),
                                   codigos.designacion(c.NutMS)};
        tabCat.Append({Value{}, Value{c.Nombre}, Int(cat.NutMS), Int(cat.NutPrecio), Value{0.0},
                       Int(c.TCO), Int(c.TCO), Int(0), Int(0)});
        EscribirMezclas(c, cat, codigos);
        EscribirListas(c, cat, codigos);
        EscribirReferencias(c, cat, codigos);
        if (posicion == lector.CatActual) actual = cat;
        ++posicion;
    }
    return actual;
}

void TdmRak::EscribirMezclas(const readers::TCategoriaItem& c, const CategoriaEscrita& cat,
                             const Codigos& codigos) {
    for (const auto& mezcla : OrEmpty(c.Mezclas)) {
        tabMM.Append({Value{}, Value{mezcla.Nombre}, Int(cat.Codigo), Int(0)});
        const Value cmm = tabMM.FieldByName("Codigo");
        for (const auto& valor : OrEmpty(mezcla.Valores)) {
            const std::int32_t k = codigos.insumo(valor.Numero);
            if (k == 0) continue;
            Guarded([&] {
                tabMMI.Append({cmm, Int(k), Value{valor.Valor}, Int(kRedManual), Value{true}});
            });
        }
    }
}

Value TdmRak::AgregarLista(const readers::TListaRestrItem& lista, const CategoriaEscrita& cat) {
    tabFor.Append({Value{}, Value{lista.Nombre}, Int(cat.Codigo), Int(cat.NutMS),
                   Int(cat.NutPrecio), Value{0.0}, Int(0), Int(0), Int(0), Int(0)});
    return tabFor.FieldByName("Codigo");
}

void TdmRak::EscribirListas(const readers::TCategoriaItem& c, const CategoriaEscrita& cat,
                            const Codigos& codigos) {
    for (const auto& lista : OrEmpty(c.ListasI)) {
        const Value lr = AgregarLista(lista, cat);
        // A missing ingredient is still restricted, with code 0.
        for (const auto& r : OrEmpty(lista.Restricciones))
            Guarded([&] {
                tabRIN.Append(
                    {lr, Int(codigos.insumo(r.Numero)), Value{r.Minimo}, Value{r.Maximo}});
            });
    }
    for (const auto& lista : OrEmpty(c.ListasN)) {
        const Value lr = AgregarLista(lista, cat);
        for (const auto& r : OrEmpty(lista.Restricciones)) {
            const std::int32_t k = codigos.nutriente(r.Numero);
            if (k == 0) continue;
            // A maximum of 0 means no upper limit: Max stays empty.
            Value max;
            if (r.Maximo != 0) max = r.Maximo;
            Guarded([&] { tabRNU.Append({lr, Int(k), Value{r.Minimo}, max}); });
        }
    }
}

void TdmRak::EscribirReferencias(const readers::TCategoriaItem& c, const CategoriaEscrita& cat,
                                 const Codigos& codigos) {
    for (const auto& ref : OrEmpty(c.RefsI))
        if (const std::int32_t k = codigos.insumo(ref.Numero); k != 0)
            tabEI.Append({Int(cat.Codigo), Int(k)});
    for (const auto& ref : OrEmpty(c.RefsN))
        if (const std::int32_t k = codigos.nutriente(ref.Numero); k != 0)
            tabEN.Append({Int(cat.Codigo), Int(k)});
}

void TdmRak::EscribirCabecera(const CategoriaEscrita& actual) {
    Cabecera.Categoria = static_cast<std::int32_t>(actual.Codigo);
    Cabecera.Autor = kAutor;
    Cabecera.Comentario = CutDefText(kComentario + Formato.formatShortDate(Hoy()));
    Cabecera.Precio = actual.NutPrecio;
    Cabecera.MS = actual.NutMS;
}

}  // namespace vertek::db
