// Table levels: every file of a table is written at the level its design needs (5, or 7 for a
// descending or unique secondary index), an existing table keeps its level, and the .VAL takes
// its table's level with the layout engine-written level-4/5 files show.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "StoreTestUtil.h"
#include "paradox/ByteCoding.h"
#include "paradox/TableFiles.h"
#include "paradox/Text.h"
#include "paradox/ValFile.h"
#include "support/PxlibReader.h"
#include "support/TempDir.h"

namespace vertek::test {
namespace {

namespace fs = std::filesystem;
namespace c = vertek::paradox::coding;
using namespace vertek::paradox;

const unsigned char* bytesOf(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// Checks that every file of the table in dir is written at `version`, with the table-name
// width of that level; returns how many files were checked.
int expectFamilyAt(const fs::path& dir, const std::string& stem, std::uint8_t version) {
    const int nameLength = version >= format::kFileVersion7 ? 261 : 79;
    int files = 0;
    for (const auto& p : companionFiles(dir / (stem + ".DB"))) {
        SCOPED_TRACE(p.filename().string());
        ++files;
        const std::string bytes = readFile(p);
        const auto* d = bytesOf(bytes);
        const std::string ext = upperName(p.extension().string());
        if (ext == ".VAL") {
            // Version, and a footer whose table name has the level's width.
            EXPECT_EQ(d[1], version);
            const std::size_t footer = c::getU32(d + 0x09);
            const std::size_t n = c::getU16(d + footer);
            const std::size_t nameAt = footer + 6 + 4 * n;
            EXPECT_EQ(bytes.size(), nameAt + c::getU16(d + footer + 4));
            const std::string dbBytes = readFile(dir / (stem + ".DB"));
            const DataHeader table = parseDataHeader(bytesOf(dbBytes), dbBytes.size(), stem);
            EXPECT_EQ(std::string(bytes.data() + nameAt + static_cast<std::size_t>(nameLength)),
                      table.fieldNames[0]);
            continue;
        }
        EXPECT_EQ(d[format::off::FileVersionId], version);
        const unsigned k = c::getU16(d + format::off::NumFields);
        if (ext == ".PX" || ext[1] == 'Y') {
            EXPECT_EQ(c::getU16(d + format::off::RealHeaderSize), 0x58u + 2 * k + 4 + nameLength);
            const bool level5 =
                version == format::kFileVersion5First || version == format::kFileVersion5;
            if (ext == ".PX") {
                EXPECT_EQ(c::getU32(d + format::off::AutoInc), level5 ? 2u : 1u);
            }
        } else {
            EXPECT_EQ(c::getU16(d + format::off::FileVersion2), 0x0100u | version);
            EXPECT_EQ(c::getU16(d + format::off::FileVersion3), 0x0100u | version);
            // The field names follow a table name of the level's width.
            const std::size_t namesAt = 0x78 + 6 * k + 4 + static_cast<std::size_t>(nameLength);
            const DataHeader h = parseDataHeader(d, bytes.size(), p.filename().string());
            EXPECT_EQ(std::string(bytes.data() + namesAt), h.fieldNames[0]);
        }
    }
    const fs::path db = dir / (stem + ".DB");
    ++files;
    EXPECT_EQ(bytesOf(readFile(db))[format::off::FileVersionId], version);
    const fs::path px = dir / (stem + ".PX");
    const PxTable read = readWithPxlib(db, fs::exists(px) ? px : fs::path());
    EXPECT_TRUE(read.opened);
    if (fs::exists(px)) {
        EXPECT_TRUE(read.indexAttached);
    }
    return files;
}

// A table written at a given level (as another program may have written it).
void writeAtLevel(const fs::path& dir, const std::string& stem, const std::vector<FieldDef>& fields,
                  const std::vector<IndexDef>& indexes, std::uint8_t version) {
    TableImage image = imageFromDefs(fields, indexes, stem + ".DB");
    image.fileVersion = version;
    saveTable(dir / (stem + ".DB"), image, WriteKind::Create);
}

TEST(TableLevels, FollowTheDesignAndSurviveRewrites) {
    const std::vector<FieldDef> plain{{"Codigo", FieldType::Short},
                                      {"Nombre", FieldType::Alpha, 20},
                                      {"Cant", FieldType::Number}};
    const std::vector<FieldDef> required{{"LR", FieldType::Long, 0, true},
                                         {"Ins", FieldType::Long, 0, true},
                                         {"Min", FieldType::Number}};
    const IndexDef key1{"", {"Codigo"}, ixPrimary | ixUnique};
    const IndexDef key2{"", {"LR", "Ins"}, ixPrimary | ixUnique};
    const IndexDef byName{"Nombre", {"Nombre"}, 0};
    const IndexDef caseInsensitive{"PorNombre", {"Nombre"}, ixCaseInsensitive};
    const IndexDef descending{"PorMin", {"Min", "LR"}, ixDescending | ixCaseInsensitive};
    const IndexDef unique{"Unico", {"Nombre"}, ixUnique};
    const auto none = [](Database&, const std::string&) {};
    const auto addShort = [](Database& db, const std::string& t) {
        db.addColumns(t, {{"Extra", FieldType::Short}});
    };
    const auto addLong = [](Database& db, const std::string& t) {
        db.addColumns(t, {{"Extra", FieldType::Long}});
    };
    const auto append = [](Database& db, const std::string& t) {
        Table table(db, t);
        table.open();
        table.appendRecord({I(7), std::string("x"), 1.5});
        table.close();
    };
    const auto indexOn = [](const IndexDef& ix) {
        return [ix](Database& db, const std::string& t) { db.createIndex(t, ix); };
    };
    struct Case {
        const char* name;
        std::vector<FieldDef> fields;
        std::vector<IndexDef> indexes;
        std::uint8_t writtenAt;  // 0: created by our store
        std::function<void(Database&, const std::string&)> change;
        std::uint8_t expected;
    };
    const std::vector<Case> cases{
        {"new, level-5 types", required, {key2}, 0, none, 0x0B},
        {"new, case-insensitive index", plain, {key1, byName, caseInsensitive}, 0, none, 0x0B},
        {"new, descending index", required, {key2, descending}, 0, none, 0x0C},
        {"new, unique index", plain, {key1, unique}, 0, none, 0x0C},
        {"level 5, rows appended", plain, {key1, byName}, 0, append, 0x0B},
        {"level 5, column added", required, {key2}, 0, addShort, 0x0B},
        {"level 5, plain index added", plain, {key1}, 0, indexOn(byName), 0x0B},
        {"level 5, descending index added", required, {key2}, 0, indexOn(descending), 0x0C},
        {"level 7 from elsewhere, column added", plain, {key1, byName}, 0x0C, addShort, 0x0C},
        {"level 7 from elsewhere, rows appended", plain, {key1}, 0x0C, append, 0x0C},
        {"level 7 from elsewhere, with required fields", required, {key2}, 0x0C, addShort, 0x0C},
        {"level 4 from elsewhere, level-4 column added",
         plain,
         {key1, byName},
         0x09,
         addShort,
         0x09},
        {"level 4 from elsewhere, long column added", plain, {key1, byName}, 0x09, addLong, 0x0B},
        {"level 5.0 from elsewhere, long column added", plain, {key1}, 0x0A, addLong, 0x0A},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        TempDir dir;
        if (cs.writtenAt) {
            writeAtLevel(dir.path(), "T", cs.fields, cs.indexes, cs.writtenAt);
        } else {
            Database db(dir.path());
            Table t(db, "T.DB");
            t.fieldDefs = cs.fields;
            t.indexDefs = cs.indexes;
            t.createTable();
        }
        Database db(dir.path());
        cs.change(db, "T");
        db.close();
        expectFamilyAt(dir.path(), "T", cs.expected);
        // Our store reads the table back with its structure and required flags.
        Table t(db, "T");
        t.open();
        EXPECT_EQ(t.fieldDefs[0].required, cs.fields[0].required);
    }
}

// The .VAL of a table with required fields, structure by structure, as engine-written level-5
// files lay out required-only checks: the 0x35-byte header, one 0x1C-byte entry per required
// field (field index, no picture, required flag, no pointers), the footer with a 79-byte name.
TEST(ValLayout, RequiredOnlyFieldsAsEngineWrittenLevel5Files) {
    TempDir dir;
    {
        Database db(dir.path());
        Table t(db, "RCI.db");
        t.fieldDefs = {{"LR", FieldType::Long, 0, true},
                       {"Ins", FieldType::Long, 0, true},
                       {"Min", FieldType::Number},
                       {"Max", FieldType::Number},
                       {"TCO", FieldType::Logical, 0, true}};
        t.indexDefs = {{"", {"LR", "Ins"}, ixPrimary | ixUnique}};
        t.createTable();
    }
    const std::string db = readFile(dir / "RCI.db");
    const std::string val = readFile(dir / "RCI.VAL");
    const auto* t = bytesOf(db);

    std::string header(0x35, '\0');
    auto* h = reinterpret_cast<unsigned char*>(header.data());
    h[0x00] = t[0x2E];                     // the table's structure stamp
    h[0x01] = 0x0B;                        // the table's file version
    h[0x02] = 3;                           // entries
    std::memcpy(h + 0x03, t + 0x60, 4);    // the table's update time
    h[0x07] = 6;                           // next field ID
    c::putU32(h + 0x09, 0x35 + 3 * 0x1C);  // footer; no referential-integrity data at 0x0D
    std::string entries;
    for (unsigned char field : {0, 1, 4}) {
        std::string e(0x1C, '\0');
        e[0] = static_cast<char>(field);
        e[2] = 1;
        entries += e;
    }
    const std::string names[] = {"LR", "Ins", "Min", "Max", "TCO"};
    std::string footer = std::string("\x05\x00\x02\x00", 4);
    std::size_t namePart = 79;
    for (const auto& n : names) namePart += n.size() + 1;
    footer += static_cast<char>(namePart);
    footer += '\0';
    footer += std::string("\x01\x00\x02\x00\x03\x00\x04\x00\x05\x00", 10);
    footer += std::string("\x04\x04\x04\x04\x06\x08\x06\x08\x09\x01", 10);
    footer += "RCI.db" + std::string(79 - 6, '\0');
    for (const auto& n : names) footer += n + '\0';

    ASSERT_EQ(val.size(), header.size() + entries.size() + footer.size());
    EXPECT_EQ(val.substr(0, 0x35), header);
    EXPECT_EQ(val.substr(0x35, entries.size()), entries);
    EXPECT_EQ(val.substr(0x35 + entries.size()), footer);
}

// Engine-written .VAL files of levels 4 and 5 (from VERTEK_PARADOX_SAMPLES) are rebuilt from
// their tables byte for byte: field entries (required-only ones among them) and footer, and the
// whole header where the file holds no referential-integrity data (which this store does not
// write: there the header's offsets differ, so only its leading bytes are compared).
TEST(ValLayout, EngineWrittenFilesAreRebuiltByteForByte) {
    const char* samples = std::getenv("VERTEK_PARADOX_SAMPLES");
    if (!samples) GTEST_SKIP() << "VERTEK_PARADOX_SAMPLES not set";
    int compared = 0, requiredOnly = 0;
    for (const auto& e : fs::recursive_directory_iterator(samples)) {
        if (!e.is_regular_file() || !sameFileName(e.path().extension().string(), ".val")) continue;
        const std::string val = readFile(e.path());
        if (val.size() < 0x35) continue;
        const auto* v = bytesOf(val);
        const std::uint8_t version = v[1];
        if (version < format::kFileVersion4 || version >= format::kFileVersion7) continue;
        fs::path db;
        for (const auto& f : fs::directory_iterator(e.path().parent_path()))
            if (sameFileName(f.path().stem().string(), e.path().stem().string()) &&
                sameFileName(f.path().extension().string(), ".db"))
                db = f.path();
        if (db.empty()) continue;
        SCOPED_TRACE(e.path().string());
        const TableImage image = loadTable(db);
        ASSERT_FALSE(image.valUnreadable);
        ASSERT_EQ(image.fileVersion, version);
        const std::string table = readFile(db);
        const auto* t = bytesOf(table);
        const Stamps stamps{t[0x2D], t[0x2E], c::getU32(t + 0x60)};
        // A file that does not carry its table's update time was left behind by a later
        // restructure (its footer names a field since renamed): it describes another table.
        if (c::getU32(v + 0x03) != stamps.updateTime) continue;
        const std::size_t footer = c::getU32(v + 0x09);
        const std::size_t integrity = c::getU32(v + 0x0D);
        const std::size_t entriesEnd = integrity ? integrity : footer;
        // The footer names the table as it was when the checks were written (often a path).
        const std::size_t n = image.fields.size();
        const std::string storedName(val.c_str() + footer + 6 + 4 * n);
        const std::string ours = buildValFile(image, stamps, storedName);
        const std::size_t ourFooter = c::getU32(bytesOf(ours) + 0x09);
        EXPECT_EQ(ours.substr(0, integrity ? 3 : 0x35), val.substr(0, integrity ? 3 : 0x35))
            << "header";
        EXPECT_EQ(ours.substr(0x35, ourFooter - 0x35), val.substr(0x35, entriesEnd - 0x35))
            << "entries";
        EXPECT_EQ(ours.substr(ourFooter), val.substr(footer)) << "footer";
        for (std::size_t at = 0x35; at + 0x1C <= entriesEnd; at += 0x1C) {
            // Count the required-only entries met (required flag, no picture, no pointers).
            if (v[at + 1] != 0 || v[at + 2] != 1 || v[at + 3] != 0) break;
            if (val.compare(at + 4, 0x18, std::string(0x18, '\0')) != 0) break;
            ++requiredOnly;
        }
        ++compared;
    }
    std::printf("rebuilt %d engine-written .VAL files (%d required-only entries)\n", compared,
                requiredOnly);
}

}  // namespace
}  // namespace vertek::test
