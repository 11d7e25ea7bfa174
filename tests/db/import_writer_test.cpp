#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#if VERTEK_HAVE_PXLIB
#include "db/DbTestUtil.h"
#else
#include "db/DbTestFiles.h"
#endif
#include "db/ImportWriter.h"
#include "db/Schema.h"
#include "readers/Quarmel.h"
#include "support/QuarmelWriter.h"
#include "support/RakWriter.h"
#include "support/TempDir.h"

namespace vertek::test {
namespace {

namespace fs = std::filesystem;
using db::TdmRak;
using paradox::Value;
using Rows = std::vector<std::vector<Value>>;

Value I(std::int64_t v) { return Value{v}; }
Value D(double v) { return Value{v}; }
Value S(std::string v) { return Value{std::move(v)}; }
const Value N{};  // empty field

// A reader that holds a model built in the test instead of reading a source.
struct ModelReader : readers::TRakImport {
    explicit ModelReader(RakContent&& c) {
        Nutrientes = std::make_unique<readers::TNutrienteList>(std::move(c.Nutrientes));
        Insumos = std::make_unique<readers::TInsumoList>(std::move(c.Insumos));
        Categorias = std::make_unique<readers::TCategoriaList>(std::move(c.Categorias));
        if (!Categorias->Empty()) {
            NutPrecio = (*Categorias)[0].NutPrecio;
            NutMS = (*Categorias)[0].NutMS;
        }
    }
};

class ImportWriterTest : public ::testing::Test {
protected:
    TempDir dir{"vertek-writer"};
    fs::path work = dir / "work";
    TdmRak dm;

    void SetUp() override { Connect(work); }

    void Connect(const fs::path& target) {
        fs::create_directories(target);
        db::CreateTables(target, kLotesDate);
        dm.DBTolvan.setPath(target);
        dm.DBTolvan.open();
        using namespace std::chrono;
        dm.Hoy = [] { return year_month_day{year{2026}, month{3}, day{5}}; };
        dm.Formato.shortDateFormat = "%d/%m/%Y";
    }

    fs::path SaveRak(const RakContent& content, const std::string& name = "origen.rak") {
        const fs::path path = dir / name;
        WriteRak(content).Save(path);
        return path;
    }

