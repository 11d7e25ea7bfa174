#pragma once
// Fixture for the container module tests: a scratch folder holding the working root (also
// named by VERTEK_WORKROOT, so nothing is made beside the test executable) and the user's
// files, a prompt that records what it showed, and the shared database state reset.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "archive/Archiver.h"
#include "archive/ArchiverPrompt.h"
#include "container/Container.h"
#include "db/Schema.h"
#include "support/ContainerFiles.h"
#include "support/Files.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace vertek::test {

// The names in a folder, sorted.
inline std::vector<std::string> listing(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A container of the current schema whose DB.def holds `defText` (profile text).
inline void makeContainer(const std::filesystem::path& file, const std::string& defText) {
    TempDir dir("vertek-container-src");
    db::CreateTables(dir.path(), db::LocalToday());
    writeFile(dir / "DB.def", defText);
    packContainer(dir.path(), file);
}

// A container holding a new empty database, put in place at `file`.
inline void createContainer(const std::filesystem::path& file) {
    archive::UnattendedPrompt prompt;
    container::Tdmtlk module(prompt);
    module.CreateDatabase(file);
    module.KeepCreated();
}

inline std::string defText(const std::string& ver, bool acceso = false, int password = 0) {
    return "[User]\nNombre=Base.tld\nAutor=\nComentario=Prueba\n[Sec]\nPassword=" +
           std::to_string(password) + "\nAcceso=" + (acceso ? "1" : "0") + "\n[Def]\nVer=" + ver +
           "\nPrecio=3\nMS=1\nCategoria=0\nEnBaseFresca=0\n";
}

class ContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(root());
        std::filesystem::create_directories(files());
        workRootEnv_.emplace(container::kWorkRootVariable, root().string());
        container::CurrentDatabase().reset();
    }
    void TearDown() override { workRootEnv_.reset(); }

    std::filesystem::path root() const { return tmp_.path() / "Vazor"; }
    std::filesystem::path files() const { return tmp_.path() / "files"; }

    // The current database of the process.
    static container::TCurrentDatabase& current() { return container::CurrentDatabase(); }

    TempDir tmp_{"vertek-container"};
    std::optional<ScopedEnv> workRootEnv_;
    archive::UnattendedPrompt prompt;
};

}  // namespace vertek::test
