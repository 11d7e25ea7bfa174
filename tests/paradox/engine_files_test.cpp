// Tables written by the original engine (a directory of sample families named by the
// environment variable VERTEK_PARADOX_SAMPLES; skipped when it is not set): every table this
// store can open reads exactly as pxlib reads it, and survives a rewrite that pxlib still reads.

#include <gtest/gtest.h>

#include <cstdlib>

#include "StoreTestUtil.h"
#include "paradox/LanguageDriver.h"
#include "paradox/Text.h"
#include "support/PxlibReader.h"
#include "support/TempDir.h"

namespace vertek::test {
namespace {

namespace fs = std::filesystem;
using namespace vertek::paradox;

std::vector<fs::path> sampleTables() {
    std::vector<fs::path> out;
    const char* dir = std::getenv("VERTEK_PARADOX_SAMPLES");
    if (!dir) return out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file() && sameFileName(e.path().extension().string(), ".db"))
            out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

// Copies the table's family (same stem, any extension) into dir.
void copyFamily(const fs::path& db, const fs::path& dir) {
    for (const auto& e : fs::directory_iterator(db.parent_path()))
        if (sameFileName(e.path().stem().string(), db.stem().string()))
            fs::copy_file(e.path(), dir / e.path().filename());
}

// pxlib's values with text recoded to Windows-1252, as our store gives them.
Rows normalised(const PxTable& px, std::uint16_t codePage) {
    Rows rows = px.rows;
    for (auto& row : rows)
        for (std::size_t i = 0; i < row.size(); ++i) {
            auto* s = std::get_if<std::string>(&row[i]);
            if (s && px.fields[i].type == pxfAlpha)
                recodeToCp1252(reinterpret_cast<unsigned char*>(s->data()), s->size(), codePage);
        }
    return rows;
}

// The rows as printed, in sorted order: the same multiset of rows whatever their order.
std::vector<std::string> sortedRendering(const Rows& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(render(row));
    std::sort(out.begin(), out.end());
    return out;
}

TEST(EngineFiles, ReadAsPxlibReadsThemAndStayReadableAfterARewrite) {
    const auto tables = sampleTables();
    if (tables.empty()) GTEST_SKIP() << "VERTEK_PARADOX_SAMPLES not set";
    int compared = 0, refused = 0, rewritten = 0, recoded = 0;
    for (const auto& path : tables) {
        SCOPED_TRACE(path.string());
        TempDir dir;
        copyFamily(path, dir.path());
        const fs::path db = dir / path.filename();
        const PxTable px = readWithPxlib(db);
        Rows ours;
        std::uint16_t codePage = 1252;
        try {
            Database database(dir.path());
            Table t(database, path.filename().string());
            t.open();
            ours = readAll(t);
            EXPECT_EQ(t.recordCount(), static_cast<std::int64_t>(ours.size()));
        } catch (const EngineError& e) {
            ++refused;
            std::printf("refused %s: %s\n", path.filename().c_str(), e.what());
            continue;
        }
        if (!px.opened) continue;
        codePage = static_cast<std::uint16_t>(px.codePage);
        ++compared;
        const Rows expected = normalised(px, codePage);
        EXPECT_EQ(ours, expected);
        if (codePage == 437 || codePage == 850) {
            // pxlib's own conversion (through iconv) agrees with ours for OEM tables.
            const PxTable converted = readWithPxlib(db, {}, "CP1252");
            if (converted.errors.empty()) {
                ++recoded;
                EXPECT_EQ(ours, converted.rows);
            }
        }

        // A column addition rewrites the whole family under our driver: our store and pxlib
        // still read the same rows (with the new column empty), the primary index attaches,
        // and every secondary index file holds one entry per row.
        Database database(dir.path());
        try {
            database.addColumns(path.filename().string(),
                                {{"VtkExtra", FieldType::Long, 0, false}});
        } catch (const EngineError& e) {
            std::printf("not rewritten %s: %s\n", path.filename().c_str(), e.what());
            continue;
        }
        ++rewritten;
        Rows widened = expected;
        for (auto& row : widened) row.push_back(Value{});
        Table t(database, path.filename().string());
        t.open();
        const bool keyed = t.indexDefs.size() > 0 && (t.indexDefs[0].options & ixPrimary);
        Rows after = readAll(t);
        t.close();
        if (!keyed) {
            EXPECT_EQ(after, widened);
        }
        EXPECT_EQ(sortedRendering(after), sortedRendering(widened));
        fs::path pxFile;
        for (const auto& e : fs::directory_iterator(dir.path())) {
            const std::string ext = upperName(e.path().extension().string());
            if (ext == ".PX") pxFile = e.path();
            if (ext.size() == 4 && ext[1] == 'X' && ext != ".PX") {
                const PxTable xt = readWithPxlib(e.path());
                if (xt.fileType == 5 || xt.fileType == 8) {
                    EXPECT_TRUE(xt.opened) << e.path();
                    EXPECT_EQ(xt.numRecords, static_cast<int>(after.size())) << e.path();
                }
            }
        }
        const PxTable px2 = readWithPxlib(db, keyed ? pxFile : fs::path());
        ASSERT_TRUE(px2.opened);
        EXPECT_EQ(sortedRendering(px2.rows), sortedRendering(widened));
        if (keyed) {
            EXPECT_TRUE(px2.indexAttached);
            EXPECT_EQ(px2.rowsViaIndex, px2.rows);
        }
    }
    std::printf(
        "compared %d tables (%d OEM ones also through pxlib's recoding), refused %d, rewritten "
        "%d\n",
        compared, recoded, refused, rewritten);
}

}  // namespace
}  // namespace vertek::test
