// The import driver through a recording front end: captions, boxes, progress, the order of a
// multiple import, validation, the update's result codes and steps, and what failures leave.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "app/AppTestUtil.h"
#include "db/DbTestFiles.h"
#include "db/ImportWriter.h"
#include "platform/DbVersion.h"
#include "support/FailingFileLayer.h"
#include "support/FileSizeLimit.h"
#include "support/RakWriter.h"

namespace vertek::test {
namespace {

namespace fs = std::filesystem;
using app::TMessageBox;
using app::TOutcome;
using app::TPagina;

// Each test gets a fresh data module, a recording front and a PressDriver bound to both. Members
// are built in declaration order, so the driver is constructed after the two objects it refers to.
class Driver : public AppTest {
protected:
    Driver() {
        // Pins the data module's idea of today to one constant day, so anything the import stamps
        // with the date comes out the same on every run.
        dmRak.Hoy = [] { return std::chrono::year_month_day{std::chrono::year(2024) / 3 / 9}; };
    }

    fs::path writeRak(const fs::path& path, const RakContent& content = SampleRak()) {
        fs::create_directories(path.parent_path());
        WriteRak(content).Save(path);
        return path;
    }
    // A current container made by importing the sample.
    fs::path importSample(const fs::path& target) {
        TestFront f;
        f.rak = writeRak(files() / "sample.rak");
        f.target = target;
        // The streamed text, the driver's first box, is printed only when the outcome isn't Done.
        EXPECT_EQ(PressDriver(f, dmRak).BitBtn1Click(), TOutcome::Done) << f.texts()[0];
        fs::remove(files() / "sample.rak");
        return target;
    }

