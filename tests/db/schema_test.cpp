/*
 * Tests db::CreateTables and the helpers around it by building a new database in a temporary
 * directory and checking its files against a schema written out by hand in kExpected. The
 * NewDatabase fixture creates that database once per suite and records the local date just before
 * and just after, so a seed date can be checked. Its tests only read the shared directory, or copy
 * it before writing. When pxlib is available, each table is also read through pxlib as a second
 * reader, and seed rows are compared as pxlib returns them. Each SchemaOps test gets its own empty
 * directory for re-creation, seeding, missing tables, keys and required fields.
 */
#include "db/Schema.h"

#include <gtest/gtest.h>

#include <ctime>
#include <sstream>

#if VERTEK_HAVE_PXLIB
#include "db/DbTestUtil.h"
#else
#include "db/DbTestFiles.h"
#endif
#include "support/TempDir.h"

// pxlib 0.6.8 keeps a few small allocations of an opened primary index that PX_delete never
// frees; they are its leaks, not ours, so the leak checker of sanitizer builds skips them.
#if VERTEK_HAVE_PXLIB
extern "C" const char* __lsan_default_suppressions() { return "leak:libpx.so\n"; }
#endif

namespace vertek::test {
namespace {

using paradox::Value;

// The schema written out independently of the declarations in src/db, in the compact form of
// describe(): fields "Name:Type[size][!]", indexes "*Fields" (primary) or
// "Name=Fields[/desc][/ci]".
struct ExpectedTable {
    // File name as created; the directory listing and schemaTables() are compared with these names
    // exactly, case included.
    const char* file;
    // Space-separated field descriptions, split by words() for comparison with describeAll of the
    // fields read back.
    const char* fields;
    // Compared as sorted lists, so their order here does not matter; a primary entry's key width
    // is its count of ';' plus one.
    std::vector<std::string> indexes;
};

// Entries follow the creation order of schemaTables(), which the first test checks: 21 tables, 19
// of them keyed and 18 secondary indexes in all.
const std::vector<ExpectedTable> kExpected{
    {"Val.DB", "Ins:I Nut:I Valor:N", {"*Ins;Nut", "Nut=Nut"}},
    {"Ins.DB", "Codigo:+ Nombre:A25 Redondeo:A2 ItId:I", {"*Codigo", "Nombre=Nombre"}},
    {"Nut.DB",
     "Codigo:+ Nombre:A25 Unidad:A12 ItId:I Tipo:I Orden:I",
     {"*Codigo", "Nombre=Nombre", "Orden=Orden"}},
    {"LR.db",
     "Codigo:+ Nombre:A40 Cat:I MS:I Precio:I Cons:N TCO:S DefMS:S DefPx:S DefCon:S Ultima:@ "
     "Valor:N",
     {"*Codigo", "Cat=Cat", "Nombre=Nombre", "CatNom=Cat;Nombre"}},
    {"Cat.DB",
     "Codigo:+ Nombre:A25 MS:I Precio:I Cons:N TCO:S EnMS:S UsaCon:S UsaRel:S",
     {"*Codigo", "Nombre=Nombre"}},
    {"RRN.db", "LR:I! Codigo:I! MinN1:N! MinN2:N MaxN1:N MaxN2:N", {"*LR;Codigo"}},
    {"RIn.DB", "LR:I! CNI:I! Min:N Max:N", {"*LR;CNI"}},
    {"RNu.DB", "LR:I! CNI:I! Min:N Max:N", {"*LR;CNI"}},
    {"Rel.DB", "Codigo:+ Nombre:A25 Nut1:I! Nut2:I!", {"*Codigo", "Nombre=Nombre"}},
    {"EN.db", "Cat:I CNI:I", {}},
    {"MM.db",
     "Codigo:+ Nombre:A30 Cat:I EnMS:I MS:I",
     {"*Codigo", "PorCat=Cat/ci", "Nombre=Nombre", "CatNom=Cat;Nombre"}},
    {"MMI.db", "CMM:I CIns:I Valor:N Red:S DefRed:L", {"*CMM;CIns", "PorValor=Valor;CMM/desc/ci"}},
    {"EI.db", "Cat:I CNI:I", {}},
    {"TN.db", "Codigo:I Tipo:A12", {"*Codigo"}},
    {"TI.db", "Codigo:+ Nombre:A15", {"*Codigo", "Nombre=Nombre"}},
    {"RCI.db", "LR:I! Ins:I! Min:N Max:N TCO:L!", {"*LR;Ins"}},
    {"ER.db", "Cat:I Cod:I", {"*Cat;Cod"}},
    {"DETDIE.db", "Die:I Ins:I Valor:N", {"*Die;Ins"}},
    {"DIETAS.db",
     "Codigo:+ Nombre:A30 Fecha:D Cant:N LoteId:I",
     {"*Codigo", "Nombre=Nombre", "LoteId=LoteId"}},
    {"LOTES.db", "Codigo:+ Nombre:A30 Precio:I Fecha:D", {"*Codigo", "Nombre=Nombre"}},
    {"NUTCLA.db", "Codigo:+ Nombre:A25 IdNut:I", {"*Codigo", "Nombre=Nombre"}},
};

#if VERTEK_HAVE_PXLIB
// Splits on any run of whitespace, so repeated spaces give no empty words.
std::vector<std::string> words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}
#endif

// Undoes the offsets of struct tm (years counted from 1900, months from 0); localtime_s and
// localtime_r take their two arguments in opposite order, hence the two branches.
paradox::Date localToday() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

#if VERTEK_HAVE_PXLIB
// Seed rows as pxlib reads them: Windows-1252 bytes (octal escapes: \351 e-acute, \355
// i-acute, \363 o-acute), integers as long.
using PxRow = std::vector<PxValue>;
// Integers are long because pxlib reads them as long, so these rows compare equal to what
// readPxlibValues returns.
PxRow tn(long c, const char* t) { return {c, std::string(t)}; }

// Expected TN.db contents: seven rows with codes 0 to 6.
const std::vector<PxRow> kTNRows{
    tn(0, "Nutriente"),   tn(1, "Precio"),    tn(2, "Materia Seca"), tn(3, "Energ\355a"),
    tn(4, "Prote\355na"), tn(5, "Vitaminas"), tn(6, "Minerales"),
};
// Expected TI.db contents: six rows coded 1 to 6, so the next TI code handed out is 7.
const std::vector<PxRow> kTIRows{
    tn(1, "Forraje"), tn(2, "Proteico"),       tn(3, "Energ\351tico"),
    tn(4, "Graso"),   tn(5, "Vit y Mineral."), tn(6, "Otros"),
};
// The twelve NUTCLA.db names in row order; SeedRowsReadInPxlib numbers them 1 to 12.
const std::vector<const char*> kNutclaNames{
    "Materia Seca",
    "Precio",
    "Energ\355a Neta de Lactaci\363n",
    "Proteina cruda",
    "Calcio",
    "F\363sforo",
    "Fibra Detergente Neutra",
    "Magnesio",
    "Potasio",
    "Sodio",
    "Cloro",
    "Balance electrol\355tico",
};
#endif  // VERTEK_HAVE_PXLIB

// One database is shared by every test of the suite; a test that appends rows works on a copy, so
// the shared files stay as CreateTables left them.
class NewDatabase : public ::testing::Test {
protected:
    // before_ and after_ bracket the call, so a date stamped during creation equals one of them
    // even if midnight passes in between.
    static void SetUpTestSuite() {
        dir_ = new TempDir("vertek-schema");
        before_ = localToday();
        db::CreateTables(dir_->path(), before_);
        after_ = localToday();
    }
    // Deleting the TempDir is what removes the directory at the end of the suite.
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static const fs::path& dir() { return dir_->path(); }

