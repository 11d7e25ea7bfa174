/*
 * Drives `vertek db create`, `dump` and `upgrade` against a Paradox folder made fresh for each
 * test, and checks the JSON and CSV dumps field by field. The fixture creates the folder with an
 * explicit date. Tests add rows with the shared db test helpers, and dumpJson and dumpCsv run the
 * dump command and return its parsed or raw stdout. Expectations follow the tables declared in
 * db::Schema, such as TN's seed rows and the creation date stored in lotes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/CliTestUtil.h"
#include "db/DbTestFiles.h"
#include "db/Schema.h"
#include "paradox/Paradox.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace vertek::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using paradox::Value;

// Formats the local calendar date as YYYY-MM-DD, which is 10 characters plus the terminator in a
// 16-byte buffer. localtime_s takes its arguments in the opposite order to localtime_r.
std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &local);
    return buf;
}

class DbCli : public ::testing::Test {
protected:
    TempDir root{"vertek-dbcli"};
    // Two levels below the temporary root, so SetUp's create also has to make folders that are not
    // there yet.
    fs::path dir = root / "nested" / "work";
    // Initialised before SetUp runs, because members are built in declaration order before the
    // fixture's SetUp is called.
    const std::string created = today();

    void SetUp() override {
        // The date is fixed before the command runs, so it cannot pass midnight in between.
        const auto r = runCli({"db", "create", dir.string(), "--date", created});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    // A failed dump is reported by the EXPECT, and json::parse then throws on output that is not
    // JSON.
    json dumpJson(const char* table) {
        const auto r = runCli({"db", "dump", dir.string(), table});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return json::parse(r.out);
    }
    std::string dumpCsv(const char* table) {
        const auto r = runCli({"db", "dump", dir.string(), table, "--format", "csv"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    }
};

TEST_F(DbCli, DumpShowsFieldsIndexesAndSeedRowsAsJson) {
    // A snapshot is taken first so the test can show at the end that dumping changed nothing in
    // the folder.
    const auto before = snapshot(dir);
    const json tn = dumpJson("TN");
    // Integer fields report size 0, and alphanumeric fields report their declared width.
    EXPECT_EQ(tn["fields"], json::parse(R"([
        {"name":"Codigo","type":"I","size":0,"required":false},
        {"name":"Tipo","type":"A","size":12,"required":false}])"));
    EXPECT_EQ(
        tn["indexes"],
        json::parse(R"([{"name":"","fields":["Codigo"],"options":["ixPrimary","ixUnique"]}])"));
    ASSERT_EQ(tn["rows"].size(), 7u);
    EXPECT_EQ(tn["rows"][0], json::parse(R"([0,"Nutriente"])"));
    EXPECT_EQ(tn["rows"][3], json::parse(R"([3,"Energía"])"));

    // Table names match in any letter case, with or without the ".DB" extension.
    const json lotes = dumpJson("lotes.DB");  // any letter case
    // The seed row keeps a null in its third field and the date passed to create in its fourth.
    EXPECT_EQ(lotes["rows"], json::array({json::array({1, "Genérico", nullptr, created})}));

    const json rrn = dumpJson("RRN");
    EXPECT_EQ(rrn["fields"][0]["required"], true);
    EXPECT_EQ(rrn["fields"][3]["required"], false);
    EXPECT_EQ(rrn["fields"][3]["type"], "N");

    const json mmi = dumpJson("MMI");
    const auto& ix = mmi["indexes"];
    // The index is found by name, so the test does not depend on index order.
    const auto porValor =
        std::find_if(ix.begin(), ix.end(), [](const json& i) { return i["name"] == "PorValor"; });
    ASSERT_NE(porValor, ix.end());
    EXPECT_EQ((*porValor)["fields"], json::parse(R"(["Valor","CMM"])"));
    EXPECT_EQ((*porValor)["options"], json::parse(R"(["ixCaseInsensitive","ixDescending"])"));
    EXPECT_EQ(snapshot(dir), before) << "dumping writes nothing";
}

TEST_F(DbCli, DumpFormatsEveryFieldType) {
    // The first field is autoincrement ("+"), so its empty value is dumped as 1 here and as 2 in
    // the next row.
    append(dir, "LR.db",
           {std::monostate{}, std::string("Lista \"A\", 1"), std::int64_t{-7}, std::monostate{},
            std::int64_t{0}, 0.1, std::int64_t{3}, std::monostate{}, std::monostate{},
            std::monostate{}, paradox::DateTime{{2024, 2, 29}, 13, 5, 9, 250}, -1.5});
    // Only eleven values are given for twelve fields, and the missing Valor dumps as null, shown
    // as a trailing empty CSV column.
    append(dir, "LR.db",
           {std::monostate{}, std::string("B"), std::monostate{}, std::monostate{},
            std::monostate{}, std::monostate{}, std::monostate{}, std::monostate{},
            std::monostate{}, std::monostate{}, paradox::DateTime{{1999, 12, 31}, 23, 59, 58, 0}});
    append(dir, "MMI.db", {std::int64_t{1}, std::int64_t{2}, 2.5, std::int64_t{1}, true});
    append(dir, "MMI.db", {std::int64_t{1}, std::int64_t{3}, 1e-3, std::monostate{}, false});

    const json lr = dumpJson("LR");
    EXPECT_EQ(lr["fields"][10]["type"], "@");
    EXPECT_EQ(lr["fields"][0]["type"], "+");
    EXPECT_EQ(lr["fields"][6]["type"], "S");
    // A timestamp with 250 ms prints ".250", while the one below with 0 ms prints no fraction.
    EXPECT_EQ(lr["rows"][0], json::parse(R"([1,"Lista \"A\", 1",-7,null,0,0.1,3,null,null,null,
                                             "2024-02-29T13:05:09.250",-1.5])"));
    EXPECT_EQ(lr["rows"][1][10], "1999-12-31T23:59:58");

    const json mmi = dumpJson("MMI");
    EXPECT_EQ(mmi["fields"][4]["type"], "L");
    EXPECT_EQ(mmi["rows"], json::parse(R"([[1,2,2.5,1,true],[1,3,0.001,null,false]])"));

    // A CSV value containing quotes or a comma is quoted, with its quotes doubled, and nulls
    // become empty columns.
    EXPECT_EQ(dumpCsv("LR"),
              "Codigo,Nombre,Cat,MS,Precio,Cons,TCO,DefMS,DefPx,DefCon,Ultima,Valor\n"
              "1,\"Lista \"\"A\"\", 1\",-7,,0,0.1,3,,,,2024-02-29T13:05:09.250,-1.5\n"
              "2,B,,,,,,,,,1999-12-31T23:59:58,\n");
    // Logical fields print true or false, and 1e-3 prints as 0.001.
    EXPECT_EQ(dumpCsv("MMI"), "CMM,CIns,Valor,Red,DefRed\n1,2,2.5,1,true\n1,3,0.001,,false\n");
    EXPECT_EQ(dumpCsv("TI"),
              "Codigo,Nombre\n1,Forraje\n2,Proteico\n3,Energético\n4,Graso\n5,Vit y Mineral.\n"
              "6,Otros\n");
}

TEST_F(DbCli, DumpListsRowsInKeyOrderOrInInsertionOrder) {
    const std::vector<std::vector<Value>> rows{{std::int64_t{2}, std::int64_t{1}},
                                               {std::int64_t{1}, std::int64_t{5}},
                                               {std::int64_t{1}, std::int64_t{2}},
                                               {std::int64_t{2}, std::int64_t{1}}};
    // ER.db is keyed on Cat;Cod and takes the first three rows; EN.db has no key and takes all,
    // the repeated row too.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // ER gets rows 0 to 2 only, because row 3 repeats row 0's key (2,1).
        if (i < 3) append(dir, "ER.db", rows[i]);
        append(dir, "EN.db", rows[i]);
    }
    // A keyed table dumps in key order: (1,2), (1,5), (2,1).
    EXPECT_EQ(dumpJson("ER")["rows"], json::parse("[[1,2],[1,5],[2,1]]"));
    // A table without a key dumps in insertion order and keeps the repeated row.
    EXPECT_EQ(dumpJson("EN")["rows"], json::parse("[[2,1],[1,5],[1,2],[2,1]]"));
    EXPECT_EQ(dumpCsv("ER"), "Cat,Cod\n1,2\n1,5\n2,1\n");
}

TEST_F(DbCli, UpgradeReadsTheVersionAsDbDefWritesIt) {
    struct Case {
        const char* from;
        bool nut;  // the steps of 1110.00 and 1110.01 ran
        bool any;  // the LR and MM steps ran
    };
    // "1110,01" is read like "1110.01", and "1110.00995" runs the NUTCLA steps where "1110.00985"
    // and "0" do not. "1110,029999" runs nothing, like "1110.03".
    for (const Case c :
         {Case{"1110.01", true, true}, Case{"1110,01", true, true}, Case{"1110.00", true, true},
          Case{"1110.00995", true, true}, Case{"1110.00985", false, true}, Case{"0", false, true},
          Case{"1110.03", false, false}, Case{"1110,029999", false, false}}) {
        SCOPED_TRACE(c.from);
        // An older layout: LR without its "CatNom" index, no NUTCLA.db.
        auto lr = *db::findTableDecl("LR");
        // Each iteration first rebuilds the older layout: LR without CatNom, and NUTCLA removed
        // whatever its extension.
        std::erase_if(lr.indexes, [](const auto& i) { return i.name == "CatNom"; });
        db::CreateTable(dir, lr);
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().stem() == "NUTCLA") fs::remove(e.path());

        const auto r = runCli({"db", "upgrade", dir.string(), "--from", c.from});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(fs::exists(dir / "NUTCLA.db"), c.nut);
        const auto lrIndexes = dumpJson("LR")["indexes"];
        // Four LR indexes mean the CatNom step ran, and three mean nothing changed.
        EXPECT_EQ(lrIndexes.size(), c.any ? 4u : 3u);
        if (!c.any) {
            EXPECT_NE(r.out.find("nothing to do"), std::string::npos);
        }
    }
}

TEST_F(DbCli, ErrorsGoToStderr) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* inErr;
    };
    const std::string d = dir.string();
    const std::string missing = (root / "missing").string();
    std::ofstream(root / "plain-file") << "x";
    const std::string file = (root / "plain-file").string();
    // Bad arguments (format, version text, date) exit with 2, while runtime failures such as a
    // missing folder or a plain file where a folder is needed exit with 1.
    for (const auto& c : {
             Case{{"db", "dump", d, "NoSuchTable"}, 1, "NoSuchTable"},
             Case{{"db", "dump", missing, "TN"}, 1, "missing"},
             Case{{"db", "dump", d, "TN", "--format", "xml"}, 2, "format"},
             Case{{"db", "upgrade", missing, "--from", "1110.01"}, 1, "missing"},
             Case{{"db", "upgrade", d, "--from", "1110.0x"}, 2, "1110.0x"},
             Case{{"db", "upgrade", d, "--from", "1.110.01"}, 2, "1.110.01"},
             Case{{"db", "upgrade", d, "--from", "123456789012345.6"}, 2, "range"},
             Case{{"db", "upgrade", d}, 2, "--from"},
             Case{{"db", "create", file}, 1, "plain-file"},
             Case{{"db", "create", missing, "--date", "2023-02-29"}, 2, "2023-02-29"},
             Case{{"db", "create", missing, "--date", "15/03/2024"}, 2, "15/03/2024"},
             Case{{"db"}, 2, ""},
         }) {
        // The trace names the subcommand, or "db" alone for the case with a single argument.
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : c.args[0]);
        const auto r = runCli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        // An empty expected text matches any stderr, so the bare "db" case checks only the exit
        // code and the empty stdout.
        EXPECT_NE(r.err.find(c.inErr), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

}  // namespace
}  // namespace vertek::test
