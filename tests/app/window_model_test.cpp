// The main window's behaviour through a fake window and a fake host: what the window shows at
// start, the names derived after each dialog, the target kind, the busy rule, hosted mode and
// what is handed back to the host, files dropped on the window.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/AppTestUtil.h"
#include "app/HostLinkBlock.h"
#include "app/MainWindow.h"
#include "db/ImportWriter.h"
#include "platform/DbVersion.h"
#include "platform/HostBlock.h"
#include "support/FailingFileLayer.h"
#include "support/RakWriter.h"

namespace vertek::test {
namespace {

namespace fs = std::filesystem;
using app::TMessageBox;
using app::TOutcome;
using app::TPagina;

// The window's controls as plain fields; close() asks the model as the real window does.
class FakeView : public app::MainWindowView {
public:
    // show() sets this before any call to close(), which asks the model through it.
    app::TfrmMainModel* model = nullptr;

    TPagina page = TPagina::Rak;
    std::string updateCaption;
    fs::path rak, quarmel, update, target;
    std::vector<fs::path> selection;
    int filterIndex = 0;
    // This is the l2 caption the fake starts with, so a test can tell when the model has changed
    // it.
    std::string l2 = "&Ubicación de la base de datos a crear:";
    std::vector<std::string> captions;
    std::vector<std::pair<TMessageBox, std::string>> messages;
    // Every setBusy call is recorded in order, so a test can check that the window was disabled
    // and then enabled once.
    std::vector<bool> busy;
    bool minimisedNow = false;
    int restored = 0, broughtToFront = 0, closeRequests = 0;
    bool closed = false;
    // fileProgress calls this during an import, letting a test act while the model is busy.
    std::function<void()> onProgress;

    TPagina activePage() const override { return page; }
    void setActivePage(TPagina p) override { page = p; }
    // Only the update page's caption is recorded; captions for the other pages are ignored.
    void setPageCaption(TPagina p, const std::string& c) override {
        if (p == TPagina::Actualizar) updateCaption = c;
    }
    fs::path rakFileName() const override { return rak; }
    void setRakFileName(const fs::path& n) override { rak = n; }
    std::vector<fs::path> rakSelection() const override { return selection; }
    void setRakSelection(const std::vector<fs::path>& s) override { selection = s; }
    fs::path quarmelDir() const override { return quarmel; }
    void setQuarmelDir(const fs::path& d) override { quarmel = d; }
    fs::path updateFileName() const override { return update; }
    void setUpdateFileName(const fs::path& n) override { update = n; }
    fs::path targetFileName() const override { return target; }
    void setTargetFileName(const fs::path& n) override { target = n; }
    int targetFilterIndex() const override { return filterIndex; }
    void setFilterIndexes(int i) override { filterIndex = i; }
    void setL2Caption(const std::string& c) override { l2 = c; }
    void setBusy(bool b) override { busy.push_back(b); }
    // Each request is counted, but the window counts as closed only when the model's close query
    // agrees.
    void close() override {
        ++closeRequests;
        if (model->FormCloseQuery()) closed = true;
    }
    bool minimised() const override { return minimisedNow; }
    void restore() override { ++restored; }
    void bringToFront() override { ++broughtToFront; }

    void setCaption(const std::string& c) override { captions.push_back(c); }
    void showProgress(bool) override {}
    void fileProgress(int) override {
        if (onProgress) onProgress();
    }
    void showMessage(TMessageBox kind, const std::string& text) override {
        messages.emplace_back(kind, text);
    }
    // Every question about continuing is answered No.
    app::TContinueChoice askContinue(const app::TContinueQuestion&) override {
        return app::TContinueChoice::No;
    }
};

class FakeHost : public app::HostLink {
public:
    // BuscarAnfitrion returns this flag, so it decides whether the window runs hosted.
    bool present = false;
    struct Report {
        fs::path origen, destino;
        bool dirPendiente;
    };
    // Every DevolverResultado call is recorded, so a test can check how many reports reached the
    // host and what they held.
    std::vector<Report> reports;

