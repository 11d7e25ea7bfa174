// The container module: create, open, save and close of TLD/TLK files, working directories
// and the shared database state.

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <functional>
#include <memory>

#include "container/ContainerTestUtil.h"
#include "paradox/Paradox.h"
#include "platform/DbVersion.h"
#include "platform/FileLayer.h"

namespace vertek::test {
namespace {

namespace fs = std::filesystem;
using container::Tdmtld;
using container::Tdmtlk;

// Matches a whole recorded message only; a message that merely contains text does not count.
bool shown(const archive::UnattendedPrompt& prompt, const std::string& text) {
    return std::find(prompt.messages.begin(), prompt.messages.end(), text) != prompt.messages.end();
}

// The names of a table's fields (or, with `indexes`, of its indexes).
std::vector<std::string> names(paradox::Connection& connection, const std::string& table,
                               bool indexes = false) {
    // The table is opened to read its definitions and closed before returning, so the same table
    // can be queried again or used by the module.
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

// Full life of one Tdmtlk. Create leaves nothing at the target, open extracts into
// root()/Base.000, the first save writes the file without a backup, and close removes the folder.
// A second module then sees the saved Autor, and its save moves the previous bytes to Base.bkp.
TEST_F(ContainerLifecycle, CreateOpenSaveCloseRoundTrip) {
    const fs::path file = files() / "Base.tlk";
    {
        Tdmtlk dm(prompt);
        EXPECT_EQ(dm.WorkRootDir(), root());
        dm.CreateDatabase(file);
        // Nothing appears under the target's name before the save.
        EXPECT_FALSE(fs::exists(file));
        // Right after the create the root holds no folder at all.
        EXPECT_EQ(listing(root()), std::vector<std::string>{});  // the create's folder is gone

        ASSERT_TRUE(dm.OpenDatabase(file)) << (prompt.messages.empty() ? "" : prompt.messages[0]);
        EXPECT_EQ(current().DBFileName, file);
        // Working folders take the container's stem plus a three-digit counter, so Base.tlk gives
        // Base.000.
        EXPECT_EQ(current().DBWorkDir, root() / "Base.000");
        EXPECT_TRUE(dm.db().connected());
        EXPECT_EQ(current().DBDef.Nombre, "Base.tlk");
        EXPECT_EQ(current().DBDef.Ver, platform::CurrentDBVersion);

        current().DBDef.Autor = "Fennox Vertek - ";
        dm.SaveDatabase();
        EXPECT_TRUE(fs::is_regular_file(file));
        EXPECT_FALSE(fs::exists(files() / "Base.bkp"));  // there was no previous file

        dm.CloseDatabase();
        EXPECT_FALSE(dm.db().connected());
        EXPECT_FALSE(fs::exists(root() / "Base.000"));
        EXPECT_TRUE(dm.WorkDirRemoved);
        // Close removes the folder but leaves DBFileName and DBWorkDir naming it.
        // ReopeningAfterCloseKeepsTheNewExtraction depends on this.
        EXPECT_EQ(current().DBWorkDir, root() / "Base.000");  // the last database's names stay
    }
    // The module's lock and every file of its own are gone with it.
    EXPECT_EQ(listing(files()), std::vector<std::string>{"Base.tlk"});

    const std::string before = readFile(file);
    Tdmtlk again(prompt);
    ASSERT_TRUE(again.OpenDatabase(file));
    EXPECT_EQ(current().DBDef.Autor, "Fennox Vertek - ");
    // A successful open leaves Stage at 0. The failing opens below leave other stage values.
    EXPECT_EQ(again.Stage, 0);
    again.SaveDatabase();
    // This save found Base.tlk already in place, so the bytes it had before became Base.bkp.
    EXPECT_EQ(readFile(files() / "Base.bkp"), before);
}

// Defaults of both module kinds: version checking on, upgrade flags off, a solid archiver, dialog
// captions and filters, and Tdmtlk's table definitions.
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
    // db() afterwards returns the very object passed in, not a copy of it.
    tlk.setDb(other);
    EXPECT_EQ(&tlk.db(), &other);
}

TEST_F(ContainerLifecycle, ListenerHearsConnectAndDisconnect) {
    const fs::path file = files() / "Base.tld";
    std::vector<int> codes;  // outlives the module, whose destructor still reports
    Tdmtld dm(prompt);
    dm.MainWindowListener = [&](int code) { codes.push_back(code); };
    dm.CreateDatabase(file);
    ASSERT_TRUE(dm.OpenDatabase(file));
    dm.CloseDatabase();
    // The open first closes the (absent) previous database.
    EXPECT_EQ(codes, (std::vector<int>{container::AvisoBDCerrada, container::AvisoBDAbierta,
                                       container::AvisoBDCerrada}));
}

// Destroying a module with an open database removes its working folder and saves nothing. The
// container stays byte-identical although DBDef.Autor was changed, and no backup appears.
TEST_F(ContainerLifecycle, DestroyingTheModuleClosesWithoutSaving) {
    const fs::path file = files() / "Base.tld";
    createContainer(file);
    const std::string before = readFile(file);
    {
        Tdmtld dm(prompt);
        ASSERT_TRUE(dm.OpenDatabase(file));
        current().DBDef.Autor = "changed";
    }
    EXPECT_FALSE(fs::exists(root() / "Base.000"));
    EXPECT_EQ(readFile(file), before);
    EXPECT_EQ(listing(files()), std::vector<std::string>{"Base.tld"});
}

// ---- working folders -----------------------------------------------------------------------

using WorkDirs = ContainerTest;
using container::WorkFolder;

TEST_F(WorkDirs, NamesFollowTheContainerNameAndArePrivate) {
    // Only the last extension is dropped, so a.b.tld gives a.b.000. A name without extension, such
    // as Base, is used whole.
    WorkFolder a(root(), "/x/a.b.tld");
    EXPECT_EQ(a.path(), root() / "a.b.000");
    EXPECT_EQ(WorkFolder(root(), "/x/Base").path(), root() / "Base.000");
    EXPECT_EQ(WorkFolder(root(), "C.TLK").path(), root() / "C.000");
    // A folder in use is never shared, whatever container it was made for.
    EXPECT_EQ(WorkFolder(root(), "/y/a.b.tlk").path(), root() / "a.b.001");
#ifndef _WIN32  // Windows keeps no such modes: the profile folder's access list decides
    // The folder is created with owner-only rwx and no group or other bits.
    EXPECT_EQ(fs::status(a.path()).permissions() & fs::perms::all, fs::perms::owner_all);
#endif
    // A fresh folder holds only the marker file, and Files() leaves it out.
    EXPECT_EQ(listing(a.path()), std::vector<std::string>{container::kWorkMarker});
    EXPECT_TRUE(a.Files().empty());  // the marker is not part of the database
    // Names run on in hexadecimal past what is taken.
    for (int n = 0; n < 10; ++n) {
        fs::create_directories(root() / ("D.00" + std::to_string(n)));
        writeFile(root() / ("D.00" + std::to_string(n)) / "f", "");
    }
    EXPECT_EQ(WorkFolder(root(), "D.tld").path(), root() / "D.00A");
}

// Each case plants something at Base.000 before a WorkFolder is made for Base.tld. Only a dead,
// marked leftover, a half-marked one or an empty folder may be removed and its name reused.
// Anything else is left as it was, and the new folder moves to Base.001.
TEST_F(WorkDirs, OnlyOurOwnDeadLeftoversAreCleared) {
    const fs::path outside = tmp_.path() / "outside";
    fs::create_directories(outside);
    writeFile(outside / "precious.txt", "data");
    struct Case {
        const char* what;
        std::function<void(const fs::path& dir)> plant;
        bool cleared;          // removed and its name taken; else left as it is and skipped
        bool withFile = true;  // a file is put in a planted folder
    };
    // Holds the folder made by the last case, so this process keeps Base.000 in use while the
    // folder under test is created.
    std::unique_ptr<WorkFolder> live;
    const Case cases[] = {
        {"a folder without marker", [](const fs::path& d) { fs::create_directories(d); }, false},
        {"a folder holding DB.def",
         [](const fs::path& d) {
             fs::create_directories(d);
             writeFile(d / "DB.def", "");
         },
         false},
        {"a file", [](const fs::path& d) { writeFile(d, "x"); }, false},
#ifndef _WIN32  // links to folders need a privilege on Windows
        {"a link to a folder", [&](const fs::path& d) { fs::create_directory_symlink(outside, d); },
         false},
#endif
        {"a leftover of ours whose process is gone",
         [](const fs::path& d) {
             fs::create_directories(d);
             writeFile(d / container::kWorkMarker, "");
         },
         true},
        {"an empty folder (stopped before its marker)",
         [](const fs::path& d) { fs::create_directories(d); }, true, false},
        {"a leftover stopped while being marked",
         [](const fs::path& d) {
             fs::create_directories(d);
             writeFile(d / (std::string(container::kWorkMarker) + ".new"), "");
         },
         true},
        {"a folder held by a live operation",
         [&](const fs::path&) { live = std::make_unique<WorkFolder>(root(), "Base.tld"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty root with no live folder.
        fs::remove_all(root());
        live.reset();
        fs::create_directories(root());
        const fs::path planted = root() / "Base.000";
        c.plant(planted);
        // symlink_status sees a link to outside as a link rather than as the folder it points to.
        // keep.txt is therefore only added to real folders, never written through the link.
        const auto status = fs::symlink_status(planted);
        if (c.withFile && fs::is_directory(status) && !fs::is_symlink(status))
            writeFile(planted / "keep.txt", "left");
        {
            WorkFolder folder(root(), "Base.tld");
            // For example, a plain folder without a marker stays, so the new folder is Base.001. A
            // dead leftover is cleared, so the new folder reuses Base.000.
            EXPECT_EQ(folder.path(), root() / (c.cleared ? "Base.000" : "Base.001"));
            if (!c.cleared) {
                EXPECT_EQ(fs::symlink_status(planted).type(), status.type());
                if (c.withFile && fs::is_directory(status) && !fs::is_symlink(status)) {
                    EXPECT_EQ(readFile(planted / "keep.txt"), "left");
                }
            }
            // A reused name must not still hold the leftover's keep.txt.
            EXPECT_FALSE(fs::exists(folder.path() / "keep.txt"));
        }
        // Whatever the case, nothing reached through the link to outside was removed.
        EXPECT_EQ(readFile(outside / "precious.txt"), "data");
    }
}

// A root that is a file, lies under a file or is a symbolic link is refused with an error starting
// with the fixed prefix. A module given that root must also throw on create, and nothing may be
// written in files() or behind the link.
TEST_F(WorkDirs, AnUnusableRootIsRefusedWithoutWritingAnything) {
    const fs::path elsewhere = tmp_.path() / "elsewhere";
    fs::create_directories(elsewhere);
    writeFile(tmp_.path() / "file", "");
    std::vector<fs::path> roots = {tmp_.path() / "file", tmp_.path() / "file" / "Vazor"};
#ifndef _WIN32  // links to folders need a privilege on Windows
    fs::create_directory_symlink(elsewhere, tmp_.path() / "link");
    roots.push_back(tmp_.path() / "link");
#endif
    for (const fs::path& bad : roots) {
        SCOPED_TRACE(bad);
        try {
            WorkFolder folder(bad, "Base.tld");
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            // rfind(prefix, 0) == 0 tests only that the message starts with the prefix; the reason
            // after the colon is not checked.
            EXPECT_EQ(std::string(e.what()).rfind(
                          "No se puede usar la carpeta de trabajo " + bad.string() + ": ", 0),
                      0u)
                << e.what();
        }
        // The module is built with the refused root as its second argument.
        Tdmtld blocked(prompt, bad);
        EXPECT_THROW(blocked.CreateDatabase(files() / "Base.tld"), Error);
    }
    EXPECT_EQ(listing(elsewhere), std::vector<std::string>{});
    EXPECT_EQ(listing(files()), std::vector<std::string>{});
    // Missing parents are made; the root itself only its user may enter.
    const fs::path made = tmp_.path() / "a" / "b" / "Vazor";
    // The missing parents a and b are created on the way to the root.
    EXPECT_TRUE(fs::is_directory(WorkFolder(made, "B.tld").path()));
#ifndef _WIN32
    EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all);
#endif
    // A root that belongs to someone else is not used (only the superuser can make one here;
    // owners of this kind are POSIX's).
#ifndef _WIN32
    if (::geteuid() == 0) {
        const fs::path foreign = tmp_.path() / "foreign";
        fs::create_directories(foreign);
        // A root owned by a uid other than the one running must be refused, and nothing may be
        // created inside it.
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
        EXPECT_THROW(WorkFolder(foreign, "Base.tld"), Error);
        EXPECT_EQ(listing(foreign), std::vector<std::string>{});
    }
#endif
}

// Verify compares the folder with what RecordContents noted and throws on a lost file or a
// different folder under the same path. Only the undamaged case may pass.
TEST_F(WorkDirs, AFolderThatLostPartsOfItsDatabaseIsNotSaved) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& dir)> damage;
    };
    const Case cases[] = {
        {"nothing", [](const fs::path&) {}},
        {"DB.def removed", [](const fs::path& d) { fs::remove(d / "DB.def"); }},
        {"a table removed", [](const fs::path& d) { fs::remove(d / "Nut.DB"); }},
#ifndef _WIN32  // the folder's open marker keeps Windows from removing or renaming it
        {"folder removed", [](const fs::path& d) { fs::remove_all(d); }},
        {"folder replaced",
         [](const fs::path& d) {
             // The new folder has the same name and copies of the same files, yet it is a
             // different folder, and Verify must still notice.
             fs::rename(d, d.string() + ".old");
             fs::create_directories(d);
             fs::copy(d.string() + ".old", d);
         }},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkFolder folder(root(), "Base.tld");
        writeFile(folder.path() / "DB.def", "");
        writeFile(folder.path() / "Nut.DB", "");
        folder.RecordContents();
        c.damage(folder.path());
        if (std::string(c.what) == "nothing")
            EXPECT_NO_THROW(folder.Verify("Base.tld"));
        else
            EXPECT_THROW(folder.Verify("Base.tld"), Error);
        // Only the replacement case leaves a .old folder; it is cleared so the next case starts
        // from an empty root.
        fs::remove_all(folder.path().string() + ".old");
    }
}

// A second open of the same file while the first one's folder exists gets Base.001. Because that
// open first closes the previous database, Base.000 is removed.
TEST_F(WorkDirs, TwoOpenDatabasesUseTwoNamesAndTheSecondOpenClosesTheFirst) {
    const fs::path file = files() / "Base.tld";
    Tdmtld dm(prompt);
    dm.CreateDatabase(file);
    ASSERT_TRUE(dm.OpenDatabase(file));
    EXPECT_EQ(current().DBWorkDir, root() / "Base.000");
    ASSERT_TRUE(dm.OpenDatabase(file));
    EXPECT_EQ(current().DBWorkDir, root() / "Base.001");
    EXPECT_EQ(listing(root()), std::vector<std::string>{"Base.001"});
}

// The same container opened again after a close gets the name of the removed directory,
// which the shared state still names: the open must not remove what it just extracted.
TEST_F(WorkDirs, ReopeningAfterCloseKeepsTheNewExtraction) {
    const fs::path file = files() / "Base.tld";
    createContainer(file);
    Tdmtld dm(prompt);
    ASSERT_TRUE(dm.OpenDatabase(file));
    dm.CloseDatabase();
    ASSERT_TRUE(dm.OpenDatabase(file));
    // The reused name Base.000 must hold the new extraction, with its description and tables, and
    // not have been removed as the old folder.
    EXPECT_EQ(current().DBWorkDir, root() / "Base.000");
    ASSERT_TRUE(fs::exists(root() / "Base.000" / "DB.def"));
    EXPECT_TRUE(dm.db().database().tableExists("NUT"));
    dm.SaveDatabase();
    Tdmtld other(prompt);
    // After the save, a separate module can open the file, which shows the save wrote a complete
    // container.
    EXPECT_TRUE(other.OpenDatabase(file));
}

// The environment variable wins. When it is empty or unset, the root is Vazor beside the
// executable if a folder can be created there, and otherwise another path ending in Vazor.
// Choosing a root never creates the folder beside the executable.
TEST(WorkRoot, EnvironmentFirstThenBesideTheExecutableWithoutCreatingIt) {
    ScopedEnv env(container::kWorkRootVariable, "/some/where/Vazor");
    EXPECT_EQ(container::WorkRoot(), "/some/where/Vazor");

#ifdef _WIN32
    wchar_t exe[MAX_PATH];
    ASSERT_GT(::GetModuleFileNameW(nullptr, exe, MAX_PATH), 0u);
    const fs::path beside = fs::path(exe).parent_path() / "Vazor";
#else
    // On Linux the link /proc/self/exe names the running executable, whose folder is the one
    // checked.
    const fs::path beside = fs::read_symlink("/proc/self/exe").parent_path() / "Vazor";
#endif
    const bool existed = fs::exists(beside);
    env.set("");  // empty counts as unset
    const fs::path chosen = container::WorkRoot();
    env.set(std::nullopt);
    // Unset gives the same choice as empty.
    EXPECT_EQ(container::WorkRoot(), chosen);
    EXPECT_EQ(fs::exists(beside), existed);
    // The same canCreateIn check decides which of the two expectations applies.
    if (platform::fileLayer().canCreateIn(beside.parent_path())) {
        EXPECT_EQ(chosen, beside);
    } else {
        EXPECT_EQ(chosen.filename(), "Vazor");
        EXPECT_NE(chosen, beside);
    }
}

// ---- opening --------------------------------------------------------------------------------

using Opening = ContainerTest;

// Each input that is not a usable container must fail to open with a message shown. The file must
// stay unchanged, or absent if it never existed, with no working folder, no current file name and
// no connection.
TEST_F(Opening, WhatIsNotAContainerIsReportedAndLeftAsItWas) {
    const fs::path good = files() / "Good.tld";
    createContainer(good);
    const std::string goodBytes = readFile(good);
    // The create set the shared file name, so it is cleared here to check that failed opens do not
    // set it.
    current().DBFileName.clear();
    const fs::path empty = files() / "Empty.tld";
    {
        TempDir nothing("vertek-nothing");
        // An archive of an empty folder is a valid archive that holds no DB.def.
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
        {"Empty.tld", readFile(empty), "No existe el archivo "},
        {"Cut.tld", goodBytes.substr(0, goodBytes.size() / 2), nullptr},
        {"Zero.tld", std::string("\0", 1), "No existe el archivo "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = files() / c.name;
        // Empty bytes write nothing, which gives the missing-file case.
        if (!c.bytes.empty()) writeFile(file, c.bytes);
        prompt.messages.clear();
        Tdmtld dm(prompt);
        EXPECT_FALSE(dm.OpenDatabase(file));
        EXPECT_FALSE(prompt.messages.empty());
        if (c.message) {
            // The expected text is the message prefix followed by the file's full path. The cut
            // archive sets no message and checks only that something was shown.
            EXPECT_TRUE(shown(prompt, c.message + file.string()));
        }
        if (c.bytes.empty())
            EXPECT_FALSE(fs::exists(file));
        else
            EXPECT_EQ(readFile(file), c.bytes);
        EXPECT_EQ(listing(root()), std::vector<std::string>{});
        EXPECT_TRUE(current().DBFileName.empty());
        EXPECT_FALSE(dm.db().connected());
    }
    EXPECT_EQ(readFile(good), goodBytes);
}

// A missing file stops the open at the extraction stage, and the missing parent folder is not
// created.
TEST_F(Opening, MissingFileKeepsTheExtractionStage) {
    Tdmtld dm(prompt);
    EXPECT_FALSE(dm.OpenDatabase(files() / "none" / "Base.tld"));
    EXPECT_EQ(dm.Stage, container::kStageExtractOpen);
    EXPECT_FALSE(fs::exists(files() / "none"));
}

// An open refused for its version, an empty description or denied access must leave the previous
// database connected. The shared file name, folder and description stay unchanged, and no second
// folder remains.
TEST_F(Opening, RefusedDescriptionLeavesThePreviousDatabaseCurrent) {
    const fs::path currentFile = files() / "Current.tld";
    Tdmtld dm(prompt);
    dm.CreateDatabase(currentFile);
    ASSERT_TRUE(dm.OpenDatabase(currentFile));
    const container::TDBDef currentDef = current().DBDef;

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
        EXPECT_EQ(current().DBFileName, currentFile);
        EXPECT_EQ(current().DBWorkDir, root() / "Current.000");
        EXPECT_EQ(current().DBDef, currentDef);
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
    // The current tables are built first. LR and MM are then recreated from their declarations
    // without the listed fields and without the CatNom index.
    TempDir dir("vertek-older");
    db::CreateTables(dir.path(), db::LocalToday());
    auto strip = [&](const char* table, std::vector<std::string> fields) {
        db::TableDecl decl = *db::findTableDecl(table);
        std::erase_if(decl.fields,
                      [&](const paradox::FieldDef& f) { return contains(fields, f.name); });
        std::erase_if(decl.indexes,
                      [](const paradox::IndexDef& ix) { return ix.name == "CatNom"; });
        db::CreateTable(dir.path(), decl);
    };
    strip("LR", {"Ultima", "Valor"});
    // MM keeps all its fields; only its CatNom index is dropped.
    strip("MM", {});
    writeFile(dir / "DB.def", defText(ver));
    packContainer(dir.path(), file);
}

// A checking open of a 1110.01 database adds LR's missing fields and both CatNom indexes. It sets
// both upgrade flags and raises Ver to the current version.
TEST_F(Opening, VersionCheckingOpenUpgrades111001) {
    const fs::path file = files() / "Old.tld";
    makeOlderContainer(file, "1110.01");
    Tdmtld dm(prompt);
    ASSERT_TRUE(dm.OpenDatabase(file));
    EXPECT_TRUE(dm.NeedIndexUpgrade && dm.NeedColumnUpgrade);
    EXPECT_EQ(current().DBDef.Ver, platform::CurrentDBVersion);
    const auto lr = names(dm.db(), "LR");
    EXPECT_TRUE(contains(lr, "Ultima") && contains(lr, "Valor"));
    EXPECT_TRUE(contains(names(dm.db(), "LR", true), "CatNom"));
    EXPECT_TRUE(contains(names(dm.db(), "MM", true), "CatNom"));
}

// With CheckVersion off, a database whose Ver reads 1110 opens as it is, with no field or index
// added.
TEST_F(Opening, WithoutVersionCheckNothingIsRefusedOrChanged) {
    const fs::path file = files() / "Old.tld";
    makeOlderContainer(file, "1110");
    Tdmtld dm(prompt);
    dm.CheckVersion = false;
    ASSERT_TRUE(dm.OpenDatabase(file));
    EXPECT_EQ(current().DBDef.Ver, platform::DBVersion111000);
    EXPECT_FALSE(dm.NeedIndexUpgrade || dm.NeedColumnUpgrade);
    EXPECT_FALSE(contains(names(dm.db(), "LR"), "Ultima"));
    EXPECT_FALSE(contains(names(dm.db(), "MM", true), "CatNom"));
    // Saving marks it current.
    dm.SaveDatabase();
    dm.CheckVersion = true;
    // The save wrote a description that a checking open now accepts.
    EXPECT_TRUE(dm.OpenDatabase(file));
}

// A valid archive without DB.def is refused with its own message. The file is untouched and no
// working folder remains.
TEST_F(Opening, AnArchiveWithoutDescriptionIsNoDatabase) {
    const fs::path file = files() / "Plain.tld";
    {
        TempDir dir("vertek-plain");
        writeFile(dir / "notes.txt", "not a database");
        packContainer(dir.path(), file);
    }
    const std::string bytes = readFile(file);
    Tdmtld dm(prompt);
    EXPECT_FALSE(dm.OpenDatabase(file));
    EXPECT_TRUE(shown(prompt, "El archivo no contiene una base de datos: " + file.string()));
    EXPECT_EQ(readFile(file), bytes);
    EXPECT_EQ(listing(root()), std::vector<std::string>{});
    EXPECT_TRUE(current().DBFileName.empty());
}

// ExtractForReading unpacks only the members the filter accepts, plus the marker, into a folder of
// its own. It does not become the current database. The folder goes with the module, and the file
// keeps its bytes and modification time.
TEST_F(Opening, ReadingExtractsOnlyWhatIsWantedAndNeverWrites) {
    const fs::path file = files() / "Base.tld";
    createContainer(file);
    const std::string bytes = readFile(file);
    const auto time = fs::last_write_time(file);
    {
        Tdmtld dm(prompt);
        const fs::path dir = dm.ExtractForReading(
            file, [](const std::string& name) { return name == "DB.def" || name == "Nut.DB"; });
        EXPECT_EQ(listing(dir),
                  (std::vector<std::string>{"DB.def", "Nut.DB", container::kWorkMarker}));
        EXPECT_TRUE(current().DBWorkDir.empty());  // not the current database
    }
    EXPECT_EQ(listing(root()), std::vector<std::string>{});
    EXPECT_EQ(readFile(file), bytes);
    EXPECT_EQ(fs::last_write_time(file), time);
    EXPECT_EQ(listing(files()), std::vector<std::string>{"Base.tld"});
}

TEST_F(Opening, AFileHeldByAnOperationIsInUseForOthersUntilItEnds) {
    const fs::path file = files() / "Base.tld";
    createContainer(file);
    auto dm = std::make_unique<Tdmtld>(prompt);
    ASSERT_TRUE(dm->OpenDatabase(file));
    // The same process shares its hold; another process is refused (see the command tests),
    // which a second lock of the file shows here.
    Tdmtld other(prompt);
    EXPECT_TRUE(other.OpenDatabase(file));
    try {
        // A lock taken directly here is refused with the in-use message while the two modules hold
        // the file.
        container::FileLock second(file, false);
        ADD_FAILURE() << "locked twice";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "El archivo " + file.string() + " está en uso por otro proceso.");
    }
    // Both holders end here: one by destroying its module, the other by closing.
    dm.reset();
    other.CloseDatabase();
}

}  // namespace
}  // namespace vertek::test
