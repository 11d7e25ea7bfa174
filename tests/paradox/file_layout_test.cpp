// The bytes of the files we write: value coding, header layouts, the index trees and the
// stamps that bind a table's files together.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "StoreTestUtil.h"
#include "paradox/ByteCoding.h"
#include "paradox/FieldCodec.h"
#include "paradox/LanguageDriver.h"
#include "support/PxlibReader.h"
#include "support/TempDir.h"

namespace vertek::test {
namespace {

namespace fs = std::filesystem;
namespace c = vertek::paradox::coding;
using namespace vertek::paradox;

// Formats bytes as uppercase hex pairs joined by single spaces, so {0x80, 0x01} gives "80 01" and
// n == 0 gives "".
std::string hex(const unsigned char* p, std::size_t n) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        if (i) out += ' ';
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

// Sizes the buffer from the field's layout and checks that decodeValue gives the value back. Each
// case therefore tests both directions. The check is an EXPECT, so the hex is still returned and
// compared when the round trip fails.
std::string encoded(const FieldDef& def, const Value& v) {
    const int bytes = layoutOf(def).bytes;
    std::vector<unsigned char> buf(static_cast<std::size_t>(bytes));
    encodeValue(def, bytes, v, buf.data());
    EXPECT_EQ(decodeValue(def, bytes, buf.data()), v) << def.name;
    return hex(buf.data(), buf.size());
}

// The cases show the coding rules. Null is all zero bytes. A Short 1 is 0x0001 with its top bit
// set, giving "80 01". A Short -1 is 0xFFFF with that bit cleared, giving "7F FF". A positive
// Number sets the IEEE sign bit: 100.5 is 0x4059200000000000, giving "C0 59 20 ...". A negative
// Number inverts every bit: -1.5 is 0xBFF8000000000000, giving "40 07 FF ...". Alpha text is
// padded with zero bytes up to the field size.
TEST(ValueCoding, KnownByteForms) {
    const FieldDef s{"S", FieldType::Short}, l{"L", FieldType::Long}, n{"N", FieldType::Number},
        b{"B", FieldType::Logical}, d{"D", FieldType::Date}, ts{"T", FieldType::Timestamp},
        a{"A", FieldType::Alpha, 10};
    struct Case {
        FieldDef def;
        Value value;
        const char* bytes;
    };
    const Case cases[] = {
        {s, I(1), "80 01"},
        {s, I(0), "80 00"},
        {s, I(-1), "7F FF"},
        {s, Value{}, "00 00"},
        {l, I(1), "80 00 00 01"},
        {l, I(-1), "7F FF FF FF"},
        {l, I(2147483647), "FF FF FF FF"},
        {n, 100.5, "C0 59 20 00 00 00 00 00"},
        {n, -1.5, "40 07 FF FF FF FF FF FF"},
        {n, 0.0, "80 00 00 00 00 00 00 00"},
        {n, Value{}, "00 00 00 00 00 00 00 00"},
        {b, true, "81"},
        {b, false, "80"},
        {d, Date{1996, 5, 4}, "80 0B 1E CF"},
        {d, Date{2018, 1, 1}, "80 0B 3D B7"},
        {d, Date{1, 1, 1}, "80 00 00 01"},
        {ts, DateTime{{2020, 2, 1}, 1, 0, 1, 0}, "C2 CC F9 8A CB 19 34 00"},
        {a, std::string("AB"), "41 42 00 00 00 00 00 00 00 00"},
        {a, std::string("ABCDEFGHIJ"), "41 42 43 44 45 46 47 48 49 4A"},
    };
    for (const auto& cs : cases) EXPECT_EQ(encoded(cs.def, cs.value), cs.bytes) << cs.def.name;
    // The empty string is null; -0.0 is stored as +0.0.
    EXPECT_EQ(encoded(n, 0.0), encoded(n, 0.0));
    // One 10-byte buffer serves the 10-byte Alpha and, through its first 8 bytes, the Number.
    std::vector<unsigned char> buf(10);
    encodeValue(a, 10, std::string(), buf.data());
    EXPECT_EQ(decodeValue(a, 10, buf.data()), Value{});
    encodeValue(n, 8, -0.0, buf.data());
    EXPECT_EQ(hex(buf.data(), 8), "80 00 00 00 00 00 00 00");
}

// Checks byte order against value order over a run of increasing doubles. prev starts as the 8
// zero bytes of a null, so the first comparison checks that null sorts below -1e300. memcmp
// compares unsigned bytes, which is why the coding sets the sign bit on positives and inverts
// negatives.
TEST(ValueCoding, EncodedOrderIsNumericOrderWithNullFirst) {
    const double values[] = {-1e300, -2.5, -1.0, -1e-300, 0.0, 1e-300, 1.0, 2.5, 1e300};
    unsigned char prev[8] = {0};  // null
    for (double v : values) {
        unsigned char cur[8];
        c::putFlippedDouble(cur, v);
        EXPECT_LT(std::memcmp(prev, cur, 8), 0) << v;
        std::memcpy(prev, cur, 8);
    }
    // Round-trips day numbers from -999 upward in steps of 997 through civilDate and dayNumber.
    // The range includes days before the one Date{1, 1, 1} encodes.
    for (std::int64_t day = -1000; day < 800000; day += 997) {
        int y, m, d;
        c::civilDate(day + 1, y, m, d);
        EXPECT_EQ(c::dayNumber(y, m, d), day + 1);
    }
}

TEST(ValueCoding, OemTextBecomesWindows1252) {
    struct Case {
        std::uint16_t codePage;
        std::string in, out;
    };
    const Case cases[] = {
        {437, "Prote\xA1na \x81\xA4", "Prote\xEDna \xFC\xF1"},
        {850, "Energ\x82tico \xA2\xB5\xC9", "Energ\xE9tico \xF3\xC1?"},
        {1252, "Energ\xE9tico", "Energ\xE9tico"},
    };
    // The 850 case ends in '?': a byte with no Windows-1252 counterpart becomes a question mark.
    // Code page 1252 leaves the text unchanged.
    for (const auto& cs : cases) {
        std::string text = cs.in;
        recodeToCp1252(reinterpret_cast<unsigned char*>(text.data()), text.size(), cs.codePage);
        EXPECT_EQ(text, cs.out) << cs.codePage;
    }
}

// Header helpers over raw bytes.
struct File {
    // The whole file is read once. Each accessor takes an offset from the start of the file.
    std::string bytes;
    explicit File(const fs::path& p) : bytes(readFile(p)) {}
    const unsigned char* d() const { return reinterpret_cast<const unsigned char*>(bytes.data()); }
    unsigned u8(int off) const { return d()[off]; }
    unsigned u16(int off) const { return c::getU16(d() + off); }
    std::uint32_t u32(int off) const { return c::getU32(d() + off); }
    std::string hexAt(int off, int n) const { return hex(d() + off, static_cast<std::size_t>(n)); }
};

// The worked examples at level 5 (79-byte table names), the level of tables without a
// descending or unique index; MMI, with one, is level 7 (261-byte table names).
TEST(HeaderLayout, MatchesTheWorkedExamples) {
    TempDir dir;
    Database db(dir.path());
    {
        Table t(db, "TI.db");
        t.fieldDefs = {{"Codigo", FieldType::AutoInc}, {"Nombre", FieldType::Alpha, 15}};
        t.indexDefs = {{"", {"Codigo"}, ixPrimary | ixUnique}, {"Nombre", {"Nombre"}, 0}};
        t.createTable();
    }
    const File ti(dir / "TI.db");
    // The file size equals the 0x800 block size read at offset 0x02, so a freshly created empty
    // table is exactly one header block.
    EXPECT_EQ(ti.bytes.size(), 2048u);
    EXPECT_EQ(ti.u16(0x00), 19u);
    EXPECT_EQ(ti.u16(0x02), 0x800u);
    EXPECT_EQ(ti.hexAt(0x78, 4), "16 04 01 0F");
    EXPECT_EQ(ti.u16(0x66), 0x8Du);
    EXPECT_EQ(ti.u16(0x6E), 0x91u);
    EXPECT_EQ(ti.u16(0x51), 0xF2u);
    EXPECT_EQ(ti.u16(0x64), 3u);
    EXPECT_EQ(ti.hexAt(0xE5, 4), "01 00 02 00");
    EXPECT_EQ(std::string(ti.bytes.data() + 0xE9), "DBWINUS0");
    EXPECT_EQ(std::string(ti.bytes.data() + 0x88), "TI.db");
    EXPECT_EQ(std::string(ti.bytes.data() + 0xD7), "Codigo");
    EXPECT_EQ(ti.u8(0x29), 0x4Cu);
    EXPECT_EQ(ti.u16(0x6A), 1252u);
    EXPECT_EQ(ti.u8(0x39), 0x0Bu);
    EXPECT_EQ(ti.u16(0x58), 0x010Bu);
    EXPECT_EQ(ti.u16(0x5A), 0x010Bu);
    EXPECT_EQ(ti.u32(0x25), 0xFF00FF00u);

    const File x(dir / "TI.X02");
    EXPECT_EQ(x.u8(0x04), 5u);
    EXPECT_EQ(x.u16(0x00), 21u);
    EXPECT_EQ(x.u16(0x21), 3u);
    EXPECT_EQ(x.u16(0x23), 2u);
    EXPECT_EQ(x.u8(0x15), 2u);
    EXPECT_EQ(x.hexAt(0xF3, 6), "02 00 02 00 03 00");
    EXPECT_EQ(x.u16(0x51), 0x102u);
    EXPECT_EQ(x.u8(0x39), 0x0Bu);
    EXPECT_EQ(x.u16(0x64), 4u);
    EXPECT_EQ(x.u8(0x55), 0u);
    // The .Y02 carries its own type byte (4), distinct from the .X02's.
    const File y(dir / "TI.Y02");
    EXPECT_EQ(y.u8(0x04), 4u);
    EXPECT_EQ(y.u16(0x00), 25u);
    EXPECT_EQ(y.u16(0x21), 2u);
    EXPECT_EQ(y.u16(0x51), 175u);
    EXPECT_EQ(y.u8(0x39), 0x0Bu);
    EXPECT_EQ(y.hexAt(0x58, 4), "01 0F 16 04");
    const File px(dir / "TI.PX");
    EXPECT_EQ(px.u8(0x04), 1u);
    EXPECT_EQ(px.u16(0x1E), 1u);
    EXPECT_EQ(px.u8(0x20), 0u);
    EXPECT_EQ(px.u16(0x51), 173u);
    EXPECT_EQ(px.u8(0x39), 0x0Bu);
    EXPECT_EQ(px.u32(0x49), 2u);

    {
        Table t(db, "LR.db");
        t.fieldDefs = {{"Codigo", FieldType::AutoInc},
                       {"Nombre", FieldType::Alpha, 40},
                       {"Cat", FieldType::Long}};
        t.indexDefs = {{"", {"Codigo"}, ixPrimary | ixUnique},
                       {"Cat", {"Cat"}, 0},
                       {"CatNom", {"Cat", "Nombre"}, 0}};
        t.createTable();
        Table mmi(db, "MMI.db");
        mmi.fieldDefs = {
            {"CMM", FieldType::Long}, {"CIns", FieldType::Long}, {"Valor", FieldType::Number}};
        mmi.indexDefs = {{"", {"CMM", "CIns"}, ixPrimary | ixUnique},
                         {"PorValor", {"Valor", "CMM"}, ixDescending | ixCaseInsensitive}};
        mmi.createTable();
    }
    EXPECT_TRUE(fs::exists(dir / "LR.X03"));
    const File xg(dir / "LR.XG0");
    // The composite index's .XG0 carries type 8, while the single-field .X02 carries 5. These are
    // the two values that engine_files_test counts as secondary index files.
    EXPECT_EQ(xg.u8(0x04), 8u);
    EXPECT_EQ(xg.u8(0x15), 3u);
    EXPECT_EQ(xg.u16(0x68), 0xB6u);
    EXPECT_EQ(std::string(xg.bytes.data() + 0x10E), "CatNom");
    EXPECT_EQ(xg.u16(0x51), 0x115u);
    const File pv(dir / "MMI.XG0");
    EXPECT_EQ(pv.u8(0x55), 0x11u);
    EXPECT_EQ(pv.u8(0x39), 0x0Cu);
    EXPECT_EQ(pv.u16(0x58), 0x010Cu);
    const File mmiDb(dir / "MMI.db"), mmiPx(dir / "MMI.PX");
    EXPECT_EQ(mmiDb.u8(0x39), 0x0Cu);
    // The offset of the first field name is built from fixed parts plus the 261-byte table name of
    // this level, so the check fails if the name area keeps its level-5 width.
    EXPECT_EQ(std::string(mmiDb.bytes.data() + 0x78 + 6 + 4 + 12 + 261), "CMM");
    EXPECT_EQ(mmiPx.u16(0x51), 0x58u + 4 + 4 + 261);
    EXPECT_EQ(mmiPx.u32(0x49), 1u);
    // The position of these bytes is not fixed: it is read from the 16-bit value at 0x66 and
    // offset by 0x58.
    const int numbersAt = static_cast<int>(pv.u16(0x66)) + 0x58;
    EXPECT_EQ(pv.hexAt(numbersAt, 10), "03 80 01 80 03 00 04 00 05 00");
}

TEST(HeaderLayout, LongHeadersAndWideRecordsTakeBiggerHeadersAndBlocks) {
    TempDir dir;
    Database db(dir.path());
    Table t(db, "Wide.db");
    // Sixty names of 25 characters each ("Campo_", two digits, "_" and 16 x's) make the header
    // outgrow 0x800 bytes. Sixty 100-byte fields make 6000-byte records.
    for (int i = 0; i < 60; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Campo_%02d_xxxxxxxxxxxxxxxx", i);
        t.fieldDefs.push_back({name, FieldType::Alpha, 100});
    }
    t.indexDefs = {{"", {t.fieldDefs[0].name}, ixPrimary | ixUnique}};
    t.createTable();
    t.open();
    // Rows are appended with keys "e" down to "a", and only the first two fields are given.
    // pxlib's rows[0] holding "a" shows that rows are stored in key order, not in append order.
    for (int i = 0; i < 5; ++i)
        t.appendRecord({std::string(1, static_cast<char>('e' - i)), std::string(100, 'x')});
    t.close();
    const File f(dir / "Wide.db");
    EXPECT_EQ(f.u16(0x02), 0x1000u);
    EXPECT_EQ(f.u8(0x05), 8u);  // 6000-byte records need 8 KiB blocks
    const PxTable px = readWithPxlib(dir / "Wide.db", dir / "Wide.PX");
    ASSERT_TRUE(px.opened);
    EXPECT_EQ(px.fields.size(), 60u);
    EXPECT_EQ(px.fields[59].name, t.fieldDefs[59].name);
    ASSERT_EQ(px.rows.size(), 5u);
    EXPECT_EQ(px.rows[0][0], Value(std::string("a")));
    EXPECT_EQ(px.rows[4][1], Value(std::string(100, 'x')));
    EXPECT_TRUE(px.indexAttached);
}

// Checks the relations that bind the files of a table, and returns the DB's change stamp.
unsigned checkStamps(const fs::path& dir, const std::string& stem,
                     const std::vector<std::string>& indexExts) {
    const File db(dir / (stem + ".DB"));
    const File px(dir / (stem + ".PX"));
    EXPECT_EQ(px.u8(0x2C), db.u8(0x2D));
    EXPECT_GE(db.u8(0x2D), 2u);
    for (const auto& ext : indexExts) {
        const File x(dir / (stem + ".X" + ext));
        const File y(dir / (stem + ".Y" + ext));
        EXPECT_EQ(x.u8(0x2C), 0xFFu);
        EXPECT_EQ(x.u8(0x2F), px.u8(0x2C)) << ext;
        EXPECT_EQ(x.u8(0x2E), db.u8(0x2E)) << ext;
        EXPECT_EQ(y.u8(0x2C), x.u8(0x2D)) << ext;
        EXPECT_GE(x.u32(0x60), db.u32(0x60)) << ext;
    }
    // The .VAL file is optional; when present, its first byte and its 32-bit value at offset 3
    // must match the DB's.
    if (fs::exists(dir / (stem + ".VAL"))) {
        const File val(dir / (stem + ".VAL"));
        EXPECT_EQ(val.u8(0), db.u8(0x2E));
        EXPECT_EQ(val.u32(3), db.u32(0x60));
    }
    return db.u8(0x2D);
}

TEST(Stamps, HoldAfterEveryKindOfWrite) {
    TempDir dir;
    Database db(dir.path());
    {
        Table t(db, "Rel.DB");
        t.fieldDefs = {{"Codigo", FieldType::AutoInc},
                       {"Nombre", FieldType::Alpha, 25},
                       {"Nut1", FieldType::Long, 0, true},
                       {"Nut2", FieldType::Long, 0, true}};
        t.indexDefs = {{"", {"Codigo"}, ixPrimary | ixUnique}, {"Nombre", {"Nombre"}, 0}};
        t.createTable();
    }
    // A freshly created table starts with change stamp 2. Each later write must raise it, as the
    // EXPECT_GT checks show.
    unsigned stamp = checkStamps(dir.path(), "Rel", {"02"});
    EXPECT_EQ(stamp, 2u);
    {
        Table t(db, "Rel");
        t.open();
        // The required flags are read back from the written header, not kept from the definitions
        // used at creation.
        EXPECT_TRUE(t.fieldDefs[2].required);
        EXPECT_FALSE(t.fieldDefs[1].required);
        t.appendRecord({Value{}, std::string("a"), I(1), I(2)});
        t.close();
    }
    unsigned next = checkStamps(dir.path(), "Rel", {"02"});
    EXPECT_GT(next, stamp);
    const unsigned structure = File(dir / "Rel.DB").u8(0x2E);
    db.addColumns("Rel", {{"Extra", FieldType::Short}});
    EXPECT_GT(File(dir / "Rel.DB").u8(0x2E), structure);
    stamp = next;
    next = checkStamps(dir.path(), "Rel", {"02"});
    EXPECT_GT(next, stamp);
    // The new two-field index adds .XG0/.YG0 files, and the stamps must bind both indexes
    // afterwards.
    db.createIndex("Rel", {"PorNut", {"Nut1", "Nut2"}, 0});
    checkStamps(dir.path(), "Rel", {"02", "G0"});
    // Required flags survive the rewrites.
    Table t(db, "Rel");
    t.open();
    EXPECT_TRUE(t.fieldDefs[3].required);
    // After addColumns the table has five fields. This row omits Nut2 (field 3), which is still
    // required, so the append throws.
    EXPECT_THROW(t.appendRecord({Value{}, std::string("b"), I(1)}), EngineError);
}

// A Val.DB-shaped table large enough for two-level trees in the .PX and the .Y.
TEST(IndexTrees, LargeTableHasValidTwoLevelPrimaryAndSecondaryIndexes) {
    TempDir dir;
    Database db(dir.path());
    Table t(db, "Val.DB");
    t.fieldDefs = {
        {"Ins", FieldType::Long}, {"Nut", FieldType::Long}, {"Valor", FieldType::Number}};
    t.indexDefs = {{"", {"Ins", "Nut"}, ixPrimary | ixUnique}, {"Nut", {"Nut"}, 0}};
    t.createTable();
    t.open();
    // Ins is i / 100 (0 to 299). Because 37 and 100 share no factor, (i * 37) % 100 runs through
    // every Nut from 0 to 99 once in each run of 100 rows. The 30000 (Ins, Nut) keys are therefore
    // unique, and rows arrive ordered by Ins but not by Nut.
    const int rows = 30000;
    for (int i = 0; i < rows; ++i) t.appendRecord({I(i / 100), I((i * 37) % 100), i * 0.5});
    t.close();

    const File pxFile(dir / "Val.PX");
    EXPECT_EQ(pxFile.u8(0x20), 2u);
    const PxTable px = readWithPxlib(dir / "Val.DB", dir / "Val.PX");
    ASSERT_TRUE(px.opened);
    // gtest streams the message only when the check fails, so front() runs only when errors is
    // non-empty.
    EXPECT_TRUE(px.errors.empty()) << px.errors.front();
    ASSERT_EQ(px.rows.size(), static_cast<std::size_t>(rows));
    EXPECT_TRUE(px.indexAttached);
    EXPECT_EQ(px.rowsViaIndex, px.rows);
    EXPECT_TRUE(std::is_sorted(px.rows.begin(), px.rows.end(), [](const auto& a, const auto& b) {
        return std::tie(std::get<std::int64_t>(a[0]), std::get<std::int64_t>(a[1])) <
               std::tie(std::get<std::int64_t>(b[0]), std::get<std::int64_t>(b[1]));
    }));

    // The X: one record per row, sorted by (Nut, Ins, Nut), each pointing at the DB block that
    // holds its row.
    const PxTable x = readWithPxlib(dir / "Val.X02");
    ASSERT_TRUE(x.opened);
    ASSERT_EQ(x.fields.size(), 4u);
    EXPECT_EQ(x.fields[0].name, "Nut");
    EXPECT_EQ(x.fields[1].name, "Ins");
    EXPECT_EQ(x.fields[3].name, "Blk Num");
    ASSERT_EQ(x.rows.size(), static_cast<std::size_t>(rows));
    // The test takes each row to be 16 bytes (two Longs and a Number) and blocks to be packed
    // full. That gives 2042 / 16 = 127 rows per block, so row r sits in block r / 127 + 1; for
    // example, row 127 is in block 2.
    const std::size_t perBlock = (2048 - 6) / 16;
    std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> blockOf;
    for (std::size_t r = 0; r < px.rows.size(); ++r)
        blockOf[{std::get<std::int64_t>(px.rows[r][0]), std::get<std::int64_t>(px.rows[r][1])}] =
            static_cast<std::int64_t>(r / perBlock + 1);
    for (std::size_t r = 0; r < x.rows.size(); ++r) {
        const auto& row = x.rows[r];
        EXPECT_EQ(row[0], row[2]);
        // The X row's fields are (Nut, Ins, ...), so the key is rebuilt as (Ins, Nut) to look up
        // the block.
        const auto key =
            std::make_pair(std::get<std::int64_t>(row[1]), std::get<std::int64_t>(row[0]));
        // ASSERT stops at the first wrong block instead of reporting thousands. at() throws if an
        // X row names a key that no DB row has.
        ASSERT_EQ(row[3], Value(blockOf.at(key))) << r;
        // Strict ordering between neighbours also shows that no (Nut, Ins) pair appears twice.
        if (r) {
            const auto& p = x.rows[r - 1];
            EXPECT_LT(
                std::make_pair(std::get<std::int64_t>(p[0]), std::get<std::int64_t>(p[1])),
                std::make_pair(std::get<std::int64_t>(row[0]), std::get<std::int64_t>(row[1])));
        }
    }

    // The Y: two levels; the root's counts add up to the X's records and its keys are the
    // first keys of the X.
    const File y(dir / "Val.Y02");
    EXPECT_EQ(y.u8(0x20), 2u);
    EXPECT_EQ(y.u16(0x1E), 1u);
    const int entry = static_cast<int>(y.u16(0x00));
    // The root block is read at 0x800, right after a 2048-byte header.
    const unsigned char* root = y.d() + 0x800;
    // The signed 16-bit value at root + 4, divided by the entry size, plus one, gives the entry
    // count; a value of 0 means one entry.
    const int entries = c::getS16(root + 4) / entry + 1;
    std::int64_t sum = 0;
    // Each entry's 2-byte count sits 4 bytes before its end. The counts must sum to 30000, one per
    // X record.
    for (int i = 0; i < entries; ++i) sum += c::getFlippedInt(root + 6 + i * entry + entry - 4, 2);
    EXPECT_EQ(sum, rows);
    // The root's first key, the 4 bytes after its 6-byte block start, must equal the first Nut in
    // the X.
    EXPECT_EQ(c::getFlippedInt(root + 6, 4), std::get<std::int64_t>(x.rows[0][0]));
}

}  // namespace
}  // namespace vertek::test