    bool BuscarAnfitrion() override { return present; }
    void DevolverResultado(const fs::path& origen, const fs::path& destino,
                           bool dirPendiente) override {
        reports.push_back({origen, destino, dirPendiente});
    }
};

class WindowModel : public AppTest {
protected:
    WindowModel() {
        // A fixed date for the import's today keeps any date-dependent output the same on every
        // run.
        dmRak.Hoy = [] { return std::chrono::year_month_day{std::chrono::year(2024) / 3 / 9}; };
    }

    // A window made and shown as the program does at start.
    app::TfrmMainModel& show(const fs::path& argument = {}, bool hosted = false) {
        // Host presence is set before the model is built and shown, so it is in place when hosted
        // mode is decided. emplace replaces any earlier model, which lets one test call show()
        // several times.
        host.present = hosted;
        model.emplace(view, host, dmRak, argument);
        view.model = &*model;
        model->FormShow();
        return *model;
    }

    fs::path writeRak(const fs::path& path) {
        fs::create_directories(path.parent_path());
        WriteRak(SampleRak()).Save(path);
        return path;
    }

    db::TdmRak dmRak;
    FakeView view;
    FakeHost host;
    // The model is optional so it can be built per show() after the fake view and host exist.
    std::optional<app::TfrmMainModel> model;
};

TEST_F(WindowModel, StartWithoutArgumentOpensTheUpdatePageOnTheTlkFilter) {
    auto& m = show();
    EXPECT_EQ(view.page, TPagina::Actualizar);
    EXPECT_EQ(view.captions, std::vector<std::string>{"Vertek para Bovira v1.0573"});
    EXPECT_EQ(view.updateCaption, "Actualizar .TLK");
    // Filter 2 is the TLK filter, 1 is TLD and 3 is all files, as the target dialog test shows.
    EXPECT_EQ(view.filterIndex, 2);
    EXPECT_EQ(m.TipoDestino, app::TipoDestino::TLK);
    EXPECT_FALSE(m.CerrarAlTerminar);
    EXPECT_TRUE(view.rak.empty() && view.selection.empty() && view.target.empty());
}

TEST_F(WindowModel, AnArgumentPreselectsTheRakPageAndFillsBothBoxes) {
    // Both a name with the .rak extension and a name without one give a target in the same folder
    // with the TLK extension.
    for (const char* arg : {"lecheria.rak", "lecheria"}) {
        SCOPED_TRACE(arg);
        const fs::path argument = files() / arg;
        show(argument);
        EXPECT_EQ(view.page, TPagina::Rak);
        EXPECT_EQ(view.rak, argument);
        EXPECT_EQ(view.selection, std::vector<fs::path>{argument});
        EXPECT_EQ(view.target, files() / "lecheria.TLK");
    }
}

TEST_F(WindowModel, AfterTheRakDialogTheTargetFollowsTheSelection) {
    show();
    view.page = TPagina::Rak;
    const fs::path datos = files() / "datos";
    // Three files: the target box names the directory, and l2 says so.
    view.selection = {datos / "a.rak", datos / "b.rak", datos / "c.rak"};
    fs::path chosen = datos / "a.rak";
    model->fnrakAfterDialog(chosen);
    // With several files selected, the target names the folder with a wildcard.
    EXPECT_EQ(view.target, datos / "*.TLK");
    EXPECT_EQ(view.l2, "Ubicación de los archivos *.TLK a crear");
    // One file: its name with the kind's extension; l2 is not set back.
    view.selection = {datos / "uno.Rak"};
    chosen = datos / "uno.Rak";
    model->fnrakAfterDialog(chosen);
    EXPECT_EQ(view.target, datos / "uno.TLK");
    // A single file derives its name, but l2 keeps the several-files wording set by the previous
    // step.
    EXPECT_EQ(view.l2, "Ubicación de los archivos *.TLK a crear");
    // No selection (a typed name): nothing.
    view.selection.clear();
    chosen = datos / "otro.rak";
    model->fnrakAfterDialog(chosen);
    EXPECT_EQ(view.target, datos / "uno.TLK");
    // The update page's dialog: the chosen container with the kind's extension.
    view.page = TPagina::Actualizar;
    chosen = datos / "base.tld";
    model->fnrakAfterDialog(chosen);
    EXPECT_EQ(view.target, datos / "base.TLK");
}

TEST_F(WindowModel, TheTargetDialogGivesTheNameTheExtensionOfItsFilter) {
    show();
    struct Case {
        int filter;
        const char* chosen;
        const char* expected;
    } cases[] = {
        {2, "x.tld", "x.TLK"},
        {1, "x.tlk", "x.TLD"},
        {1, "x", "x.TLD"},
        {3, "x.tld", "x.tld"},  // all files: the name is kept as chosen
    };
    for (const auto& c : cases) {
        fs::path name = files() / c.chosen;
        model->fnTLDAfterDialog(name, c.filter);
        EXPECT_EQ(name, files() / c.expected) << c.filter;
    }
}

TEST_F(WindowModel, ValidationMessagesAndTheAllFilesFilterKeepingTheLastKind) {
    auto& m = show();
    struct Case {
        TPagina page;
        int filter;
        std::string message;
        app::TipoDestino kind;
    } cases[] = {
        {TPagina::Rak, 2, "Se necesita un archivo .RAK", app::TipoDestino::TLK},
        {TPagina::Quarmel, 2, "Se necesita un directorio Quarmel.", app::TipoDestino::TLK},
        {TPagina::Actualizar, 2, "Se necesita un archivo .TLK", app::TipoDestino::TLK},
        {TPagina::Actualizar, 1, "Se necesita un archivo .TLD", app::TipoDestino::TLD},
        // The third filter has no extension: the kind of the previous press stays.
        {TPagina::Actualizar, 3, "Se necesita un archivo .TLD", app::TipoDestino::TLD},
    };
    // All three boxes name a file that does not exist, so every press is refused at validation.
    view.rak = view.quarmel = view.update = files() / "missing";
    for (const auto& c : cases) {
        view.page = c.page;
        view.filterIndex = c.filter;
        view.messages.clear();
        m.BitBtn1Click();
        EXPECT_EQ(view.messages, (decltype(view.messages){{TMessageBox::Error, c.message}}));
        // The cases run in order: filter 3 keeps TLD only because the case before it chose TLD.
        EXPECT_EQ(m.TipoDestino, c.kind);
        EXPECT_EQ(m.lastOutcome, TOutcome::Refused);
    }
    EXPECT_TRUE(view.target.empty());
    EXPECT_TRUE(view.busy.empty());  // nothing started: the window was never disabled
    EXPECT_FALSE(view.closed);
}

TEST_F(WindowModel, AnImportDisablesTheWindowAndAPressOrCloseMeanwhileWaits) {
    auto& m = show();
    view.page = TPagina::Rak;
    view.rak = writeRak(files() / "lecheria.rak");
    int nestedPresses = 0;
    // The nested press and close run on the first progress call only. Later progress calls return
    // at once, so they repeat nothing.
    view.onProgress = [&] {
        if (nestedPresses++ > 0) return;
        EXPECT_TRUE(m.busy());
        m.BitBtn1Click();  // starts nothing
        view.close();      // waits for the end
        EXPECT_FALSE(view.closed);
    };
    m.BitBtn1Click();
    EXPECT_GT(nestedPresses, 0);
    EXPECT_EQ(m.lastOutcome, TOutcome::Done);
    EXPECT_EQ(view.busy, (std::vector<bool>{true, false}));
    EXPECT_EQ(view.messages, (decltype(view.messages){{TMessageBox::Information, kImportado}}));
    EXPECT_EQ(view.target, files() / "lecheria.TLK");  // the derived name is shown
    EXPECT_TRUE(view.closed);                          // the close asked for during the import
    // One request comes from the nested close, which is refused while busy. The other comes after
    // the import, when the pending close is carried out.
    EXPECT_EQ(view.closeRequests, 2);
    EXPECT_TRUE(fs::is_regular_file(files() / "lecheria.TLK"));
    expectNothingLeft();
}

TEST_F(WindowModel, AStandAloneWindowStaysOpenAfterAnImport) {
    auto& m = show(writeRak(files() / "lecheria.rak"));
    m.BitBtn1Click();
    EXPECT_EQ(m.lastOutcome, TOutcome::Done);
    EXPECT_FALSE(view.closed);
    // A stand-alone window makes no close request of its own after a successful import.
    EXPECT_EQ(view.closeRequests, 0);
    // Closing it reports to no one.
    m.BitBtn2Click();
    EXPECT_TRUE(view.closed);
    EXPECT_TRUE(host.reports.empty());
}

TEST_F(WindowModel, AHostedWindowClosesAfterSuccessAndAlreadyCurrentButNotAfterAnError) {
    // An error: the window stays open for another try.
    {
        auto& m = show({}, true);
        EXPECT_TRUE(m.CerrarAlTerminar);
        view.page = TPagina::Rak;
        view.rak = files() / "bad.rak";
        // The file exists but is not a RAK file, so the import fails, unlike a missing file, which
        // is refused at validation.
        writeFile(view.rak, "not a RAK file");
        view.target = files() / "bad.TLK";
        m.BitBtn1Click();
        EXPECT_EQ(m.lastOutcome, TOutcome::Failed);
        EXPECT_FALSE(view.closed);
        EXPECT_TRUE(host.reports.empty());
    }
    // Success: closes, and the close reports the boxes to the host once.
    const fs::path rak = writeRak(files() / "lecheria.rak");
    {
        // The first window is closed, so the fake view is reset. Doing so also clears its model
        // pointer, which show() sets again.
        view = FakeView{};
        auto& m = show(rak, true);
        m.BitBtn1Click();
        EXPECT_EQ(m.lastOutcome, TOutcome::Done);
        EXPECT_TRUE(view.closed);
        ASSERT_EQ(host.reports.size(), 1u);
        EXPECT_EQ(host.reports[0].origen, rak);
        EXPECT_EQ(host.reports[0].destino, files() / "lecheria.TLK");
        EXPECT_FALSE(host.reports[0].dirPendiente);
        // A later close query still reports nothing new: the result goes to the host only once.
        EXPECT_TRUE(m.FormCloseQuery());
        EXPECT_EQ(host.reports.size(), 1u);
    }
    // Already current: closes too.
    {
        view = FakeView{};
        host.reports.clear();
        auto& m = show({}, true);
        view.page = TPagina::Actualizar;
        // This container was written by the success case above, so updating it finds it already
        // current.
        view.update = files() / "lecheria.TLK";
        m.BitBtn1Click();
        EXPECT_EQ(m.lastOutcome, TOutcome::AlreadyCurrent);
        EXPECT_EQ(view.messages, (decltype(view.messages){{TMessageBox::Error, kActualizado}}));
        EXPECT_TRUE(view.closed);
        EXPECT_EQ(host.reports.size(), 1u);
    }
    expectNothingLeft();
}

TEST_F(WindowModel, ClosingAHostedWindowWithoutImportingReportsNothingPending) {
    show({}, true);
    view.target = files() / "algo.TLK";
    model->BitBtn2Click();
    EXPECT_TRUE(view.closed);
    ASSERT_EQ(host.reports.size(), 1u);
    EXPECT_TRUE(host.reports[0].origen.empty());
    EXPECT_EQ(host.reports[0].destino, files() / "algo.TLK");
    EXPECT_FALSE(host.reports[0].dirPendiente);
}

TEST_F(WindowModel, AWorkingFolderThatCouldNotBeRemovedIsReportedPending) {
    auto& m = show(writeRak(files() / "lecheria.rak"), true);
    // Removals fail from the save on, so the working folder stays.
    std::optional<FailingFileLayer::Scope> failing;
    view.onProgress = [&] {
        // The failing layer starts when the caption shows the save step. From then on removals
        // fail, and the working folder cannot be deleted.
        if (!failing && view.captions.back() == "Guardando datos importados...") {
            failing.emplace();
            failing->layer.failOn(FileCall::Remove);
        }
    };
    m.BitBtn1Click();
    // Ending the scope before the checks lets file removals work again.
    failing.reset();
    EXPECT_FALSE(m.WorkDirRemoved);
    // The window may already have closed itself after the import. If it has not, closing it here
    // triggers the report to the host.
    if (!view.closed) view.close();
    ASSERT_EQ(host.reports.size(), 1u);
    EXPECT_TRUE(host.reports[0].dirPendiente);
}

TEST_F(WindowModel, ASecondInstanceBringsTheWindowForwardOrRestoresIt) {
    auto& m = show();
    // Only code 5 acts. It brings the window forward, or restores it when minimised.
    m.UM_AVISO(5);
    EXPECT_EQ(view.broughtToFront, 1);
    view.minimisedNow = true;
    m.UM_AVISO(5);
    EXPECT_EQ(view.restored, 1);
    for (int code : {1, 4, 15, 0}) m.UM_AVISO(code);  // ignored
    EXPECT_EQ(view.broughtToFront + view.restored, 2);
}

TEST_F(WindowModel, DroppedFilesChooseThePageByWhatTheyAre) {
    auto& m = show();
    const fs::path datos = files() / "datos";
    // The folder must exist, since a dropped folder is told apart from dropped files by what is on
    // disk.
    fs::create_directories(datos / "QUARMEL");
    // RAK files: a multiple selection on the RAK page.
    m.FilesDropped({datos / "a.rak", datos / "b.rak"});
    EXPECT_EQ(view.page, TPagina::Rak);
    EXPECT_EQ(view.selection, (std::vector<fs::path>{datos / "a.rak", datos / "b.rak"}));
    EXPECT_EQ(view.rak, datos / "a.rak");
    EXPECT_EQ(view.target, datos / "*.TLK");
    // A folder: the Quarmel page.
    m.FilesDropped({datos / "QUARMEL"});
    EXPECT_EQ(view.page, TPagina::Quarmel);
    EXPECT_EQ(view.quarmel, datos / "QUARMEL");
    // A container: the update page, the target after it.
    m.FilesDropped({datos / "base.tld"});
    EXPECT_EQ(view.page, TPagina::Actualizar);
    EXPECT_EQ(view.update, datos / "base.tld");
    EXPECT_EQ(view.target, datos / "base.TLK");
}

}  // namespace
}  // namespace vertek::test

