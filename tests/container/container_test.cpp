// The container module: create, open, save and close of TLD/TLK files, working directories
// and the shared database state.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "container/ContainerTestUtil.h"
#include "paradox/Paradox.h"
#include "platform/DbVersion.h"

namespace vertek::test {
namespace {

namespace fs = std::filesystem;
using container::DBDef;
using container::DBFileName;
using container::DBWorkDir;
using container::Tdmtld;
using container::Tdmtlk;

bool shown(const archive::UnattendedPrompt& prompt, const std::string& text) {
    return std::find(prompt.messages.begin(), prompt.messages.end(), text) != prompt.messages.end();
}

// The names of a table's fields (or, with `indexes`, of its indexes).
std::vector<std::string> names(paradox::Connection& connection, const std::string& table,
                               bool indexes = false) {
    paradox::Table t(connection.database(), table);
    t.open();
    std::vector<std::string> result;
    if (indexes) {
        for (const auto& ix : t.indexDefs) result.push_back(ix.name);
    } else {
        for (const auto& f : t.fieldDefs) result.push_back(f.name);
    }
    t.close();
    return result;
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

using ContainerLifecycle = ContainerTest;

TEST_F(ContainerLifecycle, CreateOpenSaveCloseRoundTrip) {
    const fs::path file = files() / "Base.tlk";
    Tdmtlk dm(prompt);
    EXPECT_EQ(dm.WorkRootDir(), root());
    dm.CreateDatabase(file);
    ASSERT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(listing(files()), std::vector<std::string>{"Base.tlk"});
    EXPECT_EQ(listing(root()), std::vector<std::string>{});  // the create's directory is gone

    ASSERT_TRUE(dm.OpenDatabase(file)) << (prompt.messages.empty() ? "" : prompt.messages[0]);
    EXPECT_EQ(DBFileName, file);
    EXPECT_EQ(DBWorkDir, root() / "Base.000");
    EXPECT_TRUE(dm.db().connected());
    EXPECT_EQ(DBDef.Nombre, "Base.tlk");
    EXPECT_EQ(DBDef.Ver, platform::CurrentDBVersion);

    const std::string before = slurp(file);
    DBDef.Autor = "Fennox Vertek - ";
    dm.SaveDatabase();
    EXPECT_EQ(slurp(files() / "Base.bkp"), before);
    EXPECT_EQ(listing(files()), (std::vector<std::string>{"Base.bkp", "Base.tlk"}));

    dm.CloseDatabase();
    EXPECT_FALSE(dm.db().connected());
    EXPECT_FALSE(fs::exists(root() / "Base.000"));
    EXPECT_TRUE(dm.WorkDirRemoved);
    EXPECT_EQ(DBWorkDir, root() / "Base.000");  // the names of the last database are kept

    Tdmtlk again(prompt);
    ASSERT_TRUE(again.OpenDatabase(file));
    EXPECT_EQ(DBDef.Autor, "Fennox Vertek - ");
    EXPECT_EQ(again.Stage, 0);
}

TEST_F(ContainerLifecycle, DesignOfTheModules) {
    Tdmtld tld(prompt);
    EXPECT_TRUE(tld.CheckVersion);
    EXPECT_FALSE(tld.NeedIndexUpgrade || tld.NeedColumnUpgrade || tld.WorkDirRemoved);
    EXPECT_EQ(tld.Stage, 0);
    EXPECT_EQ(tld.db().databaseName(), "dbTolvan");
    EXPECT_EQ(tld.ArcTLD.BlockSize(), 1000000);
    EXPECT_TRUE(tld.ArcTLD.Options.has(archive::TOption::oCreateSolidArchives));
    EXPECT_EQ(tld.ArcTLD.Messages().CannotCreateDir, "No puedo crear el directorio");
    EXPECT_EQ(tld.odTLD.Title, "Abrir base de datos");
    EXPECT_EQ(tld.sdTLD.Filter, "Archivo Tolvan (*.tld)|*.tld|Todos los archivos (*.*)|*.*");

    Tdmtlk tlk(prompt);
    EXPECT_EQ(tlk.odTLD.DefaultExt, "tlk");
    EXPECT_EQ(tlk.sdTLD.DefaultExt, "tld");
    EXPECT_EQ(tlk.sdTLD.Title, "Guardar Base de datos de Tolvan para Vacas");
    EXPECT_EQ(tlk.tabNC.TableName, "NUTCLA");
    EXPECT_EQ(tlk.tabNC.IndexFieldNames, "Codigo");
    ASSERT_EQ(tlk.tabTI.Fields.size(), 2u);
    EXPECT_EQ(tlk.tabTI.Fields[1].Size, 15);

    // The connection can be pointed at another module's.
    paradox::Connection other("Tolvan");
    tlk.setDb(other);
    EXPECT_EQ(&tlk.db(), &other);
}

TEST_F(ContainerLifecycle, ListenerHearsConnectAndDisconnect) {
    const fs::path file = files() / "Base.tld";
    Tdmtld dm(prompt);
    std::vector<int> codes;
    dm.MainWindowListener = [&](int code) { codes.push_back(code); };
    dm.CreateDatabase(file);
    ASSERT_TRUE(dm.OpenDatabase(file));
    dm.CloseDatabase();
    // The open first closes the (absent) previous database.
    EXPECT_EQ(codes, (std::vector<int>{container::AvisoBDCerrada, container::AvisoBDAbierta,
                                       container::AvisoBDCerrada}));
}

TEST_F(ContainerLifecycle, DestroyingTheModuleClosesWithoutSaving) {
    const fs::path file = files() / "Base.tld";
    const std::string before = [&] {
        Tdmtld dm(prompt);
        dm.CreateDatabase(file);
        return slurp(file);
    }();
    {
        Tdmtld dm(prompt);
        ASSERT_TRUE(dm.OpenDatabase(file));
        DBDef.Autor = "changed";
    }
    EXPECT_FALSE(fs::exists(root() / "Base.000"));
    EXPECT_EQ(slurp(file), before);
    EXPECT_EQ(listing(files()), std::vector<std::string>{"Base.tld"});
}

// ---- working directories --------------------------------------------------------------------

using WorkDirs = ContainerTest;

TEST_F(WorkDirs, NamesFollowTheContainerName) {
    Tdmtld dm(prompt);
    EXPECT_EQ(dm.MakeWorkDir("/x/a.b.tld"), root() / "a.b.000");
    EXPECT_EQ(dm.MakeWorkDir("/x/Base"), root() / "Base.000");
    EXPECT_EQ(dm.MakeWorkDir("C.TLK"), root() / "C.000");
    // Directories without DB.def were made and are reused.
    EXPECT_EQ(dm.MakeWorkDir("/y/a.b.tlk"), root() / "a.b.000");

    // One holding a description file in any letter case is skipped; names run on in hex.
    for (int n = 0; n < 10; ++n) {
        const fs::path dir = root() / ("D.00" + std::to_string(n));
        fs::create_directories(dir);
        spit(dir / (n % 2 ? "db.def" : "DB.def"), "");
    }
    EXPECT_EQ(dm.MakeWorkDir("D.tld"), root() / "D.00A");
    // A file under a candidate name is passed over.
    spit(root() / "E.000", "x");
    EXPECT_EQ(dm.MakeWorkDir("E.tld"), root() / "E.001");
    EXPECT_EQ(dm.Stage, 0);
}

TEST_F(WorkDirs, LeftoverWithoutDescriptionIsReusedUnchanged) {
    fs::create_directories(root() / "Base.000");
    spit(root() / "Base.000" / "keep.txt", "left");
    Tdmtld dm(prompt);
    EXPECT_EQ(dm.MakeWorkDir("Base.tld"), root() / "Base.000");
    EXPECT_EQ(slurp(root() / "Base.000" / "keep.txt"), "left");
}

TEST_F(WorkDirs, MissingParentsAreCreatedAndAnImpossibleRootSetsStage150) {
    Tdmtld deep(prompt, tmp_.path() / "a" / "b" / "Vazor");
    EXPECT_TRUE(fs::is_directory(deep.MakeWorkDir("Base.tld")));
    EXPECT_EQ(deep.Stage, 0);

    spit(tmp_.path() / "file", "");
    Tdmtld blocked(prompt, tmp_.path() / "file" / "Vazor");
    EXPECT_EQ(blocked.MakeWorkDir("Base.tld"), tmp_.path() / "file" / "Vazor" / "Base.000");
    EXPECT_EQ(blocked.Stage, container::kStageMakeWorkDirFailed);
    // The create that follows reports the failure.
    EXPECT_ANY_THROW(blocked.CreateDatabase(files() / "Base.tld"));
    EXPECT_EQ(listing(files()), std::vector<std::string>{});
}

TEST_F(WorkDirs, RemoveTouchesOnlyWorkingDatabases) {
    Tdmtld dm(prompt);
    const fs::path foreign = tmp_.path() / "foreign";
    fs::create_directories(foreign);
    spit(foreign / "precious.txt", "data");
    dm.RemoveWorkDir(foreign);
    EXPECT_EQ(slurp(foreign / "precious.txt"), "data");
    dm.RemoveWorkDir("");
    EXPECT_FALSE(dm.WorkDirRemoved);

    const fs::path work = root() / "W.000";
    fs::create_directories(work);
    spit(work / "DB.DEF", "");
    spit(work / "Nut.DB", "x");
    dm.RemoveWorkDir(work);
    EXPECT_TRUE(dm.WorkDirRemoved);
    EXPECT_FALSE(fs::exists(work));

    // A subfolder stays, and so does the directory.
    fs::create_directories(work / "sub");
    spit(work / "db.def", "");
    spit(work / "sub" / "f", "x");
    dm.RemoveWorkDir(work);
    EXPECT_FALSE(dm.WorkDirRemoved);
    EXPECT_EQ(listing(work), std::vector<std::string>{"sub"});
}

TEST_F(WorkDirs, TwoOpenDatabasesUseTwoNamesAndTheSecondOpenClosesTheFirst) {
    const fs::path file = files() / "Base.tld";
    Tdmtld dm(prompt);
    dm.CreateDatabase(file);
    ASSERT_TRUE(dm.OpenDatabase(file));
    EXPECT_EQ(DBWorkDir, root() / "Base.000");
    ASSERT_TRUE(dm.OpenDatabase(file));
    EXPECT_EQ(DBWorkDir, root() / "Base.001");
    EXPECT_EQ(listing(root()), std::vector<std::string>{"Base.001"});
}

// The same container opened again after a close gets the name of the removed directory,
// which the shared state still names: the open must not remove what it just extracted.
TEST_F(WorkDirs, ReopeningAfterCloseKeepsTheNewExtraction) {
    const fs::path file = files() / "Base.tld";
    Tdmtld dm(prompt);
    dm.CreateDatabase(file);
    ASSERT_TRUE(dm.OpenDatabase(file));
    dm.CloseDatabase();
    ASSERT_TRUE(dm.OpenDatabase(file));
    EXPECT_EQ(DBWorkDir, root() / "Base.000");
    ASSERT_TRUE(fs::exists(root() / "Base.000" / "DB.def"));
    EXPECT_TRUE(dm.db().database().tableExists("NUT"));
    dm.SaveDatabase();
    Tdmtld other(prompt);
    EXPECT_TRUE(other.OpenDatabase(file));
}

TEST(WorkRoot, EnvironmentFirstThenBesideTheExecutableWithoutCreatingIt) {
    ::setenv(container::kWorkRootVariable, "/some/where/Vazor", 1);
    EXPECT_EQ(container::WorkRoot(), "/some/where/Vazor");

    const fs::path beside = fs::read_symlink("/proc/self/exe").parent_path() / "Vazor";
    const bool existed = fs::exists(beside);
    ::setenv(container::kWorkRootVariable, "", 1);  // empty counts as unset
    const fs::path chosen = container::WorkRoot();
    ::unsetenv(container::kWorkRootVariable);
    EXPECT_EQ(container::WorkRoot(), chosen);
    EXPECT_EQ(fs::exists(beside), existed);
    if (::access(beside.parent_path().c_str(), W_OK) == 0) {
        EXPECT_EQ(chosen, beside);
    } else {
        EXPECT_EQ(chosen.filename(), "Vazor");
        EXPECT_NE(chosen, beside);
    }
}

// ---- opening --------------------------------------------------------------------------------

using Opening = ContainerTest;

TEST_F(Opening, WhatIsNotAContainerIsReportedAndLeftAsItWas) {
    const fs::path good = files() / "Good.tld";
    {
        Tdmtld dm(prompt);
        dm.CreateDatabase(good);
    }
    const std::string goodBytes = slurp(good);
    DBFileName.clear();
    const fs::path empty = files() / "Empty.tld";
    {
        TempDir nothing("vertek-nothing");
        packContainer(nothing.path(), empty);
    }
    struct Case {
        const char* name;
        std::string bytes;  // empty: no such file
        const char* message;
    };
    const Case cases[] = {
        {"Missing.tld", "", "No existe el archivo "},
        {"Text.tld", "not an archive at all", "No existe el archivo "},
        {"Empty.tld", slurp(empty), "No existe el archivo "},
        {"Cut.tld", goodBytes.substr(0, goodBytes.size() / 2), nullptr},
        {"Zero.tld", std::string("\0", 1), "No existe el archivo "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = files() / c.name;
        if (!c.bytes.empty()) spit(file, c.bytes);
        prompt.messages.clear();
        Tdmtld dm(prompt);
        EXPECT_FALSE(dm.OpenDatabase(file));
        EXPECT_FALSE(prompt.messages.empty());
        if (c.message) {
            EXPECT_TRUE(shown(prompt, c.message + file.string()));
        }
        if (c.bytes.empty())
            EXPECT_FALSE(fs::exists(file));
        else
            EXPECT_EQ(slurp(file), c.bytes);
        EXPECT_EQ(listing(root()), std::vector<std::string>{});
        EXPECT_TRUE(DBFileName.empty());
        EXPECT_FALSE(dm.db().connected());
    }
    EXPECT_EQ(slurp(good), goodBytes);
}

TEST_F(Opening, MissingFileKeepsTheExtractionStage) {
    Tdmtld dm(prompt);
    EXPECT_FALSE(dm.OpenDatabase(files() / "none" / "Base.tld"));
    EXPECT_EQ(dm.Stage, container::kStageExtractOpen);
    EXPECT_FALSE(fs::exists(files() / "none"));
    EXPECT_THROW(dm.ExtractArchive(files() / "Base.tld"), Error);
}

TEST_F(Opening, RefusedDescriptionLeavesThePreviousDatabaseCurrent) {
    const fs::path current = files() / "Current.tld";
    Tdmtld dm(prompt);
    dm.CreateDatabase(current);
    ASSERT_TRUE(dm.OpenDatabase(current));
    const container::TDBDef currentDef = DBDef;

    struct Case {
        std::string def;
        std::int32_t stage;
        const char* message;
    };
    const Case cases[] = {
        {defText("1110.00"), container::kStageVersionRefused,
         "El archivo TLK es de una versión no reconocida."},
        {"", container::kStageVersionRefused, "El archivo TLK es de una versión no reconocida."},
        {defText("1110.03", true, 7), container::kStageAccessRefused,
         "No tiene autorización para acceder al archivo TLD TLK."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const fs::path refused = files() / "Refused.tld";
        fs::remove(refused);
        makeContainer(refused, c.def);
        prompt.messages.clear();
        EXPECT_FALSE(dm.OpenDatabase(refused));
        EXPECT_TRUE(shown(prompt, c.message));
        EXPECT_EQ(dm.Stage, c.stage);
        EXPECT_EQ(DBFileName, current);
        EXPECT_EQ(DBWorkDir, root() / "Current.000");
        EXPECT_EQ(DBDef, currentDef);
        EXPECT_TRUE(dm.db().connected());
        EXPECT_EQ(listing(root()), std::vector<std::string>{"Current.000"});
    }
    // Access granted: the password number matches, or Acceso is off.
    for (const std::string& def : {defText("1110.03", true, 0), defText("1110,03", false, 9)}) {
        const fs::path file = files() / "Granted.tld";
        fs::remove(file);
        makeContainer(file, def);
        EXPECT_TRUE(dm.OpenDatabase(file)) << def;
    }
}

// A database of 1110.01: LR without Ultima, Valor and "CatNom", MM without "CatNom".
void makeOlderContainer(const fs::path& file, const std::string& ver) {
    TempDir dir("vertek-older");
    db::CreateTables(dir.path());
    auto strip = [&](const char* table, std::vector<std::string> fields) {
        db::TableDecl decl = *db::findTableDecl(table);
        std::erase_if(decl.fields,
                      [&](const paradox::FieldDef& f) { return contains(fields, f.name); });
        std::erase_if(decl.indexes,
                      [](const paradox::IndexDef& ix) { return ix.name == "CatNom"; });
        db::CreateTable(dir.path(), decl);
    };
    strip("LR", {"Ultima", "Valor"});
    strip("MM", {});
    spit(dir / "DB.def", defText(ver));
    packContainer(dir.path(), file);
}

TEST_F(Opening, VersionCheckingOpenUpgrades111001) {
    const fs::path file = files() / "Old.tld";
    makeOlderContainer(file, "1110.01");
    Tdmtld dm(prompt);
    ASSERT_TRUE(dm.OpenDatabase(file));
    EXPECT_TRUE(dm.NeedIndexUpgrade && dm.NeedColumnUpgrade);
    EXPECT_EQ(DBDef.Ver, platform::CurrentDBVersion);
    const auto lr = names(dm.db(), "LR");
    EXPECT_TRUE(contains(lr, "Ultima") && contains(lr, "Valor"));
    EXPECT_TRUE(contains(names(dm.db(), "LR", true), "CatNom"));
    EXPECT_TRUE(contains(names(dm.db(), "MM", true), "CatNom"));
}

TEST_F(Opening, WithoutVersionCheckNothingIsRefusedOrChanged) {
    const fs::path file = files() / "Old.tld";
    makeOlderContainer(file, "1110");
    Tdmtld dm(prompt);
    dm.CheckVersion = false;
    ASSERT_TRUE(dm.OpenDatabase(file));
    EXPECT_EQ(DBDef.Ver, platform::DBVersion111000);
    EXPECT_FALSE(dm.NeedIndexUpgrade || dm.NeedColumnUpgrade);
    EXPECT_FALSE(contains(names(dm.db(), "LR"), "Ultima"));
    EXPECT_FALSE(contains(names(dm.db(), "MM", true), "CatNom"));
    // Saving marks it current.
    dm.SaveDatabase();
    dm.CheckVersion = true;
    EXPECT_TRUE(dm.OpenDatabase(file));
}

}  // namespace
}  // namespace vertek::test
