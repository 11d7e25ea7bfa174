// End to end: the bundled RAK sample becomes a TLK file and the Quarmel sample a TLD file
// through the command line; each container is opened as a reader of it would and every
// imported table is compared with what the source's model says, through our store and through
// pxlib.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <variant>

#include "app/AppTestUtil.h"
#include "cli/CliTestUtil.h"
#include "db/DbTestUtil.h"
#include "readers/Quarmel.h"
#include "readers/RakImport.h"
#include "support/RakWriter.h"

// pxlib keeps some allocations past PX_delete; they are the library's, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libpx.so\n"; }

namespace vertek::test {
namespace {

namespace fs = std::filesystem;
using paradox::Value;
using Row = std::vector<Value>;
using Tables = std::map<std::string, std::vector<Row>>;

Value I(std::int64_t v) { return v; }
Value D(double v) { return v; }
Value S(const std::string& v, std::size_t width) { return v.substr(0, width); }
const Value N{};

// The rows the import must produce for a model: codes are 1-based list positions, references
// resolve to the first item with the number, and rows a table's key refuses (a repeated
// mix ingredient or restriction) are dropped.
Tables ExpectedTables(readers::TRakImport& r) {
    Tables t;
    const auto& nuts = *r.Nutrientes;
    const auto& ins = *r.Insumos;
    const auto& cats = *r.Categorias;
    // The lookups return a 0-based position, and a code is that position plus one. An unknown
    // number gives a negative position, as the checks below treat it, and so becomes code 0, which
    // the mix and nutrient-restriction branches skip.
    auto nutCode = [&](std::uint16_t n) { return I(readers::BuscarNutriente(nuts, n) + 1); };
    auto insCode = [&](std::uint16_t n) { return I(readers::BuscarInsumo(ins, n) + 1); };
    // Only the category at CatActual decides the nutrient type. Its price nutrient gets type 1,
    // its dry-matter nutrient gets 2 and every other nutrient gets 0. The price test runs first,
    // so a nutrient that is both ends up as 1.
    const auto& cur = cats[r.CatActual];
    for (int p = 0; p < nuts.Count(); ++p) {
        const int tipo = nuts[p].Numero == cur.NutPrecio ? 1 : nuts[p].Numero == cur.NutMS ? 2 : 0;
        t["Nut.DB"].push_back(
            {I(p + 1), S(nuts[p].Nombre, 25), S(nuts[p].Unidad, 12), I(0), I(tipo), I(p + 1)});
    }
    // Each ingredient's rounding is written as decimal text cut to two characters, so Redondeo 3
    // becomes "3". Its nutrient values become Val rows keyed by the ingredient code and the
    // nutrient code.
    for (int p = 0; p < ins.Count(); ++p) {
        t["Ins.DB"].push_back(
            {I(p + 1), S(ins[p].Nombre, 25), S(std::to_string(int(ins[p].Redondeo)), 2), I(0)});
        if (ins[p].Valores)
            for (const auto& v : *ins[p].Valores)
                t["Val.DB"].push_back({I(p + 1), nutCode(v.Numero), D(v.Valor)});
    }
    // mm and lr keep counting across categories, so mix and list codes are numbered over the whole
    // model rather than restarting in each category. The sets remember (owner, code) pairs already
    // emitted, so a repeat is dropped the way the table key would refuse it.
    std::int64_t mm = 0, lr = 0;
    std::set<std::pair<std::int64_t, std::int64_t>> mmi, rin, rnu;
    for (int c = 0; c < cats.Count(); ++c) {
        const auto& cat = cats[c];
        // The category's dry-matter and price codes are computed once. The LR rows of all its
        // lists reuse them.
        const Value ms = nutCode(cat.NutMS), precio = nutCode(cat.NutPrecio);
        t["Cat.DB"].push_back(
            {I(c + 1), S(cat.Nombre, 25), ms, precio, D(0), I(cat.TCO), I(cat.TCO), I(0), I(0)});
        if (cat.Mezclas)
            for (const auto& m : *cat.Mezclas) {
                t["MM.db"].push_back({I(++mm), S(m.Nombre, 30), I(c + 1), I(0), N});
                if (m.Valores)
                    for (const auto& v : *m.Valores) {
                        // A mix ingredient with an unknown number (code 0) is skipped. When a
                        // number repeats in the same mix, only its first value is kept.
                        const auto k = std::get<std::int64_t>(insCode(v.Numero));
                        if (k != 0 && mmi.insert({mm, k}).second)
                            t["MMI.db"].push_back({I(mm), I(k), D(v.Valor), I(-4), Value{true}});
                    }
            }
        // The same routine serves ingredient lists and nutrient lists. Both kinds share the lr
        // counter and the LR table, and every list gets its LR row even when it has no
        // restrictions.
        auto listas = [&](const readers::TListaRestrList* ls, bool ingredientes) {
            if (!ls) return;
            for (const auto& l : *ls) {
                t["LR.db"].push_back({I(++lr), S(l.Nombre, 40), I(c + 1), ms, precio, D(0), I(0),
                                      I(0), I(0), I(0), N, N});
                if (!l.Restricciones) continue;
                for (const auto& x : *l.Restricciones) {
                    if (ingredientes) {
                        const auto k = std::get<std::int64_t>(insCode(x.Numero));
                        if (rin.insert({lr, k}).second)
                            t["RIn.DB"].push_back({I(lr), I(k), D(x.Minimo), D(x.Maximo)});
                    } else {
                        const auto k = std::get<std::int64_t>(nutCode(x.Numero));
                        if (k != 0 && rnu.insert({lr, k}).second)
                            t["RNu.DB"].push_back(
                                {I(lr), I(k), D(x.Minimo), x.Maximo == 0 ? N : D(x.Maximo)});
                    }
                }
            }
        };
        listas(cat.ListasI.get(), true);
        listas(cat.ListasN.get(), false);
        // References whose number matches no ingredient or nutrient produce no row at all, unlike
        // mix values, which are filtered by code.
        if (cat.RefsI)
            for (const auto& x : *cat.RefsI)
                if (readers::BuscarInsumo(ins, x.Numero) >= 0)
                    t["EI.db"].push_back({I(c + 1), insCode(x.Numero)});
        if (cat.RefsN)
            for (const auto& x : *cat.RefsN)
                if (readers::BuscarNutriente(nuts, x.Numero) >= 0)
                    t["EN.db"].push_back({I(c + 1), nutCode(x.Numero)});
    }
    return t;
}

// Both sides are sorted before comparing, so the import's row order does not matter.
std::vector<Row> Sorted(std::vector<Row> rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
}

// A store value as pxlib gives it back (nulls of 8-byte numbers read as 0 there).
PxValue AsPx(const Value& v, paradox::FieldType type) {
    // Null numbers and timestamps read back as 0.0 through pxlib, and every other null reads back
    // as an empty value. Bools compare as longs of 0 or 1, and dates compare as pxlib day numbers.
    if (paradox::isNull(v))
        return type == paradox::FieldType::Number || type == paradox::FieldType::Timestamp
                   ? PxValue{0.0}
                   : PxValue{};
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    if (auto* i = std::get_if<std::int64_t>(&v)) return static_cast<long>(*i);
    if (auto* d = std::get_if<double>(&v)) return *d;
    if (auto* b = std::get_if<bool>(&v)) return static_cast<long>(*b);
    if (auto* d = std::get_if<paradox::Date>(&v)) return pxDay(*d);
    // A timestamp value is the only case left after the checks above. The import is never expected
    // to write one, so reaching this line fails the test.
    ADD_FAILURE() << "a timestamp in an imported container";
    return {};
}

// Every table of `dir` read by our store equals its pxlib reading, and every .PX fits.
void ExpectPxlibAgrees(const fs::path& dir, const fs::path& scratch) {
    int tables = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        // Tables are picked by a case-insensitive ".db" extension, so "MM.db" and "Nut.DB" both
        // count.
        if (lower(e.path().extension().string()) != ".db") continue;
        ++tables;
        SCOPED_TRACE(e.path().filename().string());
        const StoreView store = readWithStore(dir, e.path().stem().string());
        const PxValues px = readPxlibValues(e.path(), scratch);
        // Google Test evaluates the streamed message only when the expectation fails, so front()
        // is reached only when there is at least one error.
        EXPECT_TRUE(px.errors.empty()) << px.errors.front();
        std::vector<std::vector<PxValue>> ours;
        for (const auto& row : store.rows) {
            std::vector<PxValue> r;
            for (std::size_t i = 0; i < row.size(); ++i)
                r.push_back(AsPx(row[i], store.fields[i].type));
            ours.push_back(r);
        }
        auto theirs = px.rows;
        std::sort(ours.begin(), ours.end());
        std::sort(theirs.begin(), theirs.end());
        EXPECT_EQ(ours, theirs);
        // The primary index is checked only when a .PX file exists beside the table. The name is
        // matched without regard to case.
        const fs::path pxFile = findFileNoCase(dir, e.path().stem().string() + ".PX");
        if (!pxFile.empty()) {
            const auto errors = checkPrimaryIndexWithPxlib(e.path(), pxFile, scratch);
            EXPECT_TRUE(errors.empty()) << errors.front();
        }
    }
    // The container must hold exactly 21 tables, including those the expected model left empty.
    EXPECT_EQ(tables, 21);
}

class ImportContent : public AppTest {
protected:
    void ExpectContainerHoldsModel(const fs::path& container, readers::TRakImport& reader,
                                   bool viaPxlib) {
        // Leer fills the reader's lists, and ExpectedTables dereferences them, so it must run
        // first.
        reader.Leer();
        const Tables expected = ExpectedTables(reader);
        const fs::path dir = tmp_ / "opened";
        extractContainer(container, dir);
        ASSERT_TRUE(fs::is_regular_file(dir / "DB.def"));
        // Only tables with at least one expected row are compared here. Tables left empty by the
        // model are covered only by the pxlib pass.
        for (const auto& [table, rows] : expected) {
            SCOPED_TRACE(table);
            EXPECT_EQ(Sorted(readWithStore(dir, table).rows), Sorted(rows));
        }
        // The four base tables must have expected rows. Otherwise an empty model would make the
        // comparison above pass with nothing checked.
        for (const char* table : {"Nut.DB", "Ins.DB", "Val.DB", "Cat.DB"})
            EXPECT_TRUE(expected.count(table)) << table;
        if (viaPxlib) ExpectPxlibAgrees(dir, tmp_.path());
        // The extraction folder is removed so each call starts from an empty "opened" folder.
        fs::remove_all(dir);
    }
};

TEST_F(ImportContent, RakSampleBecomesATlkFileHoldingItsModel) {
    const fs::path source = files() / "lecheria.rak";
    // The sample is copied next to the other test files so that the import writes its container
    // beside it.
    fs::copy_file(fs::path(VERTEK_SOURCE_DIR) / "examples" / "lecheria.rak", source);
    // With no --kind, a RAK import produces a TLK container named after the source.
    const CliResult r = runCli({"import", "rak", source.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Archivo importado correctamente.\n");
    expectNothingLeft();
    readers::TRakImport reader(source);
    ExpectContainerHoldsModel(files() / "lecheria.TLK", reader, true);
}

TEST_F(ImportContent, QuarmelSampleBecomesATldFileHoldingItsModel) {
    const fs::path source = files() / "quarmel";
    fs::copy(fs::path(VERTEK_SOURCE_DIR) / "examples" / "quarmel", source);
    // Quarmel sources are a directory copied whole; --kind tld asks for a TLD container.
    const CliResult r = runCli({"import", "quarmel", source.string(), "--kind", "tld"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    expectNothingLeft();
    readers::TQuarmel reader(source);
    ExpectContainerHoldsModel(files() / "quarmel.TLD", reader, true);
}

TEST_F(ImportContent, GeneratedRakSourcesHoldTheirModelThroughOurStore) {
    // The writer's sample has two categories, mixes and both kinds of lists.
    const fs::path source = files() / "muestra.rak";
    WriteRak(SampleRak()).Save(source);
    ASSERT_EQ(runCli({"import", "rak", source.string(), "--kind", "tld"}).exitCode, 0);
    readers::TRakImport reader(source);
    // Only our store is consulted for the generated source, and the pxlib comparison is skipped.
    ExpectContainerHoldsModel(files() / "muestra.TLD", reader, false);
}

}  // namespace
}  // namespace vertek::test
