/*
 * Declares every table of a working database and creates them, with their seed rows, in a
 * directory. schemaTables builds one static list of declarations (file name, fields, indexes) on
 * first call; findTableDecl looks a declaration up by name, and CreateTable writes one empty table
 * from it. CreateTables walks the list in order, creating each table and seeding TN, TI and LOTES
 * right after they are made. NUTCLA goes to CreateNUTCLA, which creates and seeds it and then
 * calls SeedTI, which adds rows only to an empty TI. Each helper opens its own paradox::Database
 * on the path and closes its table before returning.
 */
#include "db/Schema.h"

#include <array>
#include <ctime>
#include <string>

#include "platform/Cp1252.h"
#include "platform/Locale.h"

namespace vertek::db {

namespace {

using paradox::FieldDef;
using paradox::FieldType;
using paradox::IndexDef;
using paradox::Value;

// Passed as the required flag of FieldDef, for fields that must hold a value in every row.
constexpr bool kRequired = true;

// A non-text field: its size stays 0, and it is optional unless `required` is passed.
FieldDef field(std::string_view name, FieldType type, bool required = false) {
    return FieldDef{std::string(name), type, 0, required};
}

// A text column of `size` characters; never required.
FieldDef alpha(std::string_view name, int size) {
    return FieldDef{std::string(name), FieldType::Alpha, size, false};
}

// Index fields are written as in a declaration: names separated by ';'.
std::vector<std::string> splitFields(std::string_view list) {
    std::vector<std::string> out;
    // Cuts at each ';': "Cat;Nombre" gives {"Cat", "Nombre"}, an empty list gives no names, and a
    // trailing ';' adds none because the loop stops once the rest is empty; "A;;B" gives an empty
    // middle name.
    while (!list.empty()) {
        const auto cut = list.find(';');
        out.emplace_back(list.substr(0, cut));
        if (cut == std::string_view::npos) break;
        list.remove_prefix(cut + 1);
    }
    return out;
}

// The primary index has no name and is always unique.
IndexDef primary(std::string_view fields) {
    return IndexDef{"", splitFields(fields), paradox::ixPrimary | paradox::ixUnique};
}

// Options default to 0; callers add flags such as descending or case-insensitive.
IndexDef secondary(std::string_view name, std::string_view fields, unsigned options = 0) {
    return IndexDef{std::string(name), splitFields(fields), options};
}

constexpr auto Auto = FieldType::AutoInc;
constexpr auto Long = FieldType::Long;
constexpr auto Short = FieldType::Short;
constexpr auto Number = FieldType::Number;
constexpr auto Logical = FieldType::Logical;
constexpr auto Date = FieldType::Date;
constexpr auto Timestamp = FieldType::Timestamp;

// CreateTables compares declaration names with these by exact string equality, so the list must
// use these same spellings.
constexpr std::string_view kTN = "TN.db";
constexpr std::string_view kTI = "TI.db";
constexpr std::string_view kLOTES = "LOTES.db";
constexpr std::string_view kNUTCLA = "NUTCLA.db";

// Seed texts, written here in UTF-8 and stored in the tables as Windows-1252.
struct TipoNutriente {
    int codigo;
    std::string_view tipo;
};
constexpr std::array<TipoNutriente, 7> kTiposNutriente{{
    {0, "Nutriente"},
    {1, "Precio"},
    {2, "Materia Seca"},
    {3, "Energía"},
    {4, "Proteína"},
    {5, "Vitaminas"},
    {6, "Minerales"},
}};

constexpr std::array<std::string_view, 6> kTiposInsumo{
    "Forraje", "Proteico", "Energético", "Graso", "Vit y Mineral.", "Otros",
};

constexpr std::string_view kLoteGenerico = "Genérico";

// Every slot starts tied to nutrient 1.
constexpr std::int64_t kNutclaIdNut = 1;
// One NUTCLA row per name, appended in this order.
constexpr std::array<std::string_view, 12> kNutrientesClave{
    "Materia Seca",
    "Precio",
    "Energía Neta de Lactación",
    "Proteina cruda",
    "Calcio",
    "Fósforo",
    "Fibra Detergente Neutra",
    "Magnesio",
    "Potasio",
    "Sodio",
    "Cloro",
    "Balance electrolítico",
};

// Seed texts are written in UTF-8 in this source and stored in the tables converted to
// Windows-1252.
Value text(std::string_view utf8) { return platform::utf8ToCp1252(utf8); }

// The stem drops a last ".db" when sameNameUtf8 matches it, so "MMI" and "MMI.db" both compare as
// "MMI"; a name shorter than three characters keeps its whole text.
bool sameTableName(std::string_view a, std::string_view b) {
    auto stem = [](std::string_view s) {
        if (s.size() >= 3 && platform::sameNameUtf8(s.substr(s.size() - 3), ".db"))
            s.remove_suffix(3);
        return s;
    };
    return platform::sameNameUtf8(stem(a), stem(b));
}

// One row: a null Codigo, so the counter gives it the next value; an empty Precio; and the given
// date.
void seedLotes(const std::filesystem::path& Path, paradox::Date date) {
    paradox::Database db(Path);
    paradox::Table lotes(db, std::string(kLOTES));
    lotes.open();
    lotes.appendRecord({std::monostate{}, text(kLoteGenerico), std::monostate{}, date});
    lotes.close();
}

}  // namespace

// Built once on first call and kept for the whole program, so the returned reference and pointers
// into it stay valid. The order is the creation order: TI.db comes before NUTCLA.db, so when
// CreateNUTCLA seeds TI the table already exists and already holds its rows.
const std::vector<TableDecl>& schemaTables() {
    static const std::vector<TableDecl> tables{
        {"Val.DB",
         {field("Ins", Long), field("Nut", Long), field("Valor", Number)},
         {primary("Ins;Nut"), secondary("Nut", "Nut")}},
        {"Ins.DB",
         {field("Codigo", Auto), alpha("Nombre", 25), alpha("Redondeo", 2), field("ItId", Long)},
         {primary("Codigo"), secondary("Nombre", "Nombre")}},
        {"Nut.DB",
         {field("Codigo", Auto), alpha("Nombre", 25), alpha("Unidad", 12), field("ItId", Long),
          field("Tipo", Long), field("Orden", Long)},
         {primary("Codigo"), secondary("Nombre", "Nombre"), secondary("Orden", "Orden")}},
        {"LR.db",
         {field("Codigo", Auto), alpha("Nombre", 40), field("Cat", Long), field("MS", Long),
          field("Precio", Long), field("Cons", Number), field("TCO", Short), field("DefMS", Short),
          field("DefPx", Short), field("DefCon", Short), field("Ultima", Timestamp),
          field("Valor", Number)},
         {primary("Codigo"), secondary("Cat", "Cat"), secondary("Nombre", "Nombre"),
          secondary("CatNom", "Cat;Nombre")}},
        {"Cat.DB",
         {field("Codigo", Auto), alpha("Nombre", 25), field("MS", Long), field("Precio", Long),
          field("Cons", Number), field("TCO", Short), field("EnMS", Short), field("UsaCon", Short),
          field("UsaRel", Short)},
         {primary("Codigo"), secondary("Nombre", "Nombre")}},
        {"RRN.db",
         {field("LR", Long, kRequired), field("Codigo", Long, kRequired),
          field("MinN1", Number, kRequired), field("MinN2", Number), field("MaxN1", Number),
          field("MaxN2", Number)},
         {primary("LR;Codigo")}},
        {"RIn.DB",
         {field("LR", Long, kRequired), field("CNI", Long, kRequired), field("Min", Number),
          field("Max", Number)},
         {primary("LR;CNI")}},
        {"RNu.DB",
         {field("LR", Long, kRequired), field("CNI", Long, kRequired), field("Min", Number),
          field("Max", Number)},
         {primary("LR;CNI")}},
        {"Rel.DB",
         {field("Codigo", Auto), alpha("Nombre", 25), field("Nut1", Long, kRequired),
          field("Nut2", Long, kRequired)},
         {primary("Codigo"), secondary("Nombre", "Nombre")}},
        {"EN.db", {field("Cat", Long), field("CNI", Long)}, {}},
        {"MM.db",
         {field("Codigo", Auto), alpha("Nombre", 30), field("Cat", Long), field("EnMS", Long),
          field("MS", Long)},
         {primary("Codigo"), secondary("PorCat", "Cat", paradox::ixCaseInsensitive),
          secondary("Nombre", "Nombre"), secondary("CatNom", "Cat;Nombre")}},
        {"MMI.db",
         {field("CMM", Long), field("CIns", Long), field("Valor", Number), field("Red", Short),
          field("DefRed", Logical)},
         {primary("CMM;CIns"),
          secondary("PorValor", "Valor;CMM", paradox::ixDescending | paradox::ixCaseInsensitive)}},
        {"EI.db", {field("Cat", Long), field("CNI", Long)}, {}},
        {std::string_view(kTN), {field("Codigo", Long), alpha("Tipo", 12)}, {primary("Codigo")}},
        {std::string_view(kTI),
         {field("Codigo", Auto), alpha("Nombre", 15)},
         {primary("Codigo"), secondary("Nombre", "Nombre")}},
        {"RCI.db",
         {field("LR", Long, kRequired), field("Ins", Long, kRequired), field("Min", Number),
          field("Max", Number), field("TCO", Logical, kRequired)},
         {primary("LR;Ins")}},
        {"ER.db", {field("Cat", Long), field("Cod", Long)}, {primary("Cat;Cod")}},
        {"DETDIE.db",
         {field("Die", Long), field("Ins", Long), field("Valor", Number)},
         {primary("Die;Ins")}},
        {"DIETAS.db",
         {field("Codigo", Auto), alpha("Nombre", 30), field("Fecha", Date), field("Cant", Number),
          field("LoteId", Long)},
         {primary("Codigo"), secondary("Nombre", "Nombre"), secondary("LoteId", "LoteId")}},
        {std::string_view(kLOTES),
         {field("Codigo", Auto), alpha("Nombre", 30), field("Precio", Long), field("Fecha", Date)},
         {primary("Codigo"), secondary("Nombre", "Nombre")}},
        {std::string_view(kNUTCLA),
         {field("Codigo", Auto), alpha("Nombre", 25), field("IdNut", Long)},
         {primary("Codigo"), secondary("Nombre", "Nombre")}},
    };
    return tables;
}

// A linear search of the list; nullptr when no declaration matches. CreateNUTCLA dereferences the
// result unchecked, relying on kNUTCLA being in the list.
const TableDecl* findTableDecl(std::string_view tableName) {
    for (const auto& t : schemaTables())
        if (sameTableName(t.fileName, tableName)) return &t;
    return nullptr;
}

// The table gets exactly the declaration's fields and indexes; no rows are written here.
void CreateTable(const std::filesystem::path& Path, const TableDecl& decl) {
    paradox::Database db(Path);
    paradox::Table table(db, std::string(decl.fileName));
    table.fieldDefs = decl.fields;
    table.indexDefs = decl.indexes;
    table.createTable();
}

// tm_year counts from 1900 and tm_mon from 0, hence the +1900 and the +1; tm_mday is already
// 1-based.
paradox::Date LocalToday() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    platform::ToLocalTime(now, local);
    return paradox::Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

// lotesDate becomes the Fecha of the single LOTES row.
void CreateTables(const std::filesystem::path& Path, paradox::Date lotesDate) {
    for (const auto& decl : schemaTables()) {
        // NUTCLA is not passed to CreateTable here, because CreateNUTCLA creates it itself; doing
        // both would create it twice.
        if (decl.fileName == kNUTCLA) {
            CreateNUTCLA(Path);  // creates and seeds it, then finds TI.db already filled
            continue;
        }
        CreateTable(Path, decl);
        if (decl.fileName == kTN)
            SeedTN(Path);
        else if (decl.fileName == kTI)
            SeedTI(Path);
        else if (decl.fileName == kLOTES)
            seedLotes(Path, lotesDate);
    }
}

// Appends only to an empty table, so calling it again adds nothing. Codigo is a Long rather than a
// counter, so the codes 0 to 6 are written explicitly.
void SeedTN(const std::filesystem::path& Path) {
    paradox::Database db(Path);
    paradox::Table tn(db, std::string(kTN));
    tn.open();
    if (tn.recordCount() == 0)
        for (const auto& t : kTiposNutriente)
            tn.appendRecord({std::int64_t{t.codigo}, text(t.tipo)});
    tn.close();
}

// Also only on an empty table; Codigo is a counter, so each null first value gets the next code.
void SeedTI(const std::filesystem::path& Path) {
    paradox::Database db(Path);
    paradox::Table ti(db, std::string(kTI));
    ti.open();
    if (ti.recordCount() == 0)
        for (const auto nombre : kTiposInsumo) ti.appendRecord({std::monostate{}, text(nombre)});
    ti.close();
}

// Seeds without checking the row count, so it relies on the table having just been created.
void CreateNUTCLA(const std::filesystem::path& Path) {
    CreateTable(Path, *findTableDecl(kNUTCLA));
    {
        paradox::Database db(Path);
        paradox::Table nutcla(db, std::string(kNUTCLA));
        nutcla.open();
        for (const auto nombre : kNutrientesClave)
            nutcla.appendRecord({std::monostate{}, text(nombre), kNutclaIdNut});
        nutcla.close();
    }
    // Adds rows only when TI is still empty, so after CreateTables has seeded TI this call adds
    // nothing.
    SeedTI(Path);
}

}  // namespace vertek::db
