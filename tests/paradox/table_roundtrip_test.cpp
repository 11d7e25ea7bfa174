// Tables we create and fill, read back through our store and through pxlib.

#include <gtest/gtest.h>

#include <map>

#include "StoreTestUtil.h"
#include "paradox/Paradox.h"
#include "support/PxlibReader.h"
#include "support/TempDir.h"

namespace vertek::test {
namespace {

using namespace vertek::paradox;

// Eight fields, one for each supported type. Alpha is the only type given a size (12), and the
// second row fills that size exactly with twelve letters.
std::vector<FieldDef> everyTypeFields() {
    return {
        {"Codigo", FieldType::AutoInc, 0, false}, {"Nombre", FieldType::Alpha, 12, false},
        {"Fecha", FieldType::Date, 0, false},     {"Corto", FieldType::Short, 0, false},
        {"Largo", FieldType::Long, 0, false},     {"Valor", FieldType::Number, 0, false},
        {"Activo", FieldType::Logical, 0, false}, {"Ultima", FieldType::Timestamp, 0, false},
    };
}

// Rows in the order we append them; the key (Codigo) is assigned 1, 2, 3...
Rows everyTypeRows() {
    // Row 1 holds a non-ASCII Windows-1252 byte in Nombre. Row 2 uses extremes: a leap day,
    // -32767, the largest 32-bit value and a millisecond in the timestamp. Row 3 is all empty
    // values. Row 4 has zeros, the earliest date and an empty Logical. Codigo is empty in every
    // row because the table fills it in.
    return {
        {Value{}, std::string("Ma\xEDz"), Date{1996, 5, 4}, I(1), I(-1), 100.5, true,
         DateTime{{2020, 2, 1}, 1, 0, 1, 0}},
        {Value{}, std::string("ABCDEFGHIJKL"), Date{2000, 2, 29}, I(-32767), I(2147483647), -1.5,
         false, DateTime{{1999, 12, 31}, 23, 59, 59, 999}},
        {Value{}, Value{}, Value{}, Value{}, Value{}, Value{}, Value{}, Value{}},
        {Value{}, std::string("x"), Date{1, 1, 1}, I(0), I(0), 0.0, Value{},
         DateTime{{1900, 3, 1}, 0, 0, 0, 0}},
    };
}

Rows withCounters(Rows rows) {
    // The counter starts at 1, so row i expects i + 1 in column 0; the fourth row reads back with
    // Codigo 4.
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i][0] = static_cast<std::int64_t>(i + 1);
    return rows;
}

TEST(TableRoundTrip, KeyedTableOfEveryTypeReadsBackHereAndInPxlib) {
    TempDir dir;
    {
        // The Database and Table live only inside this block, so both are gone before other
        // readers open the files.
        Database db(dir.path());
        Table t(db, "Every.DB");
        t.fieldDefs = everyTypeFields();
        // A primary unique key on Codigo plus a secondary index named Nombre. This gives pxlib one
        // key field and a .PX file it can attach.
        t.indexDefs = {{"", {"Codigo"}, ixPrimary | ixUnique}, {"Nombre", {"Nombre"}, 0}};
        t.createTable();
        t.open();
        for (const auto& row : everyTypeRows()) {
            t.appendRecord(row);
            // Right after an append, the current record is the new one, so its counter must equal
            // its record number.
            EXPECT_EQ(t.field("Codigo"), Value(static_cast<std::int64_t>(t.recNo())));
        }
        t.close();
    }
    const Rows expected = withCounters(everyTypeRows());
    // Read back by the lower-case base name, although the table was created as "Every.DB".
    EXPECT_EQ(readTable(dir.path(), "every"), expected);

    const PxTable px = readWithPxlib(dir / "Every.DB", dir / "Every.PX");
    ASSERT_TRUE(px.opened);
    // The message is streamed only when the check fails, so front() is read only when errors is
    // non-empty.
    EXPECT_TRUE(px.errors.empty()) << px.errors.front();
    ASSERT_EQ(px.fields.size(), 8u);
    // Sizes are in bytes. They are fixed by the type, except Alpha, which keeps the declared 12.
    const std::vector<PxField> fields = {{"Codigo", pxfAutoInc, 4}, {"Nombre", pxfAlpha, 12},
                                         {"Fecha", pxfDate, 4},     {"Corto", pxfShort, 2},
                                         {"Largo", pxfLong, 4},     {"Valor", pxfNumber, 8},
                                         {"Activo", pxfLogical, 1}, {"Ultima", pxfTimestamp, 8}};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(px.fields[i].name, fields[i].name);
        EXPECT_EQ(px.fields[i].type, fields[i].type) << fields[i].name;
        EXPECT_EQ(px.fields[i].size, fields[i].size) << fields[i].name;
    }
    EXPECT_EQ(px.rows, expected);
    EXPECT_EQ(px.fileType, 0);
    EXPECT_EQ(px.keyFields, 1);
    // The counter value pxlib reports, 4, matches the four appended rows.
    EXPECT_EQ(px.autoInc, 4);
    EXPECT_EQ(px.codePage, 1252);
    EXPECT_EQ(px.sortOrder, 0x4C);
    EXPECT_TRUE(px.indexAttached);
    // Reading through the index gives the same order, since the keys were appended in ascending
    // order from 1 to 4.
    EXPECT_EQ(px.rowsViaIndex, expected);
}

TEST(TableRoundTrip, UnkeyedTableKeepsInsertionOrderAndDuplicates) {
    TempDir dir;
    // Rows 1 and 3 are identical and Cat is unsorted, so an exact match shows that nothing was
    // merged or reordered.
    Rows rows = {{I(3), I(1)}, {I(1), I(2)}, {I(3), I(1)}, {Value{}, I(-5)}};
    {
        Database db(dir.path());
        Table t(db, "EN.db");
        t.fieldDefs = {{"Cat", FieldType::Long, 0, false}, {"CNI", FieldType::Long, 0, false}};
        t.createTable();
        t.open();
        for (const auto& r : rows) t.appendRecord(r);
        t.close();
    }
    EXPECT_EQ(readTable(dir.path(), "EN"), rows);
    // Opened with the data file alone, since no index is declared.
    const PxTable px = readWithPxlib(dir / "EN.db");
    ASSERT_TRUE(px.opened);
    EXPECT_EQ(px.fileType, 2);
    EXPECT_EQ(px.rows, rows);
    // With no index definitions, no .PX file is written, and pxlib reports file type 2 where the
    // keyed table gave 0.
    EXPECT_FALSE(std::filesystem::exists(dir / "EN.PX"));
}

}  // namespace
}  // namespace vertek::test
