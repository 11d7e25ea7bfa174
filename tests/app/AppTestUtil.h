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
#include "archive/ArchiverPrompt.h"
#include "container/Container.h"
#include "container/ContainerTestUtil.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace vertek::test {

// The window as a test fills it; records captions, messages, progress and close requests.
class TestFront : public app::ImportFront {
public:
    app::TPagina page = app::TPagina::Rak;
    std::filesystem::path rak, quarmel, update, target;
    std::vector<std::filesystem::path> selection;
    int filterIndex = app::kDestinoTLK;
    bool hosted = false;

    std::vector<std::string> captions;
    std::vector<std::pair<app::TMessageBox, std::string>> messages;
    std::vector<bool> progressShown;  // every showProgress call
    int progressEvents = 0;
    int closed = 0;
    archive::UnattendedPrompt dialogs;
    std::function<void()> onProgress;  // runs inside fileProgress (the message loop)

    app::TPagina activePage() const override { return page; }
    std::filesystem::path rakFileName() const override { return rak; }
    std::vector<std::filesystem::path> rakSelection() const override { return selection; }
    std::filesystem::path quarmelDir() const override { return quarmel; }
    std::filesystem::path updateFileName() const override { return update; }
    std::filesystem::path targetFileName() const override { return target; }
    void setTargetFileName(const std::filesystem::path& name) override { target = name; }
    int targetFilterIndex() const override { return filterIndex; }
    bool cerrarAlTerminar() const override { return hosted; }
    void setCaption(const std::string& caption) override { captions.push_back(caption); }
    void showProgress(bool visible) override { progressShown.push_back(visible); }
    void fileProgress(int) override {
        ++progressEvents;
        if (onProgress) onProgress();
    }
    void showMessage(app::TMessageBox kind, const std::string& text) override {
        messages.emplace_back(kind, text);
    }
    void closeWindow() override { ++closed; }
    archive::ArchiverPrompt& prompt() override { return dialogs; }

    // The texts of the driver's boxes and of the container's dialogs, in order of kind.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& m : messages) out.push_back(m.second);
        for (const auto& m : dialogs.messages) out.push_back(m);
        return out;
    }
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