    db::TdmRak dmRak;
    TestFront front;
    // Shares front and dmRak with the test body, so setting front's fields before a press is what
    // forms the request.
    PressDriver driver{front, dmRak};
};

TEST_F(Driver, RakImportFillsAnEmptyTargetAndReportsSuccess) {
    front.rak = writeRak(files() / "lecheria.rak");
    EXPECT_EQ(driver.BitBtn1Click(), TOutcome::Done);
    EXPECT_EQ(front.target, files() / "lecheria.TLK");
    EXPECT_TRUE(fs::is_regular_file(files() / "lecheria.TLK"));
    EXPECT_EQ(front.messages, (decltype(front.messages){{TMessageBox::Information, kImportado}}));
    EXPECT_EQ(front.captions,
              (std::vector<std::string>{"Creando nuevo archivo .TLK...", "Importando datos...",
                                        "Guardando datos importados...", app::VersionCaption()}));
    EXPECT_EQ(app::VersionCaption(), "Vertek para Bovira v1.0573");
    // Progress must have been shown at some point and hidden again by the last call.
    ASSERT_FALSE(front.progressShown.empty());
    EXPECT_TRUE(std::count(front.progressShown.begin(), front.progressShown.end(), true) > 0);
    EXPECT_FALSE(front.progressShown.back());
    EXPECT_GT(front.progressEvents, 0);
    EXPECT_EQ(driver.Resultado, app::kResultadoImportado);
    EXPECT_TRUE(driver.WorkDirRemoved);
    expectNothingLeft();

    // The description carries the import's header.
    extractContainer(files() / "lecheria.TLK", tmp_ / "x");
    container::ContainerState state;
    const container::TDBDef def = container::ReadDefFile(tmp_ / "x", state);
    EXPECT_EQ(def.Nombre, "lecheria.TLK");
    EXPECT_EQ(def.Autor, "Fennox Vertek - ");
    // Only the comment's prefix is checked.
    EXPECT_EQ(def.Comentario.rfind("Importado el ", 0), 0u) << def.Comentario;
    EXPECT_EQ(def.Categoria, 1);  // code of the current category, the first
    EXPECT_EQ(def.Precio, 1);
    EXPECT_EQ(def.MS, 2);
    EXPECT_EQ(def.Ver, platform::CurrentDBVersion);
}

// Three .rak files in one selection with a .TLD target made of an existing folder and a wildcard
// name. Each source becomes a container named after it in that folder. The snapshots taken as each
// import starts hold none, then c, then b and c, so the selection is worked from the last entry to
// the first.
TEST_F(Driver, SeveralRakFilesGoLastFirstIntoTheTargetDirectory) {
    // Records the containers present in the target directory as each import starts.
    class Front : public TestFront {
    public:
        fs::path dir;
        std::vector<std::vector<std::string>> seen;
        void setCaption(const std::string& c) override {
            TestFront::setCaption(c);
            // Only the caption that opens each import takes a snapshot; the others are recorded
            // but skipped.
            if (c.rfind("Creando", 0) != 0) return;
            std::vector<std::string> tld;
            for (const auto& n : listing(dir))
                if (fs::path(n).extension() == ".TLD") tld.push_back(n);
            seen.push_back(tld);
        }
    } f;
    for (const char* n : {"a", "b", "c"})
        f.selection.push_back(writeRak(files() / "datos" / (std::string(n) + ".rak")));
    f.rak = f.selection.front();
    f.dir = files() / "salida";
    fs::create_directories(f.dir);
    f.target = f.dir / "*.TLD";
    f.kind = app::TipoDestino::TLD;
    PressDriver d(f, dmRak);
    EXPECT_EQ(d.BitBtn1Click(), TOutcome::Done) << f.texts()[0];
    EXPECT_EQ(f.seen, (std::vector<std::vector<std::string>>{{}, {"c.TLD"}, {"b.TLD", "c.TLD"}}));
    for (const char* n : {"a.TLD", "b.TLD", "c.TLD"}) EXPECT_TRUE(fs::is_regular_file(f.dir / n));
    EXPECT_EQ(f.messages, (decltype(f.messages){{TMessageBox::Information, kImportado}}));
    EXPECT_EQ(f.target, f.dir / "*.TLD");  // the box is left as it was
    expectNothingLeft();
}

// b.rak is cut three bytes into its Categoria tag. Working last to first, c is imported and kept,
// b fails, and a is never started, so no a.TLK appears in the listing.
TEST_F(Driver, AnErrorStopsAMultipleImportWithoutSuccessMessage) {
    const fs::path dir = files() / "datos";
    front.selection = {writeRak(dir / "a.rak"), dir / "b.rak", writeRak(dir / "c.rak")};
    RakImage bad = WriteRak(SampleRak());
    bad.Truncate(bad.TagOffset("Categoria") + 3).Save(dir / "b.rak");
    front.rak = front.selection.front();
    EXPECT_EQ(driver.BitBtn1Click(), TOutcome::Failed);
    EXPECT_TRUE(fs::is_regular_file(dir / "c.TLK"));
    // The container made for b is not left looking like a result.
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"a.rak", "b.rak", "c.TLK", "c.rak"}));
    // Exactly one box, the error, with no success message after it.
    ASSERT_EQ(front.messages.size(), 1u);
    EXPECT_EQ(front.messages[0].first, TMessageBox::Error);
    EXPECT_EQ(front.messages[0].second.rfind("Error al leer archivo RAK - ", 0), 0u)
        << front.messages[0].second;
    // The failing one of several files is named.
    EXPECT_NE(front.messages[0].second.find("(" + (dir / "b.rak").string() + ")"),
              std::string::npos)
        << front.messages[0].second;
    EXPECT_EQ(front.captions.back(),
              "Importando datos...");  // the caption stays at the failed phase
    // Progress is hidden even though the run failed.
    EXPECT_FALSE(front.progressShown.back());
    expectNothingLeft();
}