    // The rows of a table as the store reads them back from the files after a flush.
    Rows Table(const std::string& name) {
        dm.DBTolvan.flushTables();
        return readWithStore(work, name).rows;
    }
};

// Nutrients numbered 7 and 9; the first category prices with 9 and takes 7 as dry matter.
TEST_F(ImportWriterTest, MarksPriceAndDryMatterAndFillsTheHeader) {
    RakContent c;
    AddNutriente(c.Nutrientes, "Materia seca", "%", 7);
    AddNutriente(c.Nutrientes, "Precio", "$/kg", 9);
    AddCategoria(c.Categorias, "Vacas", 1, 9, 7, 0);
    dm.Importar(SaveRak(c));

    EXPECT_EQ(Table("Nut.DB"), (Rows{{I(1), S("Materia seca"), S("%"), I(0), I(2), I(1)},
                                     {I(2), S("Precio"), S("$/kg"), I(0), I(1), I(2)}}));
    EXPECT_EQ(Table("Cat.DB"),
              (Rows{{I(1), S("Vacas"), I(1), I(2), D(0), I(0), I(0), I(0), I(0)}}));
    EXPECT_EQ(dm.Cabecera.Precio, 2);
    EXPECT_EQ(dm.Cabecera.MS, 1);
    EXPECT_EQ(dm.Cabecera.Categoria, 1);
    EXPECT_EQ(dm.Cabecera.Autor, "Fennox Vertek - ");
    EXPECT_EQ(dm.Cabecera.Comentario, "Importado el 05/03/2026");
    EXPECT_EQ(dm.ArchivoFuente, dir / "origen.rak");
    EXPECT_EQ(dm.Lector, nullptr);
}

// Every table the writer fills, from one model holding each special case: references to
// missing numbers, repeated rows in guarded tables, a maximum of 0, texts longer than their
// columns, rounding codes of one and two digits.
TEST_F(ImportWriterTest, WritesEveryRowOfARichModel) {
    const std::string catName(40, 'C');
    const std::string mixName(35, 'M');
    const std::string listName(45, 'L');
    RakContent c;
    AddNutriente(c.Nutrientes, "Prot", "%", 1);
    AddNutriente(c.Nutrientes, "MS", "%", 2);
    AddNutriente(c.Nutrientes, "Precio", "$", 3);
    AddInsumo(c.Insumos, "A", -1, 10, {{1, 12.5}, {2, 88}, {99, 3}});
    AddInsumo(c.Insumos, "B", -10, 20, {{1, 40}});
    AddInsumo(c.Insumos, "C", 5, 30);

    auto& vacas = AddCategoria(c.Categorias, catName, 1, 3, 2, 1);
    AddMezcla(vacas, mixName, {{10, 0.5}, {20, 0.25}, {10, 0.75}, {77, 1}});
    AddLista(*vacas.ListasI, "LI", 1, {{10, 0, 1}, {55, 0.125, 0.25}, {10, 2, 3}});
    AddLista(*vacas.ListasN, listName, 2, {{1, 0.5, 0}, {2, 0.25, 0.5}, {44, 1, 2}, {1, 3, 4}});
    AddRefs(*vacas.RefsI, {10, 99, 30});
    AddRefs(*vacas.RefsN, {1, 3, 88});

    auto& secas = AddCategoria(c.Categorias, "Secas", 2, 3, 99, 0);
    AddMezcla(secas, "M2", {{30, 2}});
    AddLista(*secas.ListasN, "L2", 3, {{3, 1, 2}});
    dm.Importar(SaveRak(c));

    EXPECT_EQ(Table("Nut.DB"), (Rows{{I(1), S("Prot"), S("%"), I(0), I(0), I(1)},
                                     {I(2), S("MS"), S("%"), I(0), I(2), I(2)},
                                     {I(3), S("Precio"), S("$"), I(0), I(1), I(3)}}));
    EXPECT_EQ(Table("Ins.DB"), (Rows{{I(1), S("A"), S("-1"), I(0)},
                                     {I(2), S("B"), S("-1"), I(0)},
                                     {I(3), S("C"), S("5"), I(0)}}));
    // Key order Ins;Nut: the value of the missing nutrient 99 is kept with Nut 0.
    EXPECT_EQ(
        Table("Val.DB"),
        (Rows{
            {I(1), I(0), D(3)}, {I(1), I(1), D(12.5)}, {I(1), I(2), D(88)}, {I(2), I(1), D(40)}}));
    EXPECT_EQ(Table("Cat.DB"),
              (Rows{{I(1), S(catName.substr(0, 25)), I(2), I(3), D(0), I(1), I(1), I(0), I(0)},
                    {I(2), S("Secas"), I(0), I(3), D(0), I(0), I(0), I(0), I(0)}}));
    EXPECT_EQ(Table("MM.db"), (Rows{{I(1), S(mixName.substr(0, 30)), I(1), I(0), N},
                                    {I(2), S("M2"), I(2), I(0), N}}));
    // The repeated ingredient 10 of the first mix is dropped, the missing 77 skipped.
    EXPECT_EQ(Table("MMI.db"), (Rows{{I(1), I(1), D(0.5), I(-4), Value{true}},
                                     {I(1), I(2), D(0.25), I(-4), Value{true}},
                                     {I(2), I(3), D(2), I(-4), Value{true}}}));
    EXPECT_EQ(Table("LR.db"),
              (Rows{{I(1), S("ILI"), I(1), I(2), I(3), D(0), I(0), I(0), I(0), I(0), N, N},
                    {I(2), S(("N" + listName).substr(0, 40)), I(1), I(2), I(3), D(0), I(0), I(0),
                     I(0), I(0), N, N},
                    {I(3), S("NL2"), I(2), I(0), I(3), D(0), I(0), I(0), I(0), I(0), N, N}}));
    // A missing ingredient is restricted with code 0; the repeated 10 is dropped.
    EXPECT_EQ(Table("RIn.DB"), (Rows{{I(1), I(0), D(0.125), D(0.25)}, {I(1), I(1), D(0), D(1)}}));
    // Maximum 0 leaves Max empty; the missing 44 is skipped and the repeated 1 dropped.
    EXPECT_EQ(
        Table("RNu.DB"),
        (Rows{{I(2), I(1), D(0.5), N}, {I(2), I(2), D(0.25), D(0.5)}, {I(3), I(3), D(1), D(2)}}));
    EXPECT_EQ(Table("EI.db"), (Rows{{I(1), I(1)}, {I(1), I(3)}}));
    EXPECT_EQ(Table("EN.db"), (Rows{{I(1), I(1)}, {I(1), I(3)}}));
    EXPECT_EQ(dm.Cabecera.Precio, 3);
    EXPECT_EQ(dm.Cabecera.MS, 2);
    EXPECT_EQ(dm.Cabecera.Categoria, 1);

#if VERTEK_HAVE_PXLIB
    // The same files as an independent reader sees them.
    dm.DBTolvan.close();
    for (const char* table : {"Nut.DB", "MMI.db", "LR.db"}) {
        const PxValues px = readPxlibValues(findFileNoCase(work, table), dir.path());
        EXPECT_TRUE(px.errors.empty()) << table;
        EXPECT_EQ(px.rows.size(), readWithStore(work, table).rows.size()) << table;
    }
    const PxValues nut = readPxlibValues(findFileNoCase(work, "Nut.DB"), dir.path());
    ASSERT_EQ(nut.rows.size(), 3u);
    EXPECT_EQ(nut.rows[2],
              (std::vector<PxValue>{3L, std::string("Precio"), std::string("$"), 0L, 1L, 3L}));
    const PxValues lr = readPxlibValues(findFileNoCase(work, "LR.db"), dir.path());
    EXPECT_EQ(lr.rows[0][1], PxValue{std::string("ILI")});
    EXPECT_EQ(lr.rows[0][3], PxValue{2L});
#endif
}

// First match wins for repeated numbers, and positions past 255 are codes like any other.
TEST_F(ImportWriterTest, ResolvesNumbersToTheFirstItemOfLongLists) {
    RakContent c;
    AddNutriente(c.Nutrientes, "N4", "", 4);
    AddNutriente(c.Nutrientes, "otro N4", "", 4);
    for (int i = 1; i <= 300; ++i)
        AddInsumo(c.Insumos, "I" + std::to_string(i), 0, static_cast<std::uint16_t>(i));
    AddInsumo(c.Insumos, "otro 256", 0, 256);
    auto& cat = AddCategoria(c.Categorias, "C", 0, 4, 0, 0);
    AddMezcla(cat, "M", {{256, 1}});
    AddLista(*cat.ListasI, "L", 0, {{256, 1, 2}});
    AddRefs(*cat.RefsI, {256});
    AddRefs(*cat.RefsN, {4});
    dm.Importar(SaveRak(c));

    EXPECT_EQ(Table("MMI.db"), (Rows{{I(1), I(256), D(1), I(-4), Value{true}}}));
    EXPECT_EQ(Table("RIn.DB"), (Rows{{I(1), I(256), D(1), D(2)}}));
    EXPECT_EQ(Table("EI.db"), (Rows{{I(1), I(256)}}));
    EXPECT_EQ(Table("EN.db"), (Rows{{I(1), I(1)}}));
    EXPECT_EQ(Table("Ins.DB").size(), 301u);
    // Both nutrients carry the price number; each is marked as the price.
    EXPECT_EQ(Table("Nut.DB")[1][4], I(1));
    EXPECT_EQ(dm.Cabecera.Precio, 1);
}

// Two categories with one mix each: mix codes are read back from MM.
TEST_F(ImportWriterTest, MixesOfLaterCategoriesUseTheirOwnCodes) {
    RakContent c;
    AddInsumo(c.Insumos, "A", 0, 1);
    AddMezcla(AddCategoria(c.Categorias, "C1", 0, 0, 0, 0), "M1", {{1, 1}});
    AddMezcla(AddCategoria(c.Categorias, "C2", 0, 0, 0, 0), "M2", {{1, 2}});
    dm.Importar(SaveRak(c));
    EXPECT_EQ(Table("MMI.db"), (Rows{{I(1), I(1), D(1), I(-4), Value{true}},
                                     {I(2), I(1), D(2), I(-4), Value{true}}}));
    EXPECT_EQ(Table("MM.db"),
              (Rows{{I(1), S("M1"), I(1), I(0), N}, {I(2), S("M2"), I(2), I(0), N}}));
}

// An unguarded row that breaks a key ends the import with the store's message; what was
// appended stays, the header is not written and the reader is released.
TEST_F(ImportWriterTest, RepeatedValueOfAnIngredientEndsTheImport) {
    struct Case {
        const char* what;
        std::uint16_t first, second;
    };
    for (const Case& k : {Case{"same nutrient", 1, 1}, Case{"two missing nutrients", 98, 99}}) {
        SCOPED_TRACE(k.what);
        TempDir scratch("vertek-writer-case");
        dm.DBTolvan.close();
        work = scratch / "work";
        Connect(work);
        RakContent c = MinimalRak();
        AddNutriente(c.Nutrientes, "N", "", 1);
        AddInsumo(c.Insumos, "A", 0, 1, {{k.first, 1}, {k.second, 2}});
        dm.Cabecera = db::TDBDef{};
        try {
            dm.Importar(SaveRak(c));
            ADD_FAILURE() << "no error";
        } catch (const paradox::EngineError& e) {
            EXPECT_STREQ(e.what(), "Key violation in table Val.DB.");
        }
        EXPECT_EQ(dm.Lector, nullptr);
        EXPECT_EQ(dm.Cabecera, db::TDBDef{});
        EXPECT_EQ(Table("Ins.DB").size(), 1u);
        EXPECT_EQ(Table("Val.DB").size(), 1u);
        EXPECT_TRUE(Table("Cat.DB").empty());
        dm.DBTolvan.close();
    }
}

TEST_F(ImportWriterTest, SourceThatCannotBeReadWritesNothing) {
    const fs::path missing = dir / "no-existe.rak";
    try {
        dm.Importar(missing);
        ADD_FAILURE() << "no error";
    } catch (const db::EImportacion& e) {
        EXPECT_NE(std::string(e.what()).find(missing.string()), std::string::npos) << e.what();
    }
    EXPECT_EQ(dm.Lector, nullptr);

    // A damaged file fails in the reader, with the reader's message.
    RakContent c = SampleRak();
    RakImage image = WriteRak(c);
    image.SetTag("Insumos", 0, 0x1234);
    image.Save(dir / "roto.rak");
    try {
        dm.Importar(dir / "roto.rak");
        ADD_FAILURE() << "no error";
    } catch (const readers::ERakFormat& e) {
        EXPECT_STREQ(e.what(), "Error al leer archivo RAK - Insumos");
    }
    EXPECT_EQ(dm.Lector, nullptr);
    EXPECT_TRUE(Table("Nut.DB").empty());

    // Without a connected database the source is not even opened.
    TdmRak unconnected;
    EXPECT_THROW(unconnected.Importar(dir / "roto.rak"), paradox::EngineError);
    EXPECT_EQ(unconnected.Lector, nullptr);
}

// A model without a current category, and a working database that is not a fresh one, end
// the import before anything is appended.
TEST_F(ImportWriterTest, RefusesAModelWithoutCategoryAndAUsedDatabase) {
    RakContent sin;
    AddNutriente(sin.Nutrientes, "N", "", 1);
    dm.Lector = std::make_unique<ModelReader>(std::move(sin));
    EXPECT_THROW(dm.Escribir(), db::EImportacion);
    EXPECT_TRUE(Table("Nut.DB").empty());

    // A fresh database has no ingredient yet: with one in Ins, Nut gets no row either.
    dm.tabIns.Open();
    dm.tabIns.Append({N, S("ya estaba")});
    EXPECT_THROW(dm.Importar(SaveRak(SampleRak())), db::EImportacion);
    EXPECT_TRUE(Table("Nut.DB").empty());
    EXPECT_EQ(Table("Ins.DB").size(), 1u);
}

// The header takes the codes of the current category, which need not be the first one; the
// model is only read, so its numbers and its current position stay as the reader left them.
TEST_F(ImportWriterTest, HeaderTakesTheCurrentCategoryAndTheModelStaysAsRead) {
    RakContent c;
    AddNutriente(c.Nutrientes, "MS", "%", 7);
    AddNutriente(c.Nutrientes, "Precio", "$", 9);
    AddNutriente(c.Nutrientes, "Otro", "", 4);
    AddCategoria(c.Categorias, "Vacas", 1, 9, 7, 0);
    AddCategoria(c.Categorias, "Secas", 2, 4, 9, 0);
    auto reader = std::make_unique<ModelReader>(std::move(c));
    reader->CatActual = 1;
    const readers::TRakImport& model = *reader;
    dm.Lector = std::move(reader);
    dm.Escribir();

    EXPECT_EQ(dm.Cabecera.Categoria, 2);
    EXPECT_EQ(dm.Cabecera.Precio, 3);
    EXPECT_EQ(dm.Cabecera.MS, 2);
    EXPECT_EQ(Table("Cat.DB"),
              (Rows{{I(1), S("Vacas"), I(1), I(2), D(0), I(0), I(0), I(0), I(0)},
                    {I(2), S("Secas"), I(2), I(3), D(0), I(0), I(0), I(0), I(0)}}));
    EXPECT_EQ(model.CatActual, 1);
    EXPECT_EQ(model.NutPrecio, 9);  // ModelReader takes the first category's numbers
    EXPECT_EQ((*model.Categorias)[0].NutPrecio, 9);
    EXPECT_EQ((*model.Categorias)[1].NutPrecio, 4);
    EXPECT_EQ((*model.Categorias)[1].NutMS, 9);
}

TEST_F(ImportWriterTest, CommentKeepsFiftyCharacters) {
    dm.Formato.shortDateFormat = "%Y-%m-%d and a long literal tail past the limit";
    dm.Lector = std::make_unique<ModelReader>(MinimalRak());
    dm.Escribir();
    EXPECT_EQ(dm.Cabecera.Comentario, "Importado el 2026-03-05 and a long literal tail pa");
}

TEST_F(ImportWriterTest, QuarmelDirectoryGivesOneCategorySelectingEverything) {
    for (const bool withFeeds : {true, false}) {
        SCOPED_TRACE(withFeeds ? "with FEED.DAT" : "without FEED.DAT");
        TempDir scratch("vertek-writer-quarmel");
        dm.DBTolvan.close();
        work = scratch / "work";
        Connect(work);
        QuarmelWriter q;
        q.addNutrient("Precio", "$");
        q.addNutrient("Materia seca", "%");
        q.addNutrient("Calcio", "%");
        q.addFeed("Maiz", '0', {{2, 0.25}, {3, 88}});
        q.addFeed("Heno", '0', {{4, 1.5}});
        if (!withFeeds) q.omitFeedFile();
        q.addList({"NLIST1", "Lactancia", {{4, 0.5, 0}}, {}});
        q.finish(scratch / "quarmel");
        dm.TipoOrigen = db::TipoOrigen::Quarmel;
        dm.Importar(scratch / "quarmel");

        EXPECT_EQ(Table("Cat.DB"), (Rows{{I(1), S(readers::TQuarmel::kNombreCategoria), I(2), I(1),
                                          D(0), I(0), I(0), I(0), I(0)}}));
        EXPECT_EQ(Table("EN.db"), (Rows{{I(1), I(1)}, {I(1), I(2)}, {I(1), I(3)}}));
        EXPECT_EQ(Table("EI.db"), withFeeds ? (Rows{{I(1), I(1)}, {I(1), I(2)}}) : Rows{});
        EXPECT_EQ(Table("Val.DB").size(), withFeeds ? 3u : 0u);
        EXPECT_EQ(Table("RNu.DB"), (Rows{{I(1), I(3), D(0.5), N}}));
        EXPECT_EQ(dm.Cabecera.Precio, 1);
        EXPECT_EQ(dm.Cabecera.MS, 2);
        dm.DBTolvan.close();
    }
}

// One import per working database, the connection closed and moved in between (as for several
// RAK files): the tables follow the connection.
TEST_F(ImportWriterTest, TablesFollowTheConnectionToTheNextDatabase) {
    RakContent a = SampleRak();
    dm.Importar(SaveRak(a, "a.rak"));
    dm.DBTolvan.close();
    const fs::path first = work;

    work = dir / "work2";
    Connect(work);
    RakContent b;
    AddNutriente(b.Nutrientes, "Solo", "", 1);
    AddCategoria(b.Categorias, "B", 0, 0, 0, 0);
    dm.Importar(SaveRak(b, "b.rak"));
    EXPECT_EQ(Table("Nut.DB"), (Rows{{I(1), S("Solo"), N, I(0), I(0), I(1)}}));
    EXPECT_EQ(readWithStore(first, "Nut.DB").rows.size(), 3u);
}

#if VERTEK_HAVE_PXLIB
// The bundled samples import whole, and every written table reads back through pxlib.
TEST(ImportWriterSamples, SamplesImportAndReadBackThroughPxlib) {
    struct Sample {
        const char* path;
        std::int32_t tipo;
    };
    for (const Sample& s : {Sample{"examples/lecheria.rak", 0}, Sample{"examples/quarmel", 1}}) {
        SCOPED_TRACE(s.path);
        const fs::path source = fs::path(VERTEK_SOURCE_DIR) / s.path;
        std::unique_ptr<readers::TRakImport> model;
        if (s.tipo == 0)
            model = std::make_unique<readers::TRakImport>(source);
        else
            model = std::make_unique<readers::TQuarmel>(source);
        model->Leer();
        std::size_t values = 0, mixes = 0, lists = 0;
        for (const auto& i : *model->Insumos)
            values += static_cast<std::size_t>(i.Valores->Count());
        for (const auto& c : *model->Categorias) {
            mixes += static_cast<std::size_t>(c.Mezclas->Count());
            lists += static_cast<std::size_t>(c.ListasI->Count() + c.ListasN->Count());
        }

        TempDir dir("vertek-writer-sample");
        db::CreateTables(dir.path(), kLotesDate);
        TdmRak dm;
        dm.DBTolvan.setPath(dir.path());
        dm.DBTolvan.open();
        dm.TipoOrigen = s.tipo == 0 ? db::TipoOrigen::Rak : db::TipoOrigen::Quarmel;
        dm.Importar(source);
        dm.DBTolvan.close();

        const std::vector<std::pair<const char*, std::size_t>> expected{
            {"Nut.DB", model->Nutrientes->Count()},
            {"Ins.DB", model->Insumos->Count()},
            {"Val.DB", values},
            {"Cat.DB", model->Categorias->Count()},
            {"MM.db", mixes},
            {"LR.db", lists}};
        for (const auto& [table, rows] : expected) {
            const PxValues px = readPxlibValues(findFileNoCase(dir.path(), table), dir.path());
            EXPECT_TRUE(px.errors.empty()) << table;
            EXPECT_EQ(px.rows.size(), rows) << table;
        }
        for (const char* table : {"MMI.db", "RIn.DB", "RNu.DB", "EI.db", "EN.db"}) {
            const PxValues px = readPxlibValues(findFileNoCase(dir.path(), table), dir.path());
            EXPECT_TRUE(px.errors.empty()) << table;
            EXPECT_EQ(px.rows.size(), readWithStore(dir.path(), table).rows.size()) << table;
        }
        EXPECT_FALSE(readWithStore(dir.path(), "EN.db").rows.empty());
    }
}
#endif

}  // namespace
}  // namespace vertek::test
