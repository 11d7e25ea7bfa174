#pragma once
// Fixture for the import driver tests: a scratch folder holding the user's files, the working
// root (named by VERTEK_WORKROOT) and the temporary folder (TMPDIR), so a test can check that
// nothing is left behind; a front end that records what the driver showed; and helpers that
// open a container file the way a reader of it would.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/ImportDriver.h"
#include "archive/Archiver.h"
#include "container/Container.h"
#include "container/ContainerTestUtil.h"
#include "db/ImportWriter.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace vertek::test {

// The driver's messages after an operation that ended normally.
inline const std::string kImportado = "Archivo importado correctamente.";
inline const std::string kActualizado = "El archivo ya esta actualizado.";

// The window as a test fills it: the boxes of a request, and a record of what the driver
// showed (captions, messages, progress, continue questions).
class TestFront : public app::ImportView {
public:
    app::TPagina page = app::TPagina::Rak;
    std::filesystem::path rak, quarmel, update, target;
    std::vector<std::filesystem::path> selection;
    app::TipoDestino kind = app::TipoDestino::TLK;

    std::vector<std::string> captions;
    std::vector<std::pair<app::TMessageBox, std::string>> messages;
    std::vector<app::TContinueQuestion> questions;
    app::TContinueChoice answer = app::TContinueChoice::No;
    std::vector<bool> progressShown;  // every showProgress call
    int progressEvents = 0;
    std::function<void()> onProgress;  // runs inside fileProgress (the message loop)

    app::TImportRequest request() const {
        app::TImportRequest r;
        r.pagina = page;
        r.rakFileName = rak;
        r.rakSelection = selection;
        r.quarmelDir = quarmel;
        r.updateFileName = update;
        r.targetFileName = target;
        r.tipoDestino = kind;
        return r;
    }

    void setCaption(const std::string& caption) override { captions.push_back(caption); }
    void showTargetFileName(const std::filesystem::path& name) override { target = name; }
    void showProgress(bool visible) override { progressShown.push_back(visible); }
    void fileProgress(int) override {
        ++progressEvents;
        if (onProgress) onProgress();
    }
    void showMessage(app::TMessageBox kind, const std::string& text) override {
        messages.emplace_back(kind, text);
    }
    app::TContinueChoice askContinue(const app::TContinueQuestion& question) override {
        questions.push_back(question);
        return answer;
    }

    // The texts of the message boxes shown, in order.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& m : messages) out.push_back(m.second);
        return out;
    }
};

// The driver as one press of "&Importar" in a window made of `front`: the request is read from
// the front, and the target the driver derived is left in it.
class PressDriver {
public:
    PressDriver(TestFront& front, db::TdmRak& dmRak) : front_(front), driver_(front, dmRak) {}

    app::TOutcome BitBtn1Click() {
        const app::TImportResult r = driver_.Run(front_.request());
        if (r.outcome != app::TOutcome::Busy) {
            Resultado = r.Resultado;
            WorkDirRemoved = r.WorkDirRemoved;
            containerHandled = r.containerHandled;
        }
        front_.target = r.targetFileName;
        return r.outcome;
    }
    bool running() const { return driver_.running(); }

    std::int32_t Resultado = app::kResultadoImportado;
    bool WorkDirRemoved = true;
    bool containerHandled = false;

private:
    TestFront& front_;
    app::TImportDriver driver_;
};

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& d : {files(), root(), temp()}) std::filesystem::create_directories(d);
        workRootEnv_.emplace(container::kWorkRootVariable, root().string());
        tempEnv_.emplace(temp().string());
        container::CurrentDatabase().reset();
    }
    void TearDown() override {
        workRootEnv_.reset();
        tempEnv_.reset();
    }

    std::filesystem::path files() const { return tmp_.path() / "files"; }
    std::filesystem::path root() const { return tmp_.path() / "Vazor"; }
    std::filesystem::path temp() const { return tmp_.path() / "tmp"; }

    // Nothing is left in the working root and the temporary folder.
    void expectNothingLeft() const {
        EXPECT_EQ(listing(root()), std::vector<std::string>{});
        EXPECT_EQ(listing(temp()), std::vector<std::string>{});
    }

    TempDir tmp_{"vertek-app"};

private:
    std::optional<ScopedEnv> workRootEnv_;
    std::optional<ScopedTempFolder> tempEnv_;
};

}  // namespace vertek::test
