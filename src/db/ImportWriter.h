#pragma once
// The import data module: reads one source (a RAK file or a Quarmel data directory) with the
// matching reader and writes its model into the working database that DBTolvan is connected
// to, then fills the header the driver copies into the container's description.
//
// Preconditions: DBTolvan is connected to a freshly created working database (CreateTables),
// so the tables with a counter start empty and the n-th row appended to Nut, Ins or Cat gets
// the code n. The writer relies on that and writes those codes (1-based list positions)
// without reading them back; only the codes of MM and LR rows are read back. A table with a
// counter that already holds rows ends the import before anything is appended to it.
//
// Rows are appended through the store's normal path (key checks, required fields) and stay in
// memory until the tables are flushed (DBTolvan.flushTables() or close()). The table
// components stay open after Importar; closing DBTolvan closes them.
//
// Failures: Importar raises. A source that cannot be opened ends it before anything is
// written (EImportacion naming the source); a reader error or a failed unguarded row (for
// example a second value for the same nutrient of one ingredient: key "Ins;Nut") ends it where
// it happens, with the rows appended so far left in the tables and Cabecera unchanged. Rows of
// MMI, RIn and RNu are guarded: a failing one is dropped and the import goes on. The reader is
// released on every path.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/DBDefRecord.h"
#include "paradox/Connection.h"
#include "paradox/Paradox.h"
#include "platform/Error.h"
#include "platform/Locale.h"
#include "readers/RakImport.h"

namespace vertek::db {

// An import the writer refuses before anything is written: the source could not be opened,
// its model has no current category, or the working database is not a fresh one (Nut, Ins or
// Cat already hold rows).
class EImportacion : public vertek::Error {
public:
    using vertek::Error::Error;
};

// A table component of the data module: a table of the connection's directory, seen through a
// fixed list of its fields (the dataset fields). Rows are appended by dataset field position;
// the table's other fields stay empty. Texts longer than their column are cut to it.
class TableComponent {
public:
    // `campos` empty: every field of the table, in table order.
    TableComponent(paradox::Connection& database, std::string tableName,
                   std::vector<std::string> campos = {});
    TableComponent(const TableComponent&) = delete;
    TableComponent& operator=(const TableComponent&) = delete;

    // Opens the table in the directory the connection is connected to (nothing when it is
    // open there already). Raises paradox::EngineError when the connection is closed, the
    // table is missing, or a dataset field is not in it.
    void Open();
    void Close();
    bool Active() const;

    const std::string& TableName() const { return tableName_; }
    // The dataset fields, in dataset order (the table's fields once opened when none given).
    const std::vector<std::string>& Campos() const { return campos_; }

    // Appends a row; values[i] goes to dataset field i, missing trailing values and nulls stay
    // empty, a null counter gets the next value. The row becomes the current row. Raises
    // paradox::EngineError like paradox::Table::appendRecord; nothing is stored then.
    void Append(std::initializer_list<paradox::Value> values);

    // A field of the current row.
    paradox::Value FieldByName(std::string_view name) const;
    std::int64_t RecordCount() const;

    // The open table. Raises paradox::EngineError while closed.
    paradox::Table& Table() const;

private:
    paradox::Connection& database_;
    std::string tableName_;
    std::vector<std::string> campos_;
    bool allFields_;
    std::unique_ptr<paradox::Table> table_;
    const paradox::Database* openedOn_ = nullptr;
    std::vector<std::size_t> fieldNos_;  // table field number of each dataset field
    std::vector<int> widths_;            // column width of an Alpha dataset field, else 0
    std::vector<paradox::Value> row_;    // reused for every append
};

// Source kinds of an import.
enum class TipoOrigen : std::int32_t { Rak = 0, Quarmel = 1 };

class TdmRak {
public:
    TdmRak();
    ~TdmRak();
    TdmRak(const TdmRak&) = delete;
    TdmRak& operator=(const TdmRak&) = delete;

    // The database component "Tolvan". Declared before the tables, which refer to it.
    paradox::Connection DBTolvan{"Tolvan"};

    TableComponent tabNut;  // Nut.DB: Codigo, Nombre, Unidad, ItId, Tipo, Orden
    TableComponent tabIns;  // Ins.DB: Codigo, Nombre, Redondeo, ItId
    TableComponent tabVal;  // Val.DB: every field
    TableComponent tabCat;  // Cat.DB: every field
    TableComponent tabMM;   // MM.db: Codigo, Nombre, Cat, EnMS (MS stays empty)
    TableComponent tabMMI;  // MMI: CMM, CIns, Valor, Red, DefRed
    TableComponent tabFor;  // LR: Codigo .. DefCon (Ultima and Valor stay empty)
    TableComponent tabRIN;  // RIn.DB: LR, CNI, Min, Max
    TableComponent tabRNU;  // RNu.DB: LR, CNI, Min, Max
    TableComponent tabEI;   // EI.db: every field
    TableComponent tabEN;   // EN.db: every field

    // The reader of the import in progress; empty between imports.
    std::unique_ptr<readers::TRakImport> Lector;
    // Header of the last import: Categoria, Autor, Comentario, Precio and MS are written.
    TDBDef Cabecera;
    // Source kind of the next import.
    db::TipoOrigen TipoOrigen = db::TipoOrigen::Rak;
    // The source of the import in progress (or of the last one).
    std::filesystem::path ArchivoFuente;

    // The date the header's comment carries: today's local date unless set.
    std::function<std::chrono::year_month_day()> Hoy = platform::localToday;
    // The short date format of that comment.
    platform::Locale Formato = platform::Locale::system();

    // Reads `source` with the reader of TipoOrigen and writes it (Escribir). The reader is
    // released before returning, also on failure.
    void Importar(const std::filesystem::path& source);

    // Writes the model of Lector, which has been read: nutrients, ingredients, categories,
    // then the header. Raises EImportacion, before writing, when the model has no category at
    // CatActual or Nut, Ins or Cat already hold rows. The model is only read.
    void Escribir();

private:
    // The codes of the source's ingredient and nutrient numbers (defined with the writer).
    class Codigos;

    // A category as written to Cat: its code and the codes of its price and dry-matter
    // nutrients. The restriction lists of the category repeat the two designations, and the
    // header takes those of the current category.
    struct CategoriaEscrita {
        std::int64_t Codigo = 0;
        std::uint16_t NutPrecio = 0;
        std::uint16_t NutMS = 0;
    };

    // The phases Escribir runs, in this order, once the tables Nut, Ins and Cat are open and
    // found empty. Each opens the other tables it writes.
    void EscribirNutrientes(const readers::TRakImport& lector,
                            const readers::TCategoriaItem& actual);
    void EscribirInsumos(const readers::TRakImport& lector, const Codigos& codigos);
    // Returns the current category as written.
    CategoriaEscrita EscribirCategorias(const readers::TRakImport& lector, const Codigos& codigos);
    void EscribirCabecera(const CategoriaEscrita& actual);

    // The rows below one category of EscribirCategorias.
    void EscribirMezclas(const readers::TCategoriaItem& c, const CategoriaEscrita& cat,
                         const Codigos& codigos);
    void EscribirListas(const readers::TCategoriaItem& c, const CategoriaEscrita& cat,
                        const Codigos& codigos);
    void EscribirReferencias(const readers::TCategoriaItem& c, const CategoriaEscrita& cat,
                             const Codigos& codigos);
    // Appends a restriction list of `cat` to LR and returns the code it got.
    paradox::Value AgregarLista(const readers::TListaRestrItem& lista, const CategoriaEscrita& cat);
};

}  // namespace vertek::db