// Every case is refused before any work: one error box with the expected text, no derived target,
// and the files folder listed the same afterwards. captions is never cleared between cases, so its
// staying empty shows that no case reached a caption.
TEST_F(Driver, ValidationRefusesAMissingSourceAndStartsNothing) {
    writeRak(files() / "ok.rak");
    fs::create_directories(files() / "adir");
    // filter is cast to TipoDestino; in the update cases, 2 goes with the .TLK message and 1 with
    // the .TLD one. An existing folder given as a .rak, a file given as the Quarmel folder, and a
    // selection with one missing file are all refused.
    struct Case {
        TPagina page;
        std::vector<fs::path> selection;
        fs::path name;
        int filter;
        std::string message;
    } cases[] = {
        {TPagina::Rak, {}, files() / "missing.rak", 2, "Se necesita un archivo .RAK"},
        {TPagina::Rak, {}, {}, 2, "Se necesita un archivo .RAK"},
        {TPagina::Rak, {}, files() / "adir", 2, "Se necesita un archivo .RAK"},
        {TPagina::Rak,
         {files() / "ok.rak", files() / "missing.rak"},
         files() / "ok.rak",
         2,
         "Se necesita un archivo .RAK"},
        {TPagina::Quarmel, {}, files() / "nodir", 2, "Se necesita un directorio Quarmel."},
        {TPagina::Quarmel, {}, files() / "ok.rak", 2, "Se necesita un directorio Quarmel."},
        {TPagina::Actualizar, {}, files() / "missing.tlk", 2, "Se necesita un archivo .TLK"},
        {TPagina::Actualizar, {}, files() / "missing.tld", 1, "Se necesita un archivo .TLD"},
    };
    const auto before = listing(files());
    for (const auto& c : cases) {
        front.page = c.page;
        front.selection = c.selection;
        // One name fills all three source boxes, so whichever page is active reads it.
        front.rak = front.quarmel = front.update = c.name;
        front.kind = static_cast<app::TipoDestino>(c.filter);
        front.messages.clear();
        EXPECT_EQ(driver.BitBtn1Click(), TOutcome::Refused) << c.message;
        EXPECT_EQ(front.messages, (decltype(front.messages){{TMessageBox::Error, c.message}}));
        EXPECT_TRUE(front.captions.empty());
        EXPECT_TRUE(front.target.empty());
    }
    EXPECT_EQ(listing(files()), before);
    expectNothingLeft();
}

// The trailing separator is ignored when deriving the target: QUARMEL/ gives QUARMEL.TLK beside
// the folder, and the data module records Quarmel as the source type.
TEST_F(Driver, QuarmelDefaultTargetIsTheDirectoryWithTheKindsExtension) {
    const fs::path dir = files() / "QUARMEL";
    fs::copy(fs::path(VERTEK_SOURCE_DIR) / "examples" / "quarmel", dir);
    front.page = TPagina::Quarmel;
    front.quarmel = dir.string() + "/";  // a trailing separator does not count
    EXPECT_EQ(driver.BitBtn1Click(), TOutcome::Done) << front.texts()[0];
    EXPECT_EQ(front.target, files() / "QUARMEL.TLK");
    EXPECT_TRUE(fs::is_regular_file(files() / "QUARMEL.TLK"));
    EXPECT_EQ(dmRak.TipoOrigen, db::TipoOrigen::Quarmel);
    expectNothingLeft();
}

// importSample makes a container already at the current version. Updating it stops after the
// version check with kResultadoActualizado, an error box and unchanged bytes. The second press on
// the same driver shows that result code does not carry over into a later import.
TEST_F(Driver, UpdateOfACurrentFileReportsEightAndWritesNothing) {
    const fs::path file = importSample(files() / "base.TLK");
    const std::string bytes = readFile(file);
    front.page = TPagina::Actualizar;
    front.update = file;
    EXPECT_EQ(driver.BitBtn1Click(), TOutcome::AlreadyCurrent);
    EXPECT_EQ(driver.Resultado, app::kResultadoActualizado);
    EXPECT_EQ(front.messages, (decltype(front.messages){{TMessageBox::Error, kActualizado}}));
    EXPECT_EQ(front.captions,
              (std::vector<std::string>{"Creando nuevo archivo .TLK...", "Verificando versión...",
                                        app::VersionCaption()}));
    EXPECT_EQ(readFile(file), bytes);
    EXPECT_EQ(listing(files()), std::vector<std::string>{"base.TLK"});

    // The next press starts from Resultado 0 again.
    front.page = TPagina::Rak;
    front.rak = writeRak(files() / "otra.rak");
    front.target.clear();
    front.messages.clear();
    EXPECT_EQ(driver.BitBtn1Click(), TOutcome::Done);
    EXPECT_EQ(front.messages, (decltype(front.messages){{TMessageBox::Information, kImportado}}));
    expectNothingLeft();
}

