/*
 * Tests db::UpgradeSchema and its single steps on databases laid out as older program versions
 * wrote them. makeOlderDatabase builds such a layout: it creates the current tables, re-creates
 * LR, MM and Nut from declarations with some fields and indexes removed, deletes NUTCLA and adds a
 * few rows. copyOlderDatabase builds that layout once in a static template and copies it into each
 * test's directory. The tests check which steps a stored version selects, that rows survive the
 * rewrite, that file levels are kept, that current tables stay untouched, and how missing tables
 * and directories are handled.
 */
#include "db/Upgrade.h"

#include <gtest/gtest.h>

#if VERTEK_HAVE_PXLIB
#include "db/DbTestUtil.h"
#else
#include "db/DbTestFiles.h"
#endif
#include "db/Schema.h"
#include "paradox/TableFiles.h"
#include "platform/DbVersion.h"
#include "support/TempDir.h"

namespace vertek::test {
namespace {

using paradox::Value;
// The value for an empty field, or for a Codigo left to the counter.
constexpr std::monostate kNull{};

// A schema table with some fields and indexes left out, as an older program wrote it.
db::TableDecl without(const char* table, std::vector<std::string> fields,
                      std::vector<std::string> indexes) {
    // Starts from the current declaration, so everything not named keeps its declared form; a name
    // that matches nothing removes nothing.
    db::TableDecl decl = *db::findTableDecl(table);
    std::erase_if(decl.fields, [&](const auto& f) {
        return std::find(fields.begin(), fields.end(), f.name) != fields.end();
    });
    std::erase_if(decl.indexes, [&](const auto& i) {
        return std::find(indexes.begin(), indexes.end(), i.name) != indexes.end();
    });
    return decl;
}

// Reads the table back through the store on each call, so it sees the files as they are now.
bool hasField(const fs::path& dir, const char* table, const char* field) {
    const auto names = fieldNames(readWithStore(dir, table).fields);
    return std::find(names.begin(), names.end(), field) != names.end();
}

bool hasIndex(const fs::path& dir, const char* table, const char* index) {
    const auto names = indexNames(readWithStore(dir, table).indexes);
    return std::find(names.begin(), names.end(), index) != names.end();
}

// A database of version 1110.00/1110.01: LR without Ultima, Valor and "CatNom", MM without
// "CatNom", Nut without Orden and its index, no NUTCLA.db; a few rows in the changed tables.
// `lrMissing` names the LR columns left out.
void makeOlderDatabase(const fs::path& dir,
                       const std::vector<std::string>& lrMissing = {"Ultima", "Valor"}) {
    // Creates every table in its current form; the next three calls re-create LR, MM and Nut from
    // reduced declarations.
    db::CreateTables(dir, kLotesDate);
    db::CreateTable(dir, without("LR", lrMissing, {"CatNom"}));
    db::CreateTable(dir, without("MM", {}, {"CatNom"}));
    db::CreateTable(dir, without("Nut", {"Orden"}, {"Orden"}));
    removeTableFiles(dir, "NUTCLA");
    // Five values each, because this Nut has no Orden column: a null Codigo, the name, the unit,
    // ItId 0 and Tipo 2.
    for (const char* n : {"Materia Seca", "Prote\355na", "Calcio"})
        append(dir, "Nut.DB",
               {kNull, std::string(n), std::string("%"), std::int64_t{0}, std::int64_t{2}});
    // LR gets Codigo from the counter, a name and Cat 1; the remaining fields stay empty.
    append(dir, "LR.db", {kNull, std::string("Vacas en ordene"), std::int64_t{1}});
    append(dir, "MM.db", {kNull, std::string("Mezcla A"), std::int64_t{1}});
}

// The default older layout is built once and copied for each test that needs it.
void copyOlderDatabase(const fs::path& dir) {
    // Static, so the template is built on the first call and shared by every later test in the
    // process.
    static TempDir tmpl("vertek-upgrade-template");  // removed at exit
    // The comma expression runs makeOlderDatabase exactly once, as the initializer of a static
    // bool.
    static const bool built = (makeOlderDatabase(tmpl.path()), true);
    ASSERT_TRUE(built);
    for (const auto& e : fs::directory_iterator(tmpl.path()))
        fs::copy_file(e.path(), dir / e.path().filename(), fs::copy_options::overwrite_existing);
}

class Upgrade : public ::testing::Test {
protected:
    TempDir dir{"vertek-upgrade"};
    const fs::path& path() const { return dir.path(); }
};

TEST_F(Upgrade, StoredVersionDecidesWhichStepsRun) {
    struct Case {
        std::int64_t version;
        bool lrAndMm;  // AddLRCatNomIndex and AddLRColumns
        bool nut;      // AddNUTOrden and CreateNUTCLA
    };
    // Versions 1110.00 and 1110.01 run every step; 0 and the two later numbers run only the LR and
    // MM steps; the current version runs none.
    for (const Case c :
         {Case{platform::CurrentDBVersion, false, false},
          Case{platform::DBVersion111001, true, true}, Case{platform::DBVersion111000, true, true},
          Case{0, true, false},  // no version in DB.def
          Case{11100200, true, false}, Case{11100400, true, false}}) {
        SCOPED_TRACE(c.version);
        TempDir caseDir("vertek-upgrade-case");
        const fs::path& p = caseDir.path();
        copyOlderDatabase(p);
        // A record of the files before the upgrade, for the case where nothing may change.
        const auto before = snapshot(p);

        db::UpgradeSchema(p, c.version);

        EXPECT_EQ(hasIndex(p, "LR", "CatNom"), c.lrAndMm);
        EXPECT_EQ(hasField(p, "LR", "Ultima"), c.lrAndMm);
        EXPECT_EQ(hasField(p, "LR", "Valor"), c.lrAndMm);
        EXPECT_EQ(hasIndex(p, "MM", "CatNom"), c.lrAndMm);
        EXPECT_EQ(hasField(p, "NUT", "Orden"), c.nut);
        EXPECT_EQ(hasIndex(p, "NUT", "Orden"), c.nut);
        EXPECT_EQ(!findFileNoCase(p, "NUTCLA.db").empty(), c.nut);
        if (!c.lrAndMm && !c.nut) {
            // When no step is selected, the directory must be identical to the copy.
            EXPECT_EQ(snapshot(p), before) << "no file touched";
        }
    }
}

TEST_F(Upgrade, OlderDatabaseReceivesTheCurrentSchemaAndKeepsItsRows) {
    copyOlderDatabase(path());
    db::UpgradeSchema(path(), platform::DBVersion111001);

    for (const char* table : {"LR.db", "MM.db", "Nut.DB"}) {
        SCOPED_TRACE(table);
        const auto* decl = db::findTableDecl(table);
        const auto view = readWithStore(path(), table);
        // After the upgrade the three rewritten tables have exactly the declared fields and
        // indexes.
        EXPECT_EQ(describeAll(view.fields), describeAll(decl->fields));
        EXPECT_EQ(sorted(describeAll(view.indexes)), sorted(describeAll(decl->indexes)));
    }

    const auto lr = readWithStore(path(), "LR").rows;
    ASSERT_EQ(lr.size(), 1u);
    EXPECT_EQ(lr[0][1], Value(std::string("Vacas en ordene")));
    EXPECT_EQ(lr[0][2], Value(std::int64_t{1}));
    // Columns 10 and 11 are the added Ultima and Valor, placed at the end of LR's twelve fields.
    EXPECT_EQ(lr[0][10], Value()) << "new Ultima is empty";
    EXPECT_EQ(lr[0][11], Value()) << "new Valor is empty";

    const auto nut = readWithStore(path(), "NUT").rows;
    ASSERT_EQ(nut.size(), 3u);
    for (std::size_t i = 0; i < nut.size(); ++i) {
        EXPECT_EQ(nut[i][0], Value(std::int64_t(i + 1)));
        EXPECT_EQ(nut[i][4], Value(std::int64_t{2})) << "Tipo kept";
        // Codes 1 to 3 came from the counter, and Orden gets the same numbers because it follows
        // code order.
        EXPECT_EQ(nut[i][5], Value(std::int64_t(i + 1))) << "Orden numbered in code order";
    }
    // The accented name comes through the rewrite byte for byte.
    EXPECT_EQ(nut[1][1], Value(std::string("Prote\355na")));

    EXPECT_EQ(readWithStore(path(), "NUTCLA").rows.size(), 12u);
    EXPECT_EQ(readWithStore(path(), "MM").rows.size(), 1u);

#if VERTEK_HAVE_PXLIB
    // The rewritten tables read in pxlib too, with the new columns at the end.
    TempDir scratch("vertek-upgrade-pxlib");
    const PxValues pxLr = readPxlibValues(findFileNoCase(path(), "LR.db"), scratch.path());
    EXPECT_TRUE(pxLr.errors.empty());
    ASSERT_EQ(pxLr.fields.size(), 12u);
    // pxlib sees the added columns as a timestamp and a number, each 8 bytes wide.
    EXPECT_EQ(pxLr.fields[10], (PxField{"Ultima", pxfTimestamp, 8}));
    EXPECT_EQ(pxLr.fields[11], (PxField{"Valor", pxfNumber, 8}));
    ASSERT_EQ(pxLr.rows.size(), 1u);
    EXPECT_EQ(pxLr.rows[0][1], PxValue(std::string("Vacas en ordene")));

    const fs::path nutFile = findFileNoCase(path(), "Nut.DB");
    const PxValues pxNut = readPxlibValues(nutFile, scratch.path());
    EXPECT_TRUE(pxNut.errors.empty());
    ASSERT_EQ(pxNut.rows.size(), 3u);
    // pxlib reads Orden 1 to 3 in column 5, as the store does.
    for (long i = 0; i < 3; ++i) EXPECT_EQ(pxNut.rows[i][5], PxValue(i + 1));
    for (const char* table : {"LR.db", "MM.db", "Nut.DB"}) {
        const fs::path db = findFileNoCase(path(), table);
        const auto errors = checkPrimaryIndexWithPxlib(
            db, findFileNoCase(path(), db.stem().string() + ".PX"), scratch.path());
        EXPECT_TRUE(errors.empty()) << table << ": " << errors.front();
    }
#endif
}

// The upgrade rewrites tables at the level they have: ours stay level 5 (MMI 7), and an LR
// that another program wrote at level 7 stays level 7 after its columns are added.
TEST_F(Upgrade, RewrittenTablesKeepTheirLevels) {
    copyOlderDatabase(path());
    const fs::path lrFile = findFileNoCase(path(), "LR.db");
    paradox::TableImage lr = paradox::loadTable(lrFile);
    // Level 7 is written into LR's data file before the upgrade runs.
    lr.fileVersion = 0x0C;
    paradox::saveTable(lrFile, lr, paradox::WriteKind::Data);

    db::UpgradeSchema(path(), platform::DBVersion111001);

    EXPECT_TRUE(hasField(path(), "LR", "Valor"));
    EXPECT_TRUE(hasIndex(path(), "MM", "CatNom"));
    for (const auto& [name, level] : fileLevels(path())) {
        SCOPED_TRACE(name);
        const std::string stem = lower(fs::path(name).stem().string());
        // After the rewrite MMI and LR are the only level-7 files; all the others remain level 5.
        EXPECT_EQ(level, stem == "mmi" || stem == "lr" ? 0x0C : 0x0B);
    }
#if VERTEK_HAVE_PXLIB
    TempDir scratch("vertek-upgrade-pxlib");
    const auto errors =
        checkPrimaryIndexWithPxlib(lrFile, findFileNoCase(path(), "LR.PX"), scratch.path());
    EXPECT_TRUE(errors.empty()) << errors.front();
#endif
}

TEST_F(Upgrade, CurrentTablesAreLeftAsTheyAre) {
    db::CreateTables(path(), kLotesDate);
    append(path(), "LR.db", {kNull, std::string("Lista"), std::int64_t{3}});
    const auto lr = snapshotTable(path(), "LR");
    const auto mm = snapshotTable(path(), "MM");
    const auto nutBefore = readWithStore(path(), "Nut.DB");

    // Though 1110.00 selects every step, these tables already have the current schema.
    db::UpgradeSchema(path(), platform::DBVersion111000);

    // LR and MM are byte-identical after the call, the appended LR row included.
    EXPECT_EQ(snapshotTable(path(), "LR"), lr);
    EXPECT_EQ(snapshotTable(path(), "MM"), mm);
    const auto nutAfter = readWithStore(path(), "Nut.DB");
    EXPECT_EQ(describeAll(nutAfter.fields), describeAll(nutBefore.fields));
    EXPECT_EQ(describeAll(nutAfter.indexes), describeAll(nutBefore.indexes));
    // TI and NUTCLA keep their seed counts of 6 and 12.
    EXPECT_EQ(readWithStore(path(), "TI").rows.size(), 6u);
    EXPECT_EQ(readWithStore(path(), "NUTCLA").rows.size(), 12u);
}

TEST_F(Upgrade, LRColumnsAreAddedTogetherOrNotAtAll) {
    makeOlderDatabase(path(), {"Valor"});  // Ultima already there, Valor missing
    const auto fieldsBefore = describeAll(readWithStore(path(), "LR").fields);

    // With Ultima present and only Valor missing, LR is left with the fields it had.
    db::AddLRColumns(path());

    EXPECT_EQ(describeAll(readWithStore(path(), "LR").fields), fieldsBefore);
    EXPECT_FALSE(hasField(path(), "LR", "Valor"));
    // The missing LR column does not stop this call from adding MM's CatNom index.
    EXPECT_TRUE(hasIndex(path(), "MM", "CatNom")) << "the MM index is a step of its own";
}

TEST_F(Upgrade, NumberingOverwritesAnEarlierOrder) {
    db::CreateTables(path(), kLotesDate);
    // Codes given out of order: the numbering follows the codes, not the order of insertion.
    struct Row {
        std::int64_t codigo;
        Value orden;
    };
    // Rows with codes 20, 5 and 12 and Orden values 30, null and -4.
    for (const auto& r : {Row{20, std::int64_t{30}}, Row{5, kNull}, Row{12, std::int64_t{-4}}})
        append(path(), "Nut.DB",
               {r.codigo, std::string("N"), kNull, kNull, std::int64_t{1}, r.orden});

    db::AddNUTOrden(path());

    const auto nut = readWithStore(path(), "Nut.DB");
    ASSERT_EQ(nut.rows.size(), 3u);
    const std::int64_t codes[] = {5, 12, 20};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(nut.rows[i][0], Value(codes[i]));
        // After numbering, codes 5, 12 and 20 carry Orden 1, 2 and 3, and the old values are gone.
        EXPECT_EQ(nut.rows[i][5], Value(std::int64_t(i + 1)));
    }
    EXPECT_EQ(describeAll(nut.fields), describeAll(db::findTableDecl("Nut")->fields))
        << "no second Orden column";
}

TEST_F(Upgrade, MissingNutStopsTheUpgradeBeforeNUTCLA) {
    copyOlderDatabase(path());
    removeTableFiles(path(), "Nut");

    EXPECT_THROW(db::AddNUTOrden(path()), paradox::EngineError);
    EXPECT_THROW(db::UpgradeSchema(path(), platform::DBVersion111001), paradox::EngineError);
    // The LR step ran before the Nut step threw.
    EXPECT_TRUE(hasField(path(), "LR", "Valor")) << "the steps before it ran";
    // The exception stopped the upgrade before NUTCLA.db could be created.
    EXPECT_TRUE(findFileNoCase(path(), "NUTCLA.db").empty());
}

TEST_F(Upgrade, MissingTablesAreIgnoredByTheSchemaChanges) {
    copyOlderDatabase(path());
    removeTableFiles(path(), "LR");
    removeTableFiles(path(), "TI");

    // With no LR table, both LR steps return without error.
    EXPECT_NO_THROW(db::AddLRCatNomIndex(path()));
    EXPECT_NO_THROW(db::AddLRColumns(path()));
    // MM still gains its CatNom index even though LR is missing.
    EXPECT_TRUE(hasIndex(path(), "MM", "CatNom"));
    EXPECT_TRUE(findFileNoCase(path(), "LR.db").empty()) << "no LR table made up";
    // CreateNUTCLA's SeedTI needs TI.db, and its error is not dropped.
    EXPECT_THROW(db::UpgradeSchema(path(), platform::DBVersion111000), paradox::EngineError);
}

TEST(UpgradeDirectory, AMissingDirectoryIsAnErrorUnlessNothingIsToBeDone) {
    TempDir dir("vertek-upgrade");
    const fs::path missing = dir / "gone";
    // Version 0 selects steps, and running them on a missing directory throws.
    EXPECT_THROW(db::UpgradeSchema(missing, 0), paradox::EngineError);
    // The current version selects no step, so the missing directory is never touched, nor created.
    EXPECT_NO_THROW(db::UpgradeSchema(missing, platform::CurrentDBVersion));
    EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
}  // namespace vertek::test