namespace vertek::test {
namespace {

// The host's side: a block under a name of this test's own, as a host creates it.
class HostBlockLink : public WindowModel {
protected:
    // The random suffix keeps block names apart between test runs that happen at the same time.
    const std::string name = "VtkPrueba" + std::to_string(std::random_device{}() % 100000);
};

TEST_F(HostBlockLink, WithoutABlockTheWindowIsStandAlone) {
    // No block exists under this name, so the link finds no host.
    app::THostLinkBlock link(name);
    model.emplace(view, link, dmRak, fs::path());
    view.model = &*model;
    model->FormShow();
    EXPECT_FALSE(model->CerrarAlTerminar);
    model->BitBtn2Click();
    EXPECT_TRUE(view.closed);
}

TEST_F(HostBlockLink, ClosingWritesTheBoxesCutToOneHundredBytes) {
    // The test plays the host: it creates the block first, at the size the program expects.
    auto host = platform::SharedBlock::create(name, platform::kTamanoBloque);
    ASSERT_TRUE(host);
    app::THostLinkBlock link(name);
    model.emplace(view, link, dmRak, fs::path());
    view.model = &*model;
    model->FormShow();
    EXPECT_TRUE(model->CerrarAlTerminar);
    const std::string longName(150, 'x');
    view.rak = platform::PathFromUtf8("Año ración.rak");
    view.target = platform::PathFromUtf8(longName);
    model->BitBtn2Click();
    EXPECT_TRUE(view.closed);
    const platform::TBloqueCompartido block = platform::LeerBloque(host.bytes());
    // The origin is stored as single-byte Latin-1, as the expected bytes for ñ and ó show.
    EXPECT_EQ(block.ArchivoOrigen, "A\xF1o raci\xF3n.rak");
    // The 150-character target is cut to its first 100 bytes in the block.
    EXPECT_EQ(block.ArchivoDestino, longName.substr(0, 100));
    EXPECT_FALSE(block.DirPendiente);
}

}  // namespace
}  // namespace vertek::test