// A container of an older version: the current one with Ver rewritten (or removed) and
// NUTCLA removed, which only the full upgrade recreates.
fs::path makeOldContainer(const fs::path& current, const fs::path& scratch,
                          const std::string& verLine) {
    // Unpacks the container, replaces "Ver=1110.03" in DB.def with verLine, so an empty verLine
    // deletes it. Entries whose stem is nutcla in any case are removed, and the result is repacked
    // over the same path. DB.def must contain that exact line.
    extractContainer(current, scratch);
    std::string def = readFile(scratch / "DB.def");
    const auto at = def.find("Ver=1110.03");
    def.replace(at, std::string("Ver=1110.03").size(), verLine);
    writeFile(scratch / "DB.def", def);
    for (const auto& e : fs::directory_iterator(scratch))
        if (lower(e.path().stem().string()) == "nutcla") fs::remove(e.path());
    fs::remove(current);
    packContainer(scratch, current);
    fs::remove_all(scratch);
    return current;
}

// 1110.01 and the comma-written 1110,00 get the full upgrade, which restores NUTCLA with 12 rows.
// A missing Ver line and 1110.02 only get the version rewritten. In every case the same captions
// are checked, the file is saved over itself, and its previous bytes are kept in old.bkp.
TEST_F(Driver, UpdateRunsFourStepsFor111001And111000AndTwoOtherwise) {
    struct Case {
        std::string verLine;
        bool fullUpgrade;
    } cases[] = {{"Ver=1110.01", true}, {"Ver=1110,00", true}, {"", false}, {"Ver=1110.02", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.verLine);
        const fs::path file =
            makeOldContainer(importSample(files() / "old.TLK"), tmp_ / "scratch", c.verLine);
        const std::string before = readFile(file);
        front.page = TPagina::Actualizar;
        front.update = file;
        front.target.clear();  // saved over itself
        front.messages.clear();
        front.captions.clear();
        ASSERT_EQ(driver.BitBtn1Click(), TOutcome::Done) << front.texts()[0];
        EXPECT_EQ(front.captions, (std::vector<std::string>{
                                      "Creando nuevo archivo .TLK...", "Verificando versión...",
                                      "Actualizando datos...", "Guardando datos importados...",
                                      app::VersionCaption()}));
        EXPECT_EQ(readFile(files() / "old.bkp"), before);
        extractContainer(file, tmp_ / "after");
        container::ContainerState state;
        EXPECT_EQ(container::ReadDefFile(tmp_ / "after", state).Ver, platform::CurrentDBVersion);
        const fs::path nutcla = findFileNoCase(tmp_ / "after", "NUTCLA.db");
        EXPECT_EQ(!nutcla.empty(), c.fullUpgrade);
        if (c.fullUpgrade) {
            EXPECT_EQ(readWithStore(tmp_ / "after", "NUTCLA").rows.size(), 12u);
        }
        // Clearing up each case lets the next importSample start from an empty files folder, with
        // no stale old.bkp.
        fs::remove_all(tmp_ / "after");
        fs::remove(files() / "old.bkp");
        fs::remove(file);
    }
    expectNothingLeft();
}

// With a target given, the update is written there and the source keeps its bytes; the listing
// shows no .bkp, because nothing was overwritten.
TEST_F(Driver, UpdateSavesUnderTheTargetAndLeavesTheSourceAlone) {
    const fs::path file =
        makeOldContainer(importSample(files() / "src.TLK"), tmp_ / "scratch", "Ver=1110.01");
    const std::string before = readFile(file);
    front.page = TPagina::Actualizar;
    front.update = file;
    front.target = files() / "nuevo.TLK";
    EXPECT_EQ(driver.BitBtn1Click(), TOutcome::Done) << front.texts()[0];
    EXPECT_EQ(readFile(file), before);
    EXPECT_EQ(listing(files()), (std::vector<std::string>{"nuevo.TLK", "src.TLK"}));
    expectNothingLeft();
}

