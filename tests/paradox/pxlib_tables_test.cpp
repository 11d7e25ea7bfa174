// Tables that pxlib writes (under its own language driver) open in our store, read
// correctly, take appends, column additions and new indexes, and pxlib still reads them.

#include <gtest/gtest.h>

#include "StoreTestUtil.h"
#include "support/PxlibReader.h"
#include "support/TempDir.h"

// pxlib does not free everything it allocates (the entries of a primary index it read, the
// field list of an index it wrote); those leaks are the peer's, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libpx.so\n"; }

namespace vertek::test {
namespace {

using namespace vertek::paradox;

const std::vector<PxField> kFields = {{"Codigo", pxfAutoInc, 4}, {"Nombre", pxfAlpha, 15},
                                      {"Fecha", pxfDate, 4},     {"Corto", pxfShort, 2},
                                      {"Largo", pxfLong, 4},     {"Valor", pxfNumber, 8},
                                      {"Activo", pxfLogical, 1}, {"Ultima", pxfTimestamp, 8}};

Rows pxlibRows() {
    return {
        {I(1), std::string("Energ\xE9tico"), Date{2018, 1, 1}, I(-3), I(70000), 2.25, true,
         DateTime{{2020, 2, 1}, 1, 0, 1, 0}},
        {I(2), std::string("forraje"), Value{}, I(32767), I(-70000), -0.5, false, Value{}},
        {I(5), Value{}, Date{1996, 5, 4}, Value{}, Value{}, Value{}, Value{},
         DateTime{{2001, 9, 9}, 12, 30, 0, 250}},
    };
}

struct Case {
    const char* name;
    int keyFields;
};

class PxlibTables : public ::testing::TestWithParam<Case> {};

TEST_P(PxlibTables, ReadAppendAlterIndexAndStillReadInPxlib) {
    const Case c = GetParam();
    TempDir dir;
    const auto db = dir / "Peer.db";
    const auto errors = writeWithPxlib(db, kFields, pxlibRows(), c.keyFields,
                                       c.keyFields ? dir / "Peer.PX" : std::filesystem::path());
    ASSERT_TRUE(errors.empty()) << errors.front();

    Rows expected = pxlibRows();
    {
        Database database(dir.path());
        Table t(database, "PEER");
        t.open();
        EXPECT_EQ(readAll(t), expected);
        EXPECT_EQ(t.fieldDefs.size(), kFields.size());
        EXPECT_EQ(t.fieldDefs[1].type, FieldType::Alpha);
        EXPECT_EQ(t.fieldDefs[1].size, 15);
        // pxlib keeps the last counter value in the header: the next row continues from 5...
        t.appendRecord({Value{}, std::string("Otros")});
        EXPECT_EQ(t.field("Codigo"), Value(I(6)));
        t.close();
    }
    expected.push_back(
        {I(6), std::string("Otros"), Value{}, Value{}, Value{}, Value{}, Value{}, Value{}});

    Database database(dir.path());
    database.addColumns(
        "peer", {{"Extra", FieldType::Long, 0, false}, {"Nota", FieldType::Alpha, 10, false}});
    if (c.keyFields) database.createIndex("Peer.DB", {"PorNombre", {"Nombre"}, ixCaseInsensitive});
    for (auto& row : expected) {
        row.push_back(Value{});
        row.push_back(Value{});
    }
    EXPECT_EQ(readTable(dir.path(), "peer.DB"), expected);

    const PxTable px = readWithPxlib(db, c.keyFields ? dir / "Peer.PX" : std::filesystem::path());
    ASSERT_TRUE(px.opened);
    EXPECT_EQ(px.rows, expected);
    EXPECT_EQ(px.fields.size(), kFields.size() + 2);
    EXPECT_EQ(px.sortOrder, 0x4C);  // rewritten under our driver
    if (c.keyFields) {
        EXPECT_TRUE(px.indexAttached);
        EXPECT_EQ(px.rowsViaIndex, expected);
        const PxTable x = readWithPxlib(dir / "Peer.XG0");
        ASSERT_TRUE(x.opened);
        EXPECT_EQ(x.numRecords, 4);
        ASSERT_EQ(x.rows.size(), 4u);
        // Case-insensitive order of Nombre: null, "Energético", "forraje", "Otros".
        EXPECT_EQ(x.rows[0][0], Value{});
        EXPECT_EQ(x.rows[1][0], Value(std::string("Energ\xE9tico")));
        EXPECT_EQ(x.rows[2][0], Value(std::string("forraje")));
        EXPECT_EQ(x.rows[3][0], Value(std::string("Otros")));
    }
}

TEST(PxlibTablesOrder, RowsOutOfKeyOrderAreOrderedAtTheFirstChange) {
    TempDir dir;
    const std::vector<PxField> fields = {{"Id", pxfLong, 4}, {"Nombre", pxfAlpha, 8}};
    ASSERT_TRUE(writeWithPxlib(dir / "Loose.db", fields,
                               {{I(3), std::string("c")}, {I(1), std::string("a")}}, 1,
                               dir / "Loose.PX")
                    .empty());
    ASSERT_TRUE(writeWithPxlib(dir / "Twice.db", fields,
                               {{I(2), std::string("x")}, {I(2), std::string("y")}}, 1)
                    .empty());
    Database db(dir.path());
    {
        Table t(db, "Loose");
        t.open();
        // Read as stored...
        EXPECT_EQ(readAll(t), (Rows{{I(3), std::string("c")}, {I(1), std::string("a")}}));
        // ...and put in key order by the first change.
        t.appendRecord({I(2), std::string("b")});
        EXPECT_EQ(t.recNo(), 2);
        EXPECT_THROW(t.appendRecord({I(3)}), EngineError);
        EXPECT_EQ(
            readAll(t),
            (Rows{{I(1), std::string("a")}, {I(2), std::string("b")}, {I(3), std::string("c")}}));
    }
    const PxTable px = readWithPxlib(dir / "Loose.db", dir / "Loose.PX");
    EXPECT_TRUE(px.indexAttached);
    EXPECT_EQ(px.rows.size(), 3u);
    // A table holding a key twice cannot be put in order: it stays as it is.
    Table twice(db, "Twice");
    twice.open();
    EXPECT_EQ(twice.recordCount(), 2);
    EXPECT_THROW(twice.appendRecord({I(5)}), EngineError);
    EXPECT_EQ(twice.recordCount(), 2);
}

INSTANTIATE_TEST_SUITE_P(KeyedAndUnkeyed, PxlibTables,
                         ::testing::Values(Case{"keyed", 1}, Case{"unkeyed", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vertek::test
