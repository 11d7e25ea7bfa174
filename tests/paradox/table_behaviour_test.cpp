// The behaviour callers rely on: errors that leave the table as it was, the counter, the
// order of keyed tables, record numbers, edits, replacing tables, names in any letter case,
// schema changes and the database object.

#include <gtest/gtest.h>

#include "StoreTestUtil.h"
#include "support/FailingFileLayer.h"
#include "support/PxlibReader.h"
#include "support/TempDir.h"

namespace vertek::test {
namespace {

namespace fs = std::filesystem;
using namespace vertek::paradox;

// RIn-shaped: required key fields.
void createRIn(Database& db) {
    // Both key fields are created as required (the fourth member is true), which the error test
    // relies on for its "Field value required" messages; Min and Max may stay empty.
    Table t(db, "RIn.DB");
    t.fieldDefs = {{"LR", FieldType::Long, 0, true},
                   {"CNI", FieldType::Long, 0, true},
                   {"Min", FieldType::Number, 0, false},
                   {"Max", FieldType::Number, 0, false}};
    // The empty name marks the primary index, keyed on the pair (LR, CNI), so rows sort by LR and
    // then by CNI, as TableOrder expects.
    t.indexDefs = {{"", {"LR", "CNI"}, ixPrimary | ixUnique}};
    t.createTable();
}

// Nut-shaped: autoincrement key, two secondary indexes.
void createNut(Database& db, const std::string& name = "Nut.DB") {
    Table t(db, name);
    // Codigo is an autoincrement field, so appends pass Value{} for it or leave it out, and the
    // table fills in the next counter value.
    t.fieldDefs = {
        {"Codigo", FieldType::AutoInc, 0, false}, {"Nombre", FieldType::Alpha, 25, false},
        {"Unidad", FieldType::Alpha, 12, false},  {"ItId", FieldType::Long, 0, false},
        {"Tipo", FieldType::Long, 0, false},      {"Orden", FieldType::Long, 0, false}};
    // The two non-unique secondary indexes sit on Nombre and Orden, the 2nd and 6th fields;
    // TableNames later expects the files Nut.X02 and Nut.X06 to exist.
    t.indexDefs = {
        {"", {"Codigo"}, ixPrimary | ixUnique}, {"Nombre", {"Nombre"}, 0}, {"Orden", {"Orden"}, 0}};
    t.createTable();
}

// Appends one row to a closed table and closes it again, so its files hold the row.
void appendAndClose(Database& db, const std::string& table, const std::vector<Value>& row) {
    // Closing is what writes the files, so snapshots and readTable calls made after this helper
    // see the appended row on disk.
    Table t(db, table);
    t.open();
    t.appendRecord(row);
    t.close();
}

TEST(TableErrors, DuplicateKeyAndMissingRequiredFieldLeaveTheTableAsItWas) {
    TempDir dir;
    Database db(dir.path());
    createRIn(db);
    {
        Table t(db, "RIn");
        t.open();
        t.appendRecord({I(1), I(10), 0.5, 1.5});
        // Only two values are given, so Min and Max stay empty; that is allowed because neither
        // field is required.
        t.appendRecord({I(1), I(11)});
        t.close();
    }
    // Snapshots the directory's files before any refused change, so the check at the end can prove
    // that nothing reached disk.
    const auto before = snapshot(dir.path());
    const Rows rows = readTable(dir.path(), "RIn");

    Table t(db, "RIn");
    t.open();
    struct Bad {
        std::vector<Value> values;
        const char* message;
    };
    // (1,10) already exists, so it is a key violation; {I(1)} leaves CNI out; Value{} empties LR.
    // Each case must throw, and the message must contain the expected text.
    const Bad cases[] = {
        {{I(1), I(10), 9.0}, "Key violation"},
        {{I(1)}, "Field value required: CNI"},
        {{Value{}, I(12)}, "Field value required: LR"},
    };
    for (const auto& c : cases) {
        try {
            t.appendRecord(c.values);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const EngineError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        // After each refused append, the rows seen through the open table still equal the two rows
        // read from disk.
        EXPECT_EQ(readAll(t), rows);
    }
    // An edit that would duplicate a key or empty a required field is refused and cancelled.
    t.first();
    t.edit();
    // The first row is (1,10), so changing CNI to 11 collides with the existing row (1,11).
    t.setField("CNI", I(11));
    EXPECT_THROW(t.post(), EngineError);
    // Cancelling leaves edit mode and drops the pending change, so the next edit starts again from
    // the stored row.
    t.cancel();
    t.edit();
    t.setField("LR", Value{});
    EXPECT_THROW(t.post(), EngineError);
    t.cancel();
    EXPECT_EQ(readAll(t), rows);
    t.close();
    // Closing after only refused changes must leave every file byte for byte as it was.
    EXPECT_EQ(snapshot(dir.path()), before);

    // A unique secondary index refuses a repeated value (case-insensitively when so declared).
    Table u(db, "U.db");
    u.fieldDefs = {{"Id", FieldType::Long}, {"Nombre", FieldType::Alpha, 10}};
    u.indexDefs = {{"", {"Id"}, ixPrimary | ixUnique},
                   {"PorNombre", {"Nombre"}, ixUnique | ixCaseInsensitive}};
    u.createTable();
    u.open();
    u.appendRecord({I(1), std::string("Calcio")});
    // Rows 2 and 3 both leave Nombre empty and are both accepted, so empty values do not collide
    // in the unique index.
    u.appendRecord({I(2)});
    u.appendRecord({I(3)});
    // "CALCIO" differs from "Calcio" only in letter case; the case-insensitive unique index
    // refuses it, and the count stays at 3.
    EXPECT_THROW(u.appendRecord({I(4), std::string("CALCIO")}), EngineError);
    EXPECT_EQ(u.recordCount(), 3);
}

TEST(TableErrors, AFailedWriteLeavesThePreviousFilesInPlace) {
    TempDir dir;
    Database db(dir.path());
    createNut(db);
    appendAndClose(db, "Nut", {Value{}, std::string("Calcio")});
    const auto before = snapshot(dir.path());
    Table t(db, "Nut");
    t.open();
    t.appendRecord({Value{}, std::string("Sodio")});
    {
        // No file can be made beside the targets.
        FailingFileLayer::Scope failing;
        // The failing layer is active only while the Scope lives, so the later close runs against
        // the real file system.
        failing.layer.failOn(FileCall::Open);
        try {
            t.flush();
            ADD_FAILURE() << "flushed";
        } catch (const EngineError& e) {
            // The message names Nut.DB, so the flush fails on the data file before it reaches the
            // index files.
            EXPECT_EQ(std::string(e.what()), "Cannot create file Nut.DB.");
        }
    }
    auto after = snapshot(dir.path());
    EXPECT_EQ(after, before);
    // The rows are still in memory and are written once the way is clear.
    t.close();
    EXPECT_EQ(readTable(dir.path(), "Nut").size(), 2u);
}

TEST(TableErrors, AFailingDiskLeavesThePreviousFilesInPlace) {
    struct Case {
        const char* what;
        std::optional<FileCall> failing;
        std::optional<std::uint64_t> byteLimit;
        std::string message;
    };
    // A byte limit of 0 fails the first write, which goes to Nut.DB; a limit of 5000 lets Nut.DB
    // through and fails on Nut.PX, which is written after it. A failing sync is reported as a
    // write error, and a failing replace gets its own message.
    const Case cases[] = {
        {"full disk at once", std::nullopt, 0,
         "Cannot write file Nut.DB (disk full or not writable)."},
        {"full disk later", std::nullopt, 5000,
         "Cannot write file Nut.PX (disk full or not writable)."},
        {"flush", FileCall::Sync, std::nullopt,
         "Cannot write file Nut.DB (disk full or not writable)."},
        {"rename", FileCall::Replace, std::nullopt,
         "Cannot replace file Nut.DB: Input/output error."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Database db(dir.path());
        createNut(db);
        appendAndClose(db, "Nut", {Value{}, std::string("Calcio")});
        const auto before = snapshot(dir.path());
        Table t(db, "Nut");
        t.open();
        t.appendRecord({Value{}, std::string("Sodio")});
        {
            FailingFileLayer::Scope failing;
            if (c.failing) failing.layer.failOn(*c.failing);
            if (c.byteLimit) failing.layer.failAfterBytes(*c.byteLimit);
            try {
                t.flush();
                ADD_FAILURE() << "the write must fail";
            } catch (const EngineError& e) {
                EXPECT_EQ(std::string(e.what()), c.message);
            }
        }
        // Whichever step fails, the directory matches the snapshot taken before the flush.
        EXPECT_EQ(snapshot(dir.path()), before);
        t.close();  // the disk works again: the rows are written
        EXPECT_EQ(readTable(dir.path(), "Nut").size(), 2u);
    }
}

TEST(TableCounter, StartsAtOneAndContinuesAfterReopen) {
    TempDir dir;
    Database db(dir.path());
    createNut(db);
    {
        Table t(db, "Nut.DB");
        t.open();
        for (int i = 1; i <= 3; ++i) {
            t.appendRecord({Value{}, std::string("N") + std::to_string(i)});
            // field() reads the current row, which after an append is the new row, so the counter
            // shows 1, 2 and 3 in turn.
            EXPECT_EQ(t.field("Codigo"), Value(I(i)));
        }
        t.close();
    }
    // "NUT" without an extension addresses the same Nut.DB table.
    Table t(db, "NUT");
    t.open();
    // An empty value list appends a row with every field empty except the counter, which gets 4.
    t.appendRecord({});
    EXPECT_EQ(t.field("Codigo"), Value(I(4)));
    // Codigo is the primary key and 4 is the largest value, so the new row is the fourth and last.
    EXPECT_EQ(t.recNo(), 4);
    t.close();
    // pxlib reads 4 as the counter stored in the .DB header after the four rows.
    EXPECT_EQ(readWithPxlib(dir / "Nut.DB").autoInc, 4);
}

TEST(TableOrder, KeyedRowsStayInKeyOrderAndRecNoFollowsIt) {
    TempDir dir;
    Database db(dir.path());
    createRIn(db);
    Table t(db, "RIn.DB");
    t.open();
    const std::int64_t keys[][2] = {{2, 1}, {1, 5}, {-3, 7}, {1, 0}, {2, -1}, {0, 0}};
    for (const auto& k : keys) t.appendRecord({I(k[0]), I(k[1])});
    t.appendRecord({I(1), I(3)});
    EXPECT_EQ(t.recNo(), 4);  // after (-3,7), (0,0), (1,0)
    Rows expected = {{I(-3), I(7)}, {I(0), I(0)},  {I(1), I(0)}, {I(1), I(3)},
                     {I(1), I(5)},  {I(2), I(-1)}, {I(2), I(1)}};
    // Each expected row is padded with two empty values for the Min and Max columns.
    for (auto& row : expected) row.resize(4);
    EXPECT_EQ(readAll(t), expected);
    // Changing a key moves the row to its place.
    t.first();
    t.edit();
    // The first row (-3,7) becomes (5,7), the largest key, so it moves to the end; the cursor
    // follows it to record 7, where CNI still reads 7.
    t.setField("LR", I(5));
    t.post();
    EXPECT_EQ(t.recNo(), 7);
    EXPECT_EQ(t.field("CNI"), Value(I(7)));
    t.close();
    // Reads the table with its .PX attached; the first row now has LR 0 because the old -3 row has
    // moved to the end with LR 5.
    const PxTable px = readWithPxlib(dir / "RIn.DB", dir / "RIn.PX");
    EXPECT_TRUE(px.indexAttached);
    EXPECT_EQ(px.rows.front()[0], Value(I(0)));
    EXPECT_EQ(px.rows.back()[0], Value(I(5)));
}

TEST(TableEdit, NumberingRowsInKeyOrderWithEditPost) {
    TempDir dir;
    Database db(dir.path());
    createNut(db);
    {
        Table t(db, "Nut.DB");
        t.open();
        for (int i = 0; i < 5; ++i)
            t.appendRecord({Value{}, std::string("n"), Value{}, Value{}, Value{}, I(100 - i)});
        t.close();
    }
    Table t(db, "NUT.db");
    t.open();
    // Orden is not part of the primary key, so posting does not move rows, and the loop visits
    // each row once in Codigo order. recNo therefore runs from 1 to 5 and equals Codigo.
    for (t.first(); !t.eof(); t.next()) {
        t.edit();
        t.setField("Orden", t.recNo());
        t.post();
    }
    t.flush();
    t.close();
    // Reopening reads the values back from the flushed files.
    t.open();
    for (t.first(); !t.eof(); t.next()) EXPECT_EQ(t.field("Orden"), t.field("Codigo"));
    EXPECT_THROW(t.setField("Orden", I(1)), EngineError);  // not in edit mode
    t.edit();
    EXPECT_THROW(t.setField("Codigo", I(9)), EngineError);  // counters are read-only
    t.cancel();
}

TEST(TableNames, AnyLetterCaseAddressesTheTableAndCreateReplacesEveryFile) {
    TempDir dir;
    Database db(dir.path());
    createNut(db);
    for (const char* name : {"Nut.DB", "NUT.db", "NUT", "nut"}) {
        // Every spelling resolves to the existing file's own name, Nut.DB, and opens the same
        // table, which ends up with four rows.
        EXPECT_EQ(db.findTableFile(name), dir / "Nut.DB") << name;
        Table t(db, name);
        t.open();
        t.appendRecord({});
        t.close();
    }
    EXPECT_TRUE(fs::exists(dir / "Nut.X02"));
    EXPECT_TRUE(fs::exists(dir / "Nut.X06"));
    // findTableFile also finds companion files, but returns an empty path for an unknown name and
    // for a name that leads out of the directory.
    EXPECT_TRUE(db.findTableFile("Nut.X02").empty() == false);
    EXPECT_TRUE(db.findTableFile("Missing").empty());
    EXPECT_TRUE(db.findTableFile("../Nut").empty());

    // Created again under another spelling and without secondary indexes: one table, empty,
    // under the new name, without the old index files.
    Table t(db, "NUT.DB");
    t.fieldDefs = {{"Codigo", FieldType::AutoInc, 0, false}};
    t.indexDefs = {{"", {"Codigo"}, ixPrimary | ixUnique}};
    t.createTable();
    std::set<std::string> files;
    for (const auto& e : fs::directory_iterator(dir.path()))
        files.insert(e.path().filename().string());
    // Only the two files of the new design remain, under the new spelling; the old Nut.* files,
    // including both secondary index files, are gone.
    EXPECT_EQ(files, (std::set<std::string>{"NUT.DB", "NUT.PX"}));
    t.open();
    EXPECT_EQ(t.recordCount(), 0);
    t.appendRecord({});
    // The table starts empty, so its counter starts again at 1.
    EXPECT_EQ(t.field("Codigo"), Value(I(1)));
}

TEST(TableValues, ValuesThatDoNotFitAreRefused) {
    TempDir dir;
    Database db(dir.path());
    Table t(db, "V");
    t.fieldDefs = {{"S", FieldType::Short, 0, false},
                   {"L", FieldType::Long, 0, false},
                   {"N", FieldType::Number, 0, false},
                   {"D", FieldType::Date, 0, false},
                   {"A", FieldType::Alpha, 3, false}};
    t.createTable();
    t.open();
    // In order: 32768 is above the Short range; -32768 is refused as well, although -32767 is
    // accepted below; 2^31 is outside the Long range; infinity in a Number field; 29 February
    // 2001, which does not exist; text in a Short field; a number in an Alpha field; six values
    // for five fields.
    const std::vector<Value> bad[] = {
        {I(32768)},
        {I(-32768)},
        {Value{}, I(2147483648LL)},
        {Value{}, Value{}, std::numeric_limits<double>::infinity()},
        {Value{}, Value{}, Value{}, Date{2001, 2, 29}},
        {std::string("x")},
        {Value{}, Value{}, Value{}, Value{}, I(1)},
        {Value{}, Value{}, Value{}, Value{}, Value{}, Value{}},
    };
    for (const auto& values : bad) EXPECT_THROW(t.appendRecord(values), EngineError);
    // Every refused value left the table without a row.
    EXPECT_EQ(t.recordCount(), 0);
    // Text longer than the field is cut to its width, as the engine's string fields do.
    t.appendRecord({I(-32767), I(-2147483647), -0.0, Date{9999, 12, 31}, std::string("abcdef")});
    EXPECT_EQ(readAll(t),
              (Rows{{I(-32767), I(-2147483647), 0.0, Date{9999, 12, 31}, std::string("abc")}}));
}

TEST(SchemaChanges, AddColumnsIsAllOrNothing) {
    TempDir dir;
    Database db(dir.path());
    createNut(db);
    appendAndClose(db, "Nut", {Value{}, std::string("Calcio")});
    const auto before = snapshot(dir.path());
    // "orden" matches the existing Orden when letter case is ignored, so the whole call is refused
    // and Extra is not added either.
    EXPECT_THROW(db.addColumns("Nut", {{"Extra", FieldType::Long, 0, false},
                                       {"orden", FieldType::Long, 0, false}}),
                 EngineError);
    EXPECT_THROW(db.addColumns("Missing", {{"Extra", FieldType::Long, 0, false}}), EngineError);
    // An Alpha column of width 0 is refused.
    EXPECT_THROW(db.addColumns("Nut", {{"Bad", FieldType::Alpha, 0, false}}), EngineError);
    EXPECT_EQ(snapshot(dir.path()), before);
    {
        Table open(db, "Nut");
        open.open();
        // The table is open in this database, so the schema change is refused; leaving the block
        // closes the table.
        EXPECT_THROW(db.addColumns("Nut", {{"Extra", FieldType::Long, 0, false}}), EngineError);
    }

    // The new columns are appended after the six existing fields, at positions 6 and 7, and the
    // indexes stay as they were.
    db.addColumns("NUT", {{"Ultima", FieldType::Timestamp, 0, false},
                          {"Valor", FieldType::Number, 0, false}});
    Table t(db, "Nut");
    t.open();
    ASSERT_EQ(t.fieldDefs.size(), 8u);
    EXPECT_EQ(t.fieldDefs[6].name, "Ultima");
    EXPECT_EQ(t.fieldDefs[7].type, FieldType::Number);
    EXPECT_EQ(t.indexDefs.size(), 3u);
    // The existing row keeps its values, and each new column starts empty.
    EXPECT_EQ(t.field("Nombre"), Value(std::string("Calcio")));
    EXPECT_EQ(t.field("Valor"), Value{});
    t.appendRecord({Value{}, std::string("Fosforo"), Value{}, Value{}, Value{}, Value{},
                    DateTime{{2024, 1, 2}, 3, 4, 5, 6}, 1.5});
    // The counter carries on after the restructure: the second row gets 2.
    EXPECT_EQ(t.field("Codigo"), Value(I(2)));
    t.close();
    const PxTable px = readWithPxlib(dir / "Nut.DB", dir / "Nut.PX");
    EXPECT_TRUE(px.indexAttached);
    ASSERT_EQ(px.fields.size(), 8u);
    // pxlib reads the added column as a timestamp field.
    EXPECT_EQ(px.fields[6].type, pxfTimestamp);
    EXPECT_EQ(px.rows.size(), 2u);
}

TEST(SchemaChanges, CreateIndexFailsAndChangesNothingWhenItExistsOrTheTableIsMissing) {
    TempDir dir;
    Database db(dir.path());
    createNut(db);
    const auto before = snapshot(dir.path());
    // In order: the index Nombre already exists, the table name is unknown, and the index names an
    // unknown field. None of these calls changes the files.
    EXPECT_THROW(db.createIndex("Nut", {"Nombre", {"Nombre"}, 0}), EngineError);
    EXPECT_THROW(db.createIndex("nombre_typo", {"X", {"Nombre"}, 0}), EngineError);
    EXPECT_THROW(db.createIndex("Nut", {"X", {"NoSuchField"}, 0}), EngineError);
    EXPECT_EQ(snapshot(dir.path()), before);

    // The two-field CatNom index produces Nut.XG0 and Nut.YG0; the single-field ItId index
    // produces Nut.X04.
    db.createIndex("NUT", {"CatNom", {"Tipo", "Nombre"}, 0});
    db.createIndex("NUT", {"ItId", {"ItId"}, 0});
    EXPECT_TRUE(fs::exists(dir / "Nut.XG0"));
    EXPECT_TRUE(fs::exists(dir / "Nut.YG0"));
    EXPECT_TRUE(fs::exists(dir / "Nut.X04"));
    // "catnom" matches the existing CatNom when letter case is ignored.
    EXPECT_THROW(db.createIndex("NUT", {"catnom", {"Tipo"}, 0}), EngineError);
    Table t(db, "Nut");
    t.open();
    ASSERT_EQ(t.indexDefs.size(), 5u);
    std::set<std::string> names;
    for (const auto& ix : t.indexDefs) names.insert(ix.name);
    EXPECT_EQ(names, (std::set<std::string>{"", "Nombre", "Orden", "CatNom", "ItId"}));
    // Unkeyed tables cannot carry a maintained secondary index.
    Table en(db, "EN");
    en.fieldDefs = {{"Cat", FieldType::Long, 0, false}};
    // EN is created without indexDefs, so it has no primary key.
    en.createTable();
    EXPECT_THROW(db.createIndex("EN", {"Cat", {"Cat"}, 0}), EngineError);
}

TEST(DatabaseObject, CloseClosesEveryTableAndReleasesTheDirectory) {
    TempDir dir;
    auto sub = dir / "work";
    fs::create_directory(sub);
    {
        Database db(sub);
        createNut(db);
        createRIn(db);
        Table a(db, "Nut"), b(db, "RIn");
        a.open();
        b.open();
        a.appendRecord({});
        b.appendRecord({I(1), I(2)});
        EXPECT_THROW(Table(db, "nut.db").open(), EngineError);  // already open here
        // flushAll writes the pending rows while the tables stay open, so pxlib already counts one
        // record in RIn.
        db.flushAll();
        EXPECT_EQ(readWithPxlib(sub / "RIn.DB").numRecords, 1);
        // Closing the database deactivates both tables and writes Nut's pending row.
        db.close();
        EXPECT_FALSE(a.active());
        EXPECT_FALSE(b.active());
        EXPECT_EQ(readTable(sub, "Nut").size(), 1u);
    }
    // Deleting the directory succeeds once the database is gone.
    fs::remove_all(sub);
    EXPECT_FALSE(fs::exists(sub));

    // A table object that outlives its database writes its rows when the database goes and
    // then only reports errors.
    fs::create_directory(sub);
    // Held by a unique_ptr so the database can be destroyed while the table object still exists.
    auto db = std::make_unique<Database>(sub);
    createNut(*db);
    Table late(*db, "Nut");
    late.open();
    late.appendRecord({});
    // Destroying the database writes late's row and leaves the table inactive; opening it again
    // then throws.
    db.reset();
    EXPECT_FALSE(late.active());
    EXPECT_THROW(late.open(), EngineError);
    EXPECT_EQ(readTable(sub, "Nut").size(), 1u);
}

}  // namespace
}  // namespace vertek::test