// Seven broken update sources made from a good container: a byte altered near the end, the first
// half only, plain text, an empty file, access and password set in DB.def, an entry whose name
// climbs out of the working directory, and an archive with no database. Each must fail with at
// least one box, keep its bytes, leave no .bkp and never report success.
TEST_F(Driver, FailedUpdatesLeaveTheFileByteIdentical) {
    const fs::path good = importSample(files() / "good.TLK");
    const std::string bytes = readFile(good);
    // Unpacks the good container, lets edit change DB.def, and repacks the result under name.
    auto withDef = [&](const fs::path& name, const std::function<void(std::string&)>& edit) {
        extractContainer(good, tmp_ / "s");
        std::string def = readFile(tmp_ / "s" / "DB.def");
        edit(def);
        writeFile(tmp_ / "s" / "DB.def", def);
        packContainer(tmp_ / "s", name);
        fs::remove_all(tmp_ / "s");
    };
    std::string flipped = bytes;
    flipped[flipped.size() - 40] ^= 0x5A;
    writeFile(files() / "crc.TLK", flipped);
    writeFile(files() / "cut.TLK", bytes.substr(0, bytes.size() / 2));
    writeFile(files() / "text.TLK", "not a container at all\n");
    writeFile(files() / "empty.TLK", "");
    withDef(files() / "locked.TLK", [](std::string& d) {
        // The lengths 8 and 10 are those of "Acceso=0" and "Password=0", the strings being
        // replaced.
        d.replace(d.find("Acceso=0"), 8, "Acceso=1");
        d.replace(d.find("Password=0"), 10, "Password=77");
    });
    // An entry whose stored name leaves the working directory.
    {
        extractContainer(good, tmp_ / "s");
        archive::TArchiver a;
        archive::setContainerSettings(a);
        // Renames DB.def as it is added, so its stored name starts with two parent-directory
        // steps; the loop's last checks look for DB.def in tmp_ and in files().
        a.OnAddFile = [](archive::TArchiverRoot&, archive::TFileEntry& e, bool&) {
            if (e.Name == "DB.def") e.Name = "..\\..\\DB.def";
        };
        a.SetFileName((files() / "escape.TLK").string());
        a.Open();
        a.AddDirectory((tmp_ / "s").string());
        a.Close();
        fs::remove_all(tmp_ / "s");
    }
    // An archive that holds no database at all.
    fs::create_directories(tmp_ / "s");
    writeFile(tmp_ / "s" / "leeme.txt", "no es una base de datos");
    packContainer(tmp_ / "s", files() / "nodb.TLK");
    fs::remove_all(tmp_ / "s");
    for (const char* name :
         {"crc.TLK", "cut.TLK", "text.TLK", "empty.TLK", "locked.TLK", "escape.TLK", "nodb.TLK"}) {
        SCOPED_TRACE(name);
        const fs::path file = files() / name;
        const std::string before = readFile(file);
        front.page = TPagina::Actualizar;
        front.update = file;
        front.messages.clear();
        EXPECT_EQ(driver.BitBtn1Click(), TOutcome::Failed);
        EXPECT_FALSE(front.texts().empty());
        EXPECT_EQ(readFile(file), before);
        EXPECT_FALSE(fs::exists(fs::path(file).replace_extension(".bkp")));
        for (const auto& m : front.messages) EXPECT_NE(m.second, kImportado);
        EXPECT_FALSE(fs::exists(tmp_ / "DB.def"));
        EXPECT_FALSE(fs::exists(files() / "DB.def"));
    }
    expectNothingLeft();
}

// bad.rak, cut one byte into its Mezcla Manual tag, fails the import. The existing keep.TLK and
// the unrelated keep.bkp keep their contents, and no other file appears.
TEST_F(Driver, AFailedImportLeavesAnExistingTargetAndItsBackupAlone) {
    const fs::path target = importSample(files() / "keep.TLK");
    writeFile(files() / "keep.bkp", "the previous backup");
    const std::string bytes = readFile(target);
    RakImage bad = WriteRak(SampleRak());
    bad.Truncate(bad.TagOffset("Mezcla Manual") + 1).Save(files() / "bad.rak");
    front.rak = files() / "bad.rak";
    front.target = target;
    EXPECT_EQ(driver.BitBtn1Click(), TOutcome::Failed);
    EXPECT_EQ(readFile(target), bytes);
    EXPECT_EQ(readFile(files() / "keep.bkp"), "the previous backup");
    EXPECT_EQ(listing(files()), (std::vector<std::string>{"bad.rak", "keep.TLK", "keep.bkp"}));
    expectNothingLeft();
}

