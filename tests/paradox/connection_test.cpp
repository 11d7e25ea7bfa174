/*
 * Tests Connection's life cycle. `open` needs a path that names an existing directory, and
 * `database()` works only while connected. `setPath` is refused while connected, and `close`
 * writes pending rows and leaves tables built on the connection unusable until it is opened again.
 */
#include "paradox/Connection.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace vertek::paradox {
namespace {

TEST(Connection, OpensOnlyAnExistingDirectoryAndKeepsItsPathWhileConnected) {
    vertek::test::TempDir dir;
    Connection db("dbTolvan");
    EXPECT_THROW(db.open(), EngineError);  // no path yet
    db.setPath(dir.path() / "missing");
    EXPECT_THROW(db.open(), EngineError);
    EXPECT_FALSE(db.connected());
    EXPECT_THROW(db.database(), EngineError);

    db.setPath(dir.path());
    db.open();
    EXPECT_TRUE(db.connected());
    EXPECT_EQ(db.database().directory(), dir.path());
    EXPECT_THROW(db.setPath(dir.path() / "other"), EngineError);
    db.close();
    EXPECT_FALSE(db.connected());
}

TEST(Connection, CloseWritesPendingRowsAndOrphansItsTables) {
    vertek::test::TempDir dir;
    Connection db("Tolvan");
    db.setPath(dir.path());
    db.open();
    Table t(db.database(), "T");
    t.fieldDefs = {{"Codigo", FieldType::Long, 0, true}, {"Nombre", FieldType::Alpha, 10, false}};
    t.indexDefs = {{"", {"Codigo"}, ixPrimary | ixUnique}};
    t.createTable();
    t.open();
    t.appendRecord({std::int64_t{1}, std::string("uno")});
    db.flushTables();
    db.close();
    EXPECT_THROW(t.recordCount(), EngineError);

    db.open();
    // "t.db" finds the table created as "T", so table names match with or without the extension
    // and regardless of case.
    Table again(db.database(), "t.db");
    again.open();
    EXPECT_EQ(again.recordCount(), 1);
    EXPECT_EQ(again.field("Nombre"), Value(std::string("uno")));
}

}  // namespace
}  // namespace vertek::paradox