    // Created in SetUpTestSuite and deleted in TearDownTestSuite; null outside the suite.
    static TempDir* dir_;
    static paradox::Date before_, after_;
};
TempDir* NewDatabase::dir_ = nullptr;
paradox::Date NewDatabase::before_, NewDatabase::after_;

TEST_F(NewDatabase, HoldsExactlyTheTwentyOneTablesUnderTheirCreatedNames) {
    std::vector<std::string> tables, expected;
    // Any case of the .db extension counts, while index and .VAL files are left out; the names
    // themselves are compared with case.
    for (const auto& e : fs::directory_iterator(dir()))
        if (lower(e.path().extension().string()) == ".db")
            tables.push_back(e.path().filename().string());
    for (const auto& t : kExpected) expected.push_back(t.file);
    // Sorting both sides makes the check independent of the order the directory is listed in.
    EXPECT_EQ(sorted(tables), sorted(expected));

    std::vector<std::string> declared;
    for (const auto& d : db::schemaTables()) declared.emplace_back(d.fileName);
    // Compared unsorted, because here the order of declaration matters.
    EXPECT_EQ(declared, expected) << "creation order";
}

#if VERTEK_HAVE_PXLIB
TEST_F(NewDatabase, EveryTableReadsInPxlibWithItsFieldsAndKey) {
    TempDir scratch("vertek-pxlib");
    for (const auto& e : kExpected) {
        SCOPED_TRACE(e.file);
        // findFileNoCase gives an empty path when no file matches, which the assertion turns into
        // a failure for this table.
        const fs::path file = findFileNoCase(dir(), e.file);
        ASSERT_FALSE(file.empty());
        const PxValues px = readPxlibValues(file, scratch.path());
        EXPECT_TRUE(px.errors.empty()) << px.errors.front();

        // Field names, pxlib type codes and sizes against the expected declaration.
        std::vector<PxField> expectedFields;
        // The store's own reading sets what pxlib must match, after describeAll has been checked
        // against kExpected; pxFieldOf maps each field to pxlib's name, type code and size.
        const auto storeFields = readWithStore(dir(), e.file).fields;
        for (const auto& f : storeFields) expectedFields.push_back(pxFieldOf(f));
        EXPECT_EQ(describeAll(storeFields), words(e.fields)) << "as the store reads it back";
        EXPECT_EQ(px.fields, expectedFields) << "as pxlib reads it";

        // For example "*Ins;Nut" has one ';' and so 2 key fields; a table with no '*' entry, such
        // as EN.db, expects 0.
        int keyFields = 0;
        for (const auto& ix : e.indexes)
            if (ix[0] == '*')
                keyFields = static_cast<int>(std::count(ix.begin(), ix.end(), ';')) + 1;
        EXPECT_EQ(px.primaryKeyFields, keyFields);

        // Only keyed tables have a .PX file, looked up by the table's stem.
        if (keyFields > 0) {
            const fs::path pxFile = findFileNoCase(dir(), fs::path(e.file).stem().string() + ".PX");
            ASSERT_FALSE(pxFile.empty()) << "primary index file";
            const auto errors = checkPrimaryIndexWithPxlib(file, pxFile, scratch.path());
            EXPECT_TRUE(errors.empty()) << errors.front();
        }
    }
}
#endif  // VERTEK_HAVE_PXLIB

// Every table and all its files are level 5 (file version 0x0B), the lowest level that holds
// the schema's types; MMI alone needs level 7 (0x0C) for its descending index "PorValor". The
// five tables with required fields have a .VAL at their table's level.
TEST_F(NewDatabase, EveryTableIsLevel5ExceptMMIWithItsDescendingIndex) {
    std::vector<std::string> vals;
    int files = 0;
    // Each file of the directory comes with its level, indexes and .VAL files included.
    for (const auto& [name, level] : fileLevels(dir())) {
        SCOPED_TRACE(name);
        const std::string stem = lower(fs::path(name).stem().string());
        EXPECT_EQ(level, stem == "mmi" ? 0x0C : 0x0B);
        if (lower(fs::path(name).extension().string()) == ".val") vals.push_back(stem);
        ++files;
    }
    // 21 + 19 + 36 + 5 = 81 files: each secondary index is counted as two files.
    EXPECT_EQ(files, 21 + 19 + 2 * 18 + 5);  // tables, primary indexes, index pairs, .VAL
    EXPECT_EQ(sorted(vals), sorted({"rci", "rel", "rin", "rnu", "rrn"}));
}

TEST_F(NewDatabase, IndexesReadBackWithTheirFieldsAndOptions) {
    for (const auto& e : kExpected) {
        SCOPED_TRACE(e.file);
        // Both sides sorted: the store may list indexes in another order than kExpected.
        EXPECT_EQ(sorted(describeAll(readWithStore(dir(), e.file).indexes)), sorted(e.indexes));
    }
}

#if VERTEK_HAVE_PXLIB
TEST_F(NewDatabase, SeedRowsReadInPxlib) {
    TempDir scratch("vertek-pxlib");
    auto rowsOf = [&](const char* table) {
        return readPxlibValues(findFileNoCase(dir(), table), scratch.path()).rows;
    };
    for (const auto& e : kExpected) {
        const std::string name = e.file;
        // These four tables are seeded at creation; every other table must be empty.
        if (name == "TN.db" || name == "TI.db" || name == "LOTES.db" || name == "NUTCLA.db")
            continue;
        EXPECT_TRUE(rowsOf(e.file).empty()) << name << " starts empty";
    }

    EXPECT_EQ(rowsOf("TN.db"), kTNRows);
    EXPECT_EQ(rowsOf("TI.db"), kTIRows);

    std::vector<PxRow> nutcla;
    long codigo = 0;
    // Codes come from ++codigo, so 1 to 12 in the order of kNutclaNames, each with a third column
    // of 1.
    for (const char* n : kNutclaNames) nutcla.push_back({++codigo, std::string(n), 1L});
    EXPECT_EQ(rowsOf("NUTCLA.db"), nutcla);

    const auto lotes = rowsOf("LOTES.db");
    ASSERT_EQ(lotes.size(), 1u);
    EXPECT_EQ(lotes[0][0], PxValue(1L));
    EXPECT_EQ(lotes[0][1], PxValue(std::string("Gen\351rico")));
    EXPECT_EQ(lotes[0][2], PxValue()) << "Precio stays empty";
    // std::get throws std::bad_variant_access if Fecha holds anything but a long, which would fail
    // the test.
    const long day = std::get<long>(lotes[0][3]);
    // pxDay converts a date to pxlib's day number; either bracketing date is accepted.
    EXPECT_TRUE(day == pxDay(before_) || day == pxDay(after_)) << "Fecha is the creation date";
}
#endif  // VERTEK_HAVE_PXLIB

TEST_F(NewDatabase, AutoIncrementCountersContinueAfterTheSeedRows) {
    // Through the store: a reopened table hands out the next code after its seed rows.
    TempDir copy("vertek-schema-copy");
    // Copied so the appends below leave the shared suite database unchanged.
    for (const auto& e : fs::directory_iterator(dir()))
        fs::copy_file(e.path(), copy / e.path().filename());
    paradox::Database db(copy.path());
    struct Case {
        const char* table;
        std::int64_t next;
    };
    // Each expected code is one past the seed rows: TI has 6, NUTCLA 12, LOTES 1, and Nut starts
    // empty, so it gives 1.
    for (const Case c : {Case{"TI", 7}, Case{"NUTCLA", 13}, Case{"LOTES", 2}, Case{"Nut", 1}}) {
        SCOPED_TRACE(c.table);
        paradox::Table t(db, c.table);
        t.open();
        // The monostate leaves Codigo to the store's counter; only the first two columns are
        // given.
        t.appendRecord({std::monostate{}, std::string("X")});
        EXPECT_EQ(t.field("Codigo"), Value(c.next));
        t.close();
    }
}

// ---- operations on an existing directory -------------------------------------------------

class SchemaOps : public ::testing::Test {
protected:
    // A new empty directory for each test, removed with the fixture.
    TempDir dir{"vertek-schema-ops"};
    // Reads the table back through the store on every call, so it counts what is on disk.
    std::size_t rows(const char* table) { return readWithStore(dir.path(), table).rows.size(); }
    // Opens the table for a single record and closes it, so each append is finished before the
    // next read.
    void append(const char* table, const std::vector<Value>& values) {
        paradox::Database db(dir.path());
        paradox::Table t(db, table);
        t.open();
        t.appendRecord(values);
        t.close();
    }
};

TEST_F(SchemaOps, CreateTablesAgainReplacesEveryTable) {
    db::CreateTables(dir.path(), kLotesDate);
    append("Nut.DB", {std::monostate{}, std::string("Calcio"), std::string("%")});
    append("TI.db", {std::monostate{}, std::string("Extra")});
    append("NUTCLA.db", {std::monostate{}, std::string("Extra"), std::int64_t{9}});

    // After the second call the counts equal the seed counts again: Nut 0, TN 7, TI 6, LOTES 1 and
    // NUTCLA 12.
    db::CreateTables(dir.path(), kLotesDate);
    EXPECT_EQ(rows("Nut.DB"), 0u);
    EXPECT_EQ(rows("TN.db"), 7u);
    EXPECT_EQ(rows("TI.db"), 6u);
    EXPECT_EQ(rows("LOTES.db"), 1u);
    EXPECT_EQ(rows("NUTCLA.db"), 12u);
    // The last TI row is seed row 6, not row 7 as the earlier append had made it.
    EXPECT_EQ(readWithStore(dir.path(), "TI.db").rows.back()[0], Value(std::int64_t{6}))
        << "counters restart in a replaced table";
}

// Only TI and TN exist here, each with one row of its own before seeding.
TEST_F(SchemaOps, SeedingLeavesATableWithRowsAlone) {
    db::CreateTable(dir.path(), *db::findTableDecl("TI"));
    db::CreateTable(dir.path(), *db::findTableDecl("TN"));
    append("TI.db", {std::monostate{}, std::string("Propio")});
    append("TN.db", {std::int64_t{7}, std::string("Propio")});

    db::SeedTI(dir.path());
    db::SeedTN(dir.path());
    // Seeding found rows and added none, so each table keeps its single row.
    EXPECT_EQ(rows("TI.db"), 1u);
    EXPECT_EQ(rows("TN.db"), 1u);
}

TEST_F(SchemaOps, CreateNUTCLAReplacesUserRowsAndFillsAnEmptyTI) {
    db::CreateTable(dir.path(), *db::findTableDecl("TI"));
    // The first call makes NUTCLA.db and also seeds the empty TI.db.
    db::CreateNUTCLA(dir.path());
    append("NUTCLA.db", {std::monostate{}, std::string("Propio"), std::int64_t{4}});
    // 12 seed rows plus the one appended.
    EXPECT_EQ(rows("NUTCLA.db"), 13u);

    // A second call replaces the user's row and renumbers from 1, while TI, now holding rows,
    // keeps its 6.
    db::CreateNUTCLA(dir.path());
    const auto nutcla = readWithStore(dir.path(), "nutcla");
    ASSERT_EQ(nutcla.rows.size(), 12u);
    EXPECT_EQ(nutcla.rows.front()[0], Value(std::int64_t{1}));
    EXPECT_EQ(nutcla.rows.back()[0], Value(std::int64_t{12}));
    EXPECT_EQ(rows("TI.db"), 6u);
}

TEST_F(SchemaOps, MissingTablesRaise) {
    EXPECT_THROW(db::SeedTN(dir.path()), paradox::EngineError);
    EXPECT_THROW(db::SeedTI(dir.path()), paradox::EngineError);
    // CreateNUTCLA needs TI.db for its last step; NUTCLA.db itself is made before that.
    EXPECT_THROW(db::CreateNUTCLA(dir.path()), paradox::EngineError);
    // The call threw, yet NUTCLA.db was already made with its 12 rows.
    EXPECT_EQ(rows("NUTCLA.db"), 12u);
    // A directory path that does not exist makes CreateTables throw as well.
    EXPECT_THROW(db::CreateTables(dir / "no" / "such" / "dir", kLotesDate), paradox::EngineError);
}

TEST_F(SchemaOps, KeysAndRequiredFieldsAsDeclared) {
    db::CreateTables(dir.path(), kLotesDate);
    // Unkeyed tables take duplicates.
    append("EN.db", {std::int64_t{1}, std::int64_t{2}});
    append("EN.db", {std::int64_t{1}, std::int64_t{2}});
    EXPECT_EQ(rows("EN.db"), 2u);

    // The one valid row, keyed (1, 2).
    append("RIn.DB", {std::int64_t{1}, std::int64_t{2}, 0.5});
    struct Case {
        const char* why;
        std::vector<Value> row;
    };
    // One duplicate key and two rows lacking a required field: LR null in the second, CNI not
    // given in the third.
    for (const auto& c :
         {Case{"duplicate key", {std::int64_t{1}, std::int64_t{2}, 9.0}},
          Case{"no LR", {std::monostate{}, std::int64_t{3}}}, Case{"no CNI", {std::int64_t{4}}}}) {
        SCOPED_TRACE(c.why);
        EXPECT_THROW(append("RIn.DB", c.row), paradox::EngineError);
    }
    const auto rin = readWithStore(dir.path(), "RIn.DB").rows;
    ASSERT_EQ(rin.size(), 1u);
    // The rejected duplicate did not overwrite the stored row: Min is still 0.5, not 9.0.
    EXPECT_EQ(rin[0][2], Value(0.5));
}

TEST(SchemaDecl, FindsTablesWithoutRegardToCaseOrExtension) {
    // Any case, with or without the extension, finds the same declaration.
    for (const char* name : {"Nut.DB", "NUT.db", "NUT", "nut"}) {
        const auto* decl = db::findTableDecl(name);
        ASSERT_NE(decl, nullptr) << name;
        EXPECT_EQ(decl->fileName, "Nut.DB");
    }
    // A prefix of a name and a doubled extension do not match.
    EXPECT_EQ(db::findTableDecl("Nu"), nullptr);
    EXPECT_EQ(db::findTableDecl("Nut.DB.DB"), nullptr);
}

}  // namespace
}  // namespace vertek::test