// FailingFileLayer makes one file call fail while its Scope lives: the replace that puts the
// result in place, or the sync. Each is tried over the existing target and over a new name. Both
// must end in a single error box, with keep.TLK unchanged and no nuevo.TLK or leftover file.
TEST_F(Driver, AFailedSaveIsAnErrorAndKeepsTheTarget) {
    const fs::path target = importSample(files() / "keep.TLK");
    const std::string bytes = readFile(target);
    front.rak = writeRak(files() / "x.rak");
    struct Case {
        const char* what;
        std::function<void(FailingFileLayer&)> arm;
    } cases[] = {
        {"rename", [](FailingFileLayer& l) { l.failOn(FileCall::Replace); }},
        {"flush", [](FailingFileLayer& l) { l.failOn(FileCall::Sync); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const fs::path& t : {target, files() / "nuevo.TLK"}) {
            front.target = t;
            front.messages.clear();
            {
                // The scope closes before the checks, so readFile and listing afterwards use the
                // normal layer.
                FailingFileLayer::Scope failing;
                c.arm(failing.layer);
                EXPECT_EQ(driver.BitBtn1Click(), TOutcome::Failed);
            }
            ASSERT_EQ(front.messages.size(), 1u);
            EXPECT_EQ(front.messages[0].first, TMessageBox::Error);
            EXPECT_TRUE(readFile(target) == bytes);
            EXPECT_EQ(listing(files()), (std::vector<std::string>{"keep.TLK", "x.rak"}));
        }
    }
    expectNothingLeft();
}

TEST_F(Driver, AFullDiskFailsTheImportAndKeepsTheTarget) {
    const fs::path target = importSample(files() / "keep.TLK");
    const std::string bytes = readFile(target);
    const fs::path source = files() / "lecheria.rak";
    fs::copy_file(fs::path(VERTEK_SOURCE_DIR) / "examples" / "lecheria.rak", source);
    front.rak = source;
    // A file-size limit makes writes fail part-way, as a full disk would: 100 KB stops the
    // create (its inner archive takes about 190 KB), 300 KB the save (about 400 KB).
    for (const std::uint64_t limit : {std::uint64_t{100000}, std::uint64_t{300000}}) {
        for (const fs::path& t : {target, files() / "nuevo.TLK"}) {
            SCOPED_TRACE(std::to_string(limit) + " " + t.filename().string());
            front.target = t;
            front.messages.clear();
            // Declared outside the block so the size limit is lifted before the outcome and files
            // are checked.
            TOutcome outcome;
            {
                FileSizeLimit small(limit);
                outcome = driver.BitBtn1Click();
            }
            EXPECT_EQ(outcome, TOutcome::Failed);
            // The archive's own error is shown, and no bare "Operation aborted" after it.
            ASSERT_FALSE(front.texts().empty());
            for (const auto& text : front.texts()) EXPECT_NE(text, "Operation aborted");
            for (const auto& m : front.messages) EXPECT_EQ(m.first, TMessageBox::Error);
            EXPECT_TRUE(readFile(target) == bytes);
            EXPECT_EQ(listing(files()), (std::vector<std::string>{"keep.TLK", "lecheria.rak"}));
        }
    }
    expectNothingLeft();
}

// The target sits in folders that don't exist. The create fails with error boxes only, and none of
// those folders is made.
TEST_F(Driver, AFailedCreateIsAnError) {
    front.rak = writeRak(files() / "x.rak");
    front.target = files() / "no" / "such" / "dir" / "x.TLK";
    EXPECT_EQ(driver.BitBtn1Click(), TOutcome::Failed);
    ASSERT_FALSE(front.texts().empty());
    for (const auto& m : front.messages) EXPECT_EQ(m.first, TMessageBox::Error);
    EXPECT_FALSE(fs::exists(files() / "no"));
    expectNothingLeft();
}

// onProgress presses the same driver from inside fileProgress, as a second click handled by the
// message loop would. Every nested press returns Busy, and PressDriver keeps no result codes from
// a Busy run. The outer run still ends Done and shows its single box.
TEST_F(Driver, ASecondPressWhileOneRunsStartsNothing) {
    front.rak = writeRak(files() / "x.rak");
    std::vector<TOutcome> nested;
    front.onProgress = [&] { nested.push_back(driver.BitBtn1Click()); };
    EXPECT_EQ(driver.BitBtn1Click(), TOutcome::Done);
    ASSERT_FALSE(nested.empty());
    for (TOutcome o : nested) EXPECT_EQ(o, TOutcome::Busy);
    EXPECT_FALSE(driver.running());
    EXPECT_EQ(front.messages.size(), 1u);
}

}  // namespace
}  // namespace vertek::test
